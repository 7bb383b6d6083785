// SPDX-License-Identifier: GPL-2.0-or-later
// The TCP/IP kit over the host's sockets: non-blocking sockets and poll(),
// the kit's one event queue, its timers, name lookup and its configuration
// file. The game reaches it only through tcpKit.
//
// Where the kit waits: the game never spins. When it asks for a lookup or
// connection event and none is waiting (getEvent with class 1 or 16 in the
// mask), when it gives the kit a moment (poll) and no news waits, or when a
// write finds the send buffer full, the kit blocks in one poll() on all its
// sockets and the stop signal's wake-up, until news comes, its next timer
// falls due, the host must look at its window again (while one is open), or
// at most KIT_WAIT_MAX_MS: the game's own loops keep deadlines on clocks of
// their own (a read's time-out, a silent caller at the lobby's door, the
// scoreboard's wait) that the kit cannot see; KIT_HANDED_BACK_WAIT_MS while
// only events the game handed back are queued. Bytes already in a connection's receive buffer are
// news at once. Around the wait it lets the host pump its clock, window and signals. The error
// drain (getEvent for class 4 only), tick and takeEvent never block.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "net/tcp_kit.h"

namespace starwake::host {

constexpr int GAME_PORT_BASE = 300;   // the port numbers the game itself uses
constexpr int KIT_SLICE_MS = 2;       // a short wait: a full send buffer, a lookup under way
constexpr int KIT_WAIT_MAX_MS = 100;  // the longest single wait
// The longest wait while only events the game handed back are queued: it
// may hand back the very event it waits for next (the lobby does), and
// nothing new would come to end the wait.
constexpr int KIT_HANDED_BACK_WAIT_MS = 10;

struct SocketKitSettings {
    // Game port P is TCP port P - 300 + portBase (local and remote alike).
    int portBase = GAME_PORT_BASE;
    // Keeps the host alive while the kit waits (ticks, window, Ctrl+C).
    void (*pump)() = nullptr;
    // Nanoseconds until the host must be pumped again (its window looked
    // at); UINT64_MAX when only a stop needs it. Null: no such moment.
    uint64_t (*pumpDueNs)() = nullptr;
    // Tried after "config.tel" (or CONFIG.TEL) and the PATH list.
    std::vector<std::string> shippedConfigFiles;
    // The clock of the kit's own timers in 18.2 Hz ticks; null: real time.
    uint32_t (*kitClock)() = nullptr;
    // The read time-out's clock (tcpKit.clockTicks); null: play time.
    uint32_t (*playClock)() = nullptr;
};

// Fills tcpKit with the socket kit; the kit starts with tcpKit.init.
void installSocketKit(const SocketKitSettings& settings);

// While the game waits elsewhere (the key prompt before play), the kit's
// bystanders are still answered: those who look for games, and late pilots
// at a port closed to newcomers, who are told at once. The descriptors to
// watch (at most max, into fds; their count), and the service once one of
// them has news. Game connections are left alone.
int bystanderDescriptors(int* fds, int max);
void serveBystanders();

// The TCP port of a game port under the port base; -1 when out of range.
int tcpPortOf(int gamePort);

// connect() of the socket fd to the host's address (IPv4 or IPv6) at port:
// its result, with errno set as connect sets it.
int connectTo(int fd, const hostrecord* host, int port);

}  // namespace starwake::host
