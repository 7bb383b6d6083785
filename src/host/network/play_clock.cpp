// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/network/play_clock.h"

#include "core/host_interface.h"
#include "host/system/ticks.h"

namespace starwake::host {

namespace {

uint64_t playNs = 0;      // real time spent in play so far
uint64_t lastSeenNs = 0;  // when the clock was last read during play
bool wasInPlay = false;

}  // namespace

namespace {

uint64_t playNanoseconds() {
    const uint64_t now = monotonicNs();
    const bool inPlay = playRunning();
    // Time between two readings counts only when play ran at both.
    if (inPlay && wasInPlay) playNs += now - lastSeenNs;
    lastSeenNs = now;
    wasInPlay = inPlay;
    return playNs;
}

}  // namespace

uint32_t playClockTicks() { return static_cast<uint32_t>(ticksInNanoseconds(playNanoseconds())); }

uint64_t playClockMicros() { return playNanoseconds() / 1000u; }

}  // namespace starwake::host
