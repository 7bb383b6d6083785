// SPDX-License-Identifier: GPL-2.0-or-later
// The tick source: the PC timer's 1193182 Hz clock divided by 65536 gives
// the 18.2 ticks a second the game counts time in.
#pragma once
#include <cstdint>

namespace starwake::host {

constexpr uint64_t PIT_HZ = 1193182;
constexpr uint64_t PIT_DIVISOR = 65536;
constexpr uint64_t NS_PER_SECOND = 1000000000;

// Whole ticks in the first ns nanoseconds, rounded down, without overflow
// for any 64-bit span.
constexpr uint64_t ticksInNanoseconds(uint64_t ns) {
    const uint64_t seconds = ns / NS_PER_SECOND;
    const uint64_t rest = ns % NS_PER_SECOND;
    // Whole timer cycles so far; floor(floor(x) / d) equals floor(x / d).
    const uint64_t cycles = seconds * PIT_HZ + rest * PIT_HZ / NS_PER_SECOND;
    return cycles / PIT_DIVISOR;
}

// The first nanosecond at which ticksInNanoseconds reaches ticks: how long a
// wait for a tick to come must last, never a nanosecond too short. Exact for
// any count below 2^40 ticks (two thousand years).
constexpr uint64_t nanosecondsOfTicks(uint64_t ticks) {
    const uint64_t cycles = ticks * PIT_DIVISOR;
    const uint64_t seconds = cycles / PIT_HZ;
    const uint64_t rest = cycles % PIT_HZ;
    return seconds * NS_PER_SECOND + (rest * NS_PER_SECOND + PIT_HZ - 1) / PIT_HZ;
}

// The monotonic clock in nanoseconds: the one clock of the host (ticks,
// frame pacing, waits).
uint64_t monotonicNs();

// Start counting from now.
void startTickClock();
// Hands every tick elapsed since the last call to the game's timer handler
// while it is installed; ticks that elapse while it is not are dropped.
// Returns how many the handler took.
int deliverClockTicks();
// Hands exactly count ticks to the timer handler while it is installed;
// returns how many it took.
int deliverTicks(int count);
// The ticks the timer handler has taken: the game's tick count.
uint64_t ticksTaken();

}  // namespace starwake::host
