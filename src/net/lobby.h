// SPDX-License-Identifier: GPL-2.0-or-later
// The meeting of server and clients before play: player numbers, names,
// ship models and the settings block, then one play connection per client.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sim/world.h"

namespace starwake {

constexpr int LOBBY_PORT = 300;
constexpr int NAME_SENT_MAX = 10;  // characters of a name that reach the others

inline int playerPort(int player) { return LOBBY_PORT + player; }

// Server: the play connection of each client, by player number 2..9.
extern int16_t playConnections[MAX_PLAYERS + 1];
// Client: its play connection; -1 while not open.
extern int16_t serverConnection;
// Server: play connections found established.
extern int16_t connectedCount;
// 1 from the start of the lobby until play begins. A stop asked for in
// that time (Ctrl+C, SIGTERM) abandons the game: requestEndGame, which the
// host calls on a stop, abandons the lobby instead of ending a game that
// never started.
extern int16_t lobbyUnderway;

// The pilot's own ship model (shipType) and, for a client, the server to
// join (serverHost) come from the options.
// Returns 1 for a game without network (-#1), else 0.
int16_t serverLobby(int16_t shipType);
// Sets playerNumber.
void clientLobby(const char* serverHost, int16_t shipType);

// Every machine of a network game begins play within this long of the
// settings (the server's sending them, a client's receiving them): when its
// pilot presses a key, or by itself when he has not. A pilot who takes his
// time keeps nobody waiting and is not taken for a machine that stopped;
// a peer still silent well after it (LONG_TIMEOUT, net/connection.h) has
// stopped or gone.
constexpr int KEY_PROMPT_WAIT_MS = 10000;
// What is left of that time, in milliseconds (0 when it has run out);
// -1 (no limit) for a game without network, whose pilot plays alone.
int keyPromptWaitLeftMs();

// A reply that the server gives at once in the lobby ("Player Num=",
// "ACKNAME"), a server that stopped answering the finder's question
// (serverProbe, net/tcp_kit.h), and a play port that keeps refusing are
// given up on after this long.
constexpr int SERVER_SILENCE_SECONDS = 15;

// Leaves the lobby for good: a line saying so on standard error, the kit
// shut down, exit status 1. No scoreboard: no game was played.
[[noreturn]] void abandonLobby();

// Checks of what a peer sends. Each returns true when the value may be used,
// and otherwise writes into message what is wrong with it (naming the value;
// the caller names the peer).
//
// The reply to the lobby open: "Player Num= %d" with 2 to 9.
bool parsePlayerNumber(const uint8_t* text, std::size_t length, int* player, char* message,
                       std::size_t cap);
// A client's ship model: the decimal number at the start of the text, as a
// 16-bit value (no number: 0). Every model is taken.
bool parseShipModel(const uint8_t* text, std::size_t length, int* model, char* message,
                    std::size_t cap);
// The settings block as a client receives it: 2 to 9 players and no fewer
// than the client's own number. Names are cut to their first 10 bytes and
// terminated in place.
bool checkSettings(configstruct* settings, int ownPlayer, char* message, std::size_t cap);

// A name slot from the 10 bytes a peer sent: at most 10 characters, the rest
// of the slot zero.
void takeName(char (&slot)[NAME_SLOT_SIZE], const uint8_t* bytes);

}  // namespace starwake
