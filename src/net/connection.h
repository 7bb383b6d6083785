// SPDX-License-Identifier: GPL-2.0-or-later
// The connection helpers: every network call of the lobby, the exchange and
// the final scoreboard goes through them. They start the kit, print its error
// reports, give other connections' events back to the queue, send whole texts
// and blocks, and read with a time-out that ends the game during play.
#pragma once
#include <cstddef>
#include <cstdint>

#include "net/tcp_kit.h"

namespace starwake {

// The first frame waits for every machine to begin play. Each does within
// KEY_PROMPT_WAIT_MS of the settings (its pilot's key, or play begins by
// itself), so a peer silent this long after this machine began is stopped
// or gone, not a pilot still reading the screen.
constexpr int32_t LONG_TIMEOUT = 273;   // ticks, about 15 seconds
constexpr int32_t SHORT_TIMEOUT = 55;   // ticks, about 3 seconds
constexpr int SEND_TEXT_BUFFER = 1024;  // a text holds at most 1022 characters

// 1 until the first frame exchange has completed: the first read of a game
// waits long (the players start one by one), every later one short.
extern int16_t startupTimeout;

// Set while a client knocks again and again at a server that is not up yet:
// the kit's report of each refused open would repeat the one line that
// already says so.
extern int16_t refusalsHidden;

// Returns only when the kit started.
void startNetwork();
const hostrecord* resolveHost(const char* name);
int openConnection(const hostrecord* host, int localPort, int remotePort);
// "\nError: ", the message and a newline on standard error, the kit shut
// down, exit status 1.
[[noreturn]] void fatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void drainErrors();
int nextEvent(int mask, int* eventClass, int* data);
int sendText(int handle, const char* format, ...) __attribute__((format(printf, 2, 3)));
int sendBlock(int handle, const uint8_t* bytes, int length);
// Bytes read (fewer than max when fewer are there); on a time-out during
// play the game ends here.
int receive(int handle, uint8_t* buffer, int max);
// The same read with its time-out counted from start (ticks of
// tcpKit.clockTicks) instead of from now: a client running ahead of the
// server counts from the oldest block the server has not answered.
//
// A client waits for the server's block SERVER_WAIT_MARGIN ticks longer
// than the server waits for any pilot's: when a pilot falls silent, the
// server's last block, which tells the others who left, reaches them
// before their own wait runs out.
constexpr int32_t SERVER_WAIT_MARGIN = 10;  // about half a second
// After a server block that named a pilot who left, the next is awaited
// this long (counted from the wait's start): a server that ended the game
// with that block is known for gone quickly.
constexpr int32_t AFTER_LEAVER_WAIT = 18;  // about a second
int receiveSince(int handle, uint8_t* buffer, int max, uint32_t start);
// For the server: the read of a pilot's frame block, which gives PEER_LOST
// instead of ending the game when the pilot's connection closes or breaks
// during play, and PEER_SILENT when he stays silent as long as receive
// would wait, counted from frameStart (the start of the frame's exchange):
// the pilots of one frame share one wait, so that two gone at once cost no
// more than one. A pilot on a busy machine or a slow link has the whole of
// it before he is given up.
constexpr int PEER_LOST = -0x8000;
constexpr int PEER_SILENT = -0x7FFF;
// The start of a frame's exchange, for the shared wait: taken from the
// first read's own look at the clock, so that the exchange reads the clock
// no more often than each read did by itself (a demo writes down every
// look, and a game without clients has none).
struct FrameWait {
    bool started = false;
    uint32_t start = 0;
};
int receiveFromPilot(int handle, uint8_t* buffer, int max, FrameWait& frame);
// The last receiveFromPilot brought a pilot's score entry instead of his
// frame block: he quit, and the time that read waited for it is left out of
// the statistics' play, as a wait for a silent pilot is.
void notePilotQuitWait();
// How a pilot left the game, for the line that says so.
enum class LeftHow { plain, lost, silent, quit };
// "Player N (name) has left the game." on its own line, with how when it
// is known: ": his connection was lost.", ": he stopped answering.", ": he
// quit.".
void reportLostPilot(int player, LeftHow how = LeftHow::plain);
// Client: a line saying that the server has ended the game (its score
// table came where a frame block was awaited).
void reportServerEnded();
// Gathers exactly length bytes (a transport may hand a block over in
// pieces); returns length, or the negative result of a failed read.
int receiveBlock(int handle, uint8_t* buffer, int length);
void debugPrint(const char* text);

// What a peer sent, fit to print on a terminal: at most max bytes of it, up
// to a zero byte, every byte that every message escapes (C0 controls, DEL,
// the C1 controls both as lone bytes 0x80 to 0x9F and as UTF-8's 0xC2 0x80
// to 0xC2 0x9F, broken UTF-8) shown as '?', one for each byte so that
// columns stay where they are and out never needs more room than the name:
// no peer can send escape sequences to another pilot's terminal. out holds
// at least max + 1 bytes. Bytes that may hold a zero byte in the middle are
// better shown by printable() (base/printable.h), which escapes it too.
void terminalSafeName(char* out, const char* name, std::size_t max);

}  // namespace starwake
