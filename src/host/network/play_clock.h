// SPDX-License-Identifier: GPL-2.0-or-later
// The time base of the network's read time-outs: real time at 18.2 ticks a
// second, counted only during play (from the start of the frame loop to the
// end of the game), whatever clock the game itself is given
// (--ticks-per-frame).
#pragma once
#include <cstdint>

namespace starwake::host {

uint32_t playClockTicks();
// The same clock in microseconds.
uint64_t playClockMicros();

}  // namespace starwake::host
