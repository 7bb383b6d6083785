// SPDX-License-Identifier: GPL-2.0-or-later
// The state of the network game with its starting values: the first read of
// a game waits long; no connection is open and no lobby runs; the final
// scoreboard waits at most 6 seconds for the entries and 6 for the table.
#include "base/state_list.h"
#include "net/connection.h"
#include "net/exchange.h"
#include "net/lobby.h"
#include "net/lost_pilots.h"
#include "net/scoreboard.h"
#include "net/session.h"

namespace starwake {

int16_t networkGame = 0;
int16_t netDebug = 0;
int16_t pilotsJoined = 1;
char pilotName[16];
int16_t resetScoresRequest = 1;
int16_t graphicsActive = 0;

int16_t startupTimeout = 1;
int16_t refusalsHidden = 0;

int16_t playConnections[MAX_PLAYERS + 1] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int16_t serverConnection = -1;
int16_t connectedCount = 0;
int16_t lobbyUnderway = 0;

int16_t keepPlaying = 0;
int16_t pilotLeftLastBlock = 0;
int32_t waitedOutTicks = 0;

int16_t frameBytesTaken[MAX_PLAYERS + 1] = {};
int16_t earlyScoreBytes[MAX_PLAYERS + 1] = {};
uint8_t earlyScores[MAX_PLAYERS + 1][MAX_PLAYERS * SCORE_ENTRY_SIZE] = {};

scoreentry scoreTable[MAX_PLAYERS];
int entryWaitSeconds = 6;
int tableWaitSeconds = 6;

namespace {

const statelist stateList{
    {STATE(networkGame),      STATE(netDebug),           STATE(pilotsJoined),
     STATE(pilotName),        STATE(resetScoresRequest), STATE(graphicsActive),
     STATE(startupTimeout),   STATE(refusalsHidden),     STATE(playConnections),
     STATE(serverConnection), STATE(connectedCount),     STATE(lobbyUnderway),
     STATE(frameBytesTaken),  STATE(earlyScoreBytes),    STATE(earlyScores),
     STATE(scoreTable),       STATE(entryWaitSeconds),   STATE(tableWaitSeconds),
     STATE(keepPlaying),      STATE(pilotLeftLastBlock), STATE(waitedOutTicks)}};

}  // namespace

}  // namespace starwake
