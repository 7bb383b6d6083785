// The once-a-frame exchange of ship state in lock-step.
#pragma once
#include <cstdint>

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
extern uint8_t earlyScores[MAX_PLAYERS + 1][MAX_PLAYERS * SCORE_ENTRY_SIZE];

void exchangeFrame();

}  // namespace starwake
