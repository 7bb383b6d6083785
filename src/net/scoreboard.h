// The final scoreboard of a networked game: every pilot's result gathered by
// the server, sent back to every client, and printed the same on every
// machine.
#pragma once
#include <cstdint>
#include <cstdio>

#include "sim/records.h"
#include "sim/world.h"

namespace starwake {

// How long this machine waits for a peer that has not reported: the server
// for the clients' entries (one limit for all of them), a client for the
// table, which the server may send only after its own wait.
// The client allows for the server's own wait and for the seconds by which
// the machines' ends of the game differ.
extern int entryWaitSeconds;  // 10
extern int tableWaitSeconds;  // 15

// Entry p - 1 for player p, as gathered by the server.
extern scoreentry scoreTable[MAX_PLAYERS];

// Exchanges and prints the table of all pilots; called by endGame in a
// networked game. Returns when the table is printed.
void finalScoreboard();

// Steps 3 to 5 without the wait before them: the entries travel to the
// server and the table back, into scoreTable.
void exchangeScores();

// Negative when a goes first: scores of 0 or more from the highest down,
// then negative scores from the lowest up.
int compareScores(const scoreentry& a, const scoreentry& b);

// This pilot's own entry.
scoreentry ownScoreEntry();

// The table as every machine prints it: the header, the pilots who reported
// (the marker in their entry) in score order, then a line for each pilot who
// did not. Names are shown at most 10 characters long with control
// characters replaced.
void printScoreTable(std::FILE* out, const scoreentry* table, int count);

}  // namespace starwake
