// SPDX-License-Identifier: GPL-2.0-or-later
// The TCP/IP kit under the network game: one event queue, small connection
// handles, name lookup and its own configuration file. The game reaches it
// only through this table of operations (tcpKit.open, tcpKit.read, ...); the
// host fills the table with its socket kit, and tests fill it with a scripted
// kit. None of the game's code knows what lies beneath.
#pragma once
#include <cstddef>
#include <cstdint>

namespace starwake {

// Event classes and the events of each.
constexpr int EVENT_CLASS_LOOKUP = 1;       // name lookup
constexpr int EVENT_CLASS_ERROR = 4;        // an error report, data = error code
constexpr int EVENT_CLASS_CONNECTION = 16;  // data = the connection handle

constexpr int EVENT_LOOKUP_DONE = 2;
constexpr int EVENT_LOOKUP_FAILED = 3;
constexpr int EVENT_ERROR_REPORT = 1;
constexpr int CONOPEN = 1;     // the connection is established
constexpr int CONDATA = 2;     // data has arrived
constexpr int CONCLOSE = 3;    // the peer closed or reset the connection
constexpr int CONTIMEOUT = 4;  // the open timed out

constexpr int KIT_MAX_CONNECTIONS = 30;

// What a name resolves to. The game only hands it back to tcpKit.open; the
// kit keeps it alive until shutdown.
struct hostrecord {
    int family;           // 4 or 6
    uint8_t address[16];  // network byte order; IPv4 in the first 4 bytes
    int32_t openTimeout;  // "contime" of the machine's entry, in clock ticks
};

struct TcpKit {
    void (*setConfigFile)(const char* path);
    // 0, or -1 driver failed, -2 RARP failed, -3 BOOTP failed,
    // -5 configuration file failed.
    int (*init)();
    void (*shutdown)();
    // Background work once (n = 0), or repeated for n x 18 clock ticks.
    void (*poll)(int n);
    void (*tick)();
    // The oldest event of a class in the mask: its event code (0: none).
    // getEvent services the kit's timers first and cancels the open timer
    // of a connection whose opened event it hands out; takeEvent does
    // neither.
    int (*getEvent)(int mask, int* eventClass, int* data);
    int (*takeEvent)(int mask, int* eventClass, int* data);
    void (*postEvent)(int eventClass, int event, int data);
    void (*cancelTimer)(int eventClass, int event, int data);
    const hostrecord* (*lookupHost)(const char* name);
    int (*startNameLookup)(const char* name);
    const hostrecord* (*nameLookupResult)(int id);
    void (*setLocalPort)(int port);
    int (*open)(const hostrecord* host, int port);
    int (*listen)(int port);
    int (*status)(int handle);
    int (*read)(int handle, uint8_t* buffer, int max);
    int (*write)(int handle, const uint8_t* buffer, int length);
    void (*push)(int handle);
    void (*close)(int handle);
    const char* (*errorText)(int code);
    // The time base of the network's read time-outs, in 18.2 Hz ticks: it
    // runs with real time during play only (from the timer's installation
    // to endGame), whatever clock the game itself is given.
    uint32_t (*clockTicks)();
    // The address of the peer of an established connection as text (a
    // dotted IPv4 address, also for an IPv4 peer reached over IPv6, or an
    // IPv6 address): its length, or -1 when the handle has no peer. The
    // lobby names strangers by it and lets a play port take only the
    // machine the lobby gave that number to.
    int (*peerAddress)(int handle, char* text, int cap);
    // From now on every peer that opens this port is closed on at once:
    // once play has begun, a late pilot at the lobby's door is told so
    // instead of waiting unheard.
    void (*refuse)(int port);
    // The TCP port that a game port stands for on this machine (the host
    // may move the game's ports), for messages that name it.
    int (*tcpPort)(int port);
    // The same play-time clock in microseconds, fine enough to measure a
    // round trip on a fast network (the client's lead is sized from it).
    // Null: the ticks are all there is.
    uint64_t (*clockMicros)() = nullptr;
};

// Room for the text of any peer address, with its terminating zero.
constexpr int PEER_ADDRESS_MAX = 48;

extern TcpKit tcpKit;

// Told by the server's lobby each time it gives the play port `port` to the
// pilot who came from `address` (his lobby connection's peer address, as
// tcpKit.peerAddress gives it), and with a null address when it takes that
// number back. The host's web server joins a browser pilot to a play port
// only while the port is his. Null: nobody is told.
extern void (*playPortGiven)(int port, const char* address);

// Client: a question asked of the server's machine, beside the game's own
// connections, while the lobby waits for the other pilots to join (a wait
// that may rightly last minutes, with nothing on the play connection): the
// game finder's query, sent to the server alone. ask sends one question;
// heard tells whether an answer from the same game has come since the last
// look. A server that has answered and then stays silent for
// SERVER_SILENCE_SECONDS (net/lobby.h) has stopped (Ctrl+Z, a debugger, a paused
// machine): the client gives up on it. One that never answers (a server of
// the original game, which has no finder, or a finder blocked on the way)
// is waited for as long as the lobby takes. nullptr members: nobody to
// ask.
struct ServerProbe {
    void (*ask)(const hostrecord* server);
    bool (*heard)();
    void (*done)();
};
extern ServerProbe serverProbe;

// A kit with no network at all: init fails with -1, every open and listen
// fails, the queue stays empty. The table starts out as this.
TcpKit noNetworkKit();

}  // namespace starwake
