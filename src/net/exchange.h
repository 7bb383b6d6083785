// SPDX-License-Identifier: GPL-2.0-or-later
// The once-a-frame exchange of ship state in lock-step.
#pragma once
#include <cstdint>

#include "net/lobby.h"
#include "sim/records.h"
#include "sim/world.h"

namespace starwake {

// What the final scoreboard must know of the frame blocks at a game's end,
// by the peer's player number (a client's peer is the server, player 1):
//
// the bytes of the frame block that was being gathered when the game ended
// (0: none under way), whose rest is still on its way;
extern int16_t frameBytesTaken[MAX_PLAYERS + 1];
// and the start of the peer's scoreboard message (a client's entry, the
// server's table), when it came where a frame block was awaited: the peer
// had left play already.
extern int16_t earlyScoreBytes[MAX_PLAYERS + 1];

// Whether bytes (at least ENTRY_HEAD_SIZE of them) begin a score entry of
// the given player: the marker, the zero byte after it and the name the
// lobby knows him by. A frame block may begin with 0xFF too (eight pilots'
// regeneration bits at once); it never carries a name there.
constexpr int ENTRY_NAME_OFFSET = 4;
constexpr int ENTRY_HEAD_SIZE = ENTRY_NAME_OFFSET + NAME_SENT_MAX;  // 14
bool beginsEntryOf(const uint8_t* bytes, int player);
extern uint8_t earlyScores[MAX_PLAYERS + 1][MAX_PLAYERS * SCORE_ENTRY_SIZE];

void exchangeFrame();

}  // namespace starwake
