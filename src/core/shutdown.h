// The end of every game on this machine.
#pragma once
#include <cstdint>

namespace starwake {

// Restores the keyboard, the timer and the text mode, prints the pilot's
// statistics after more than a second of play, takes part in the final
// scoreboard of a networked game and exits with status 0.
[[noreturn]] void endGame();

// The tick count of play now, for markPlayEnd.
int32_t playTickNow();
// Play ended at this tick count, earlier than endGame is reached: the time
// spent waiting for a peer who had gone is no play, and the statistics'
// frame rate leaves it out. The first mark holds.
void markPlayEnd(int32_t ticks);

// Play began at this tick count: once every machine was in, at the end
// of the first frame exchange (the wait for the others to press their key
// is no play either).
void markPlayStart(int32_t ticks);

// Seconds of play for a tick count, as the statistics use them.
float playSeconds(int32_t ticks);
// The statistics block of this pilot for the given seconds of play.
void printLocalStatistics(float seconds);

}  // namespace starwake
