// The time base of the network's read time-outs: real time at 18.2 ticks a
// second, counted only while the game's timer handler is installed (from the
// start of play to the end of the game), whatever clock the game itself is
// given (--ticks-per-frame).
#pragma once
#include <cstdint>

namespace starwake::host {

uint32_t playClockTicks();

}  // namespace starwake::host
