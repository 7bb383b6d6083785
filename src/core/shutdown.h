// SPDX-License-Identifier: GPL-2.0-or-later
// The end of every game on this machine.
#pragma once
#include <cstdint>

namespace starwake {

// Restores the keyboard, the timer and the text mode, prints the pilot's
// statistics after more than a second of play, takes part in the final
// scoreboard of a networked game and exits with status 0.
[[noreturn]] void endGame();

// Seconds of play for a tick count, as the statistics use them.
float playSeconds(int32_t ticks);
// The statistics block of this pilot for the given seconds of play.
void printLocalStatistics(float seconds);

}  // namespace starwake
