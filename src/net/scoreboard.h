// SPDX-License-Identifier: GPL-2.0-or-later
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
// The entries come at most about 4 seconds after the server starts to
// gather (a client ends at most one read time-out after the server and then
// waits as the server did), the table as long after a client has sent its
// entry; both limits leave room beyond that, and keep every machine's end
// within 15 seconds of a pilot lost, stopped or quitting.
extern int entryWaitSeconds;  // 6
extern int tableWaitSeconds;  // 6

// Entry p - 1 for player p, as gathered by the server.
extern scoreentry scoreTable[MAX_PLAYERS];

// Exchanges and prints the table of all pilots; called by endGame in a
// networked game. Returns when the table is printed.
void finalScoreboard();

// Steps 3 to 5 without the wait before them: the entries travel to the
// server and the table back, into scoreTable.
void exchangeScores();

// Whether a pilot reported: an entry with the marker, or one that came
// without it after the one skip (printed as it was received). The entry of
// a pilot who never reported has no marker and nothing but his name.
bool reportedEntry(const scoreentry& e);

// Negative when a goes first: scores of 0 or more from the highest down,
// then negative scores from the lowest up.
int compareScores(const scoreentry& a, const scoreentry& b);

// This pilot's own entry.
scoreentry ownScoreEntry();

// The table as every machine prints it: the header, the pilots who reported
// in score order, then a line for each pilot who
// did not. Names are shown at most 10 characters long with control
// characters replaced.
void printScoreTable(std::FILE* out, const scoreentry* table, int count);

}  // namespace starwake
