// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/system/ticks.h"

#include <time.h>

#include "core/host_interface.h"

namespace starwake::host {

namespace {

uint64_t clockStart = 0;
uint64_t ticksSeen = 0;
// Counts over both delivery paths, and startTickClock leaves it alone, so it keeps rising when the
// clock is restarted.
uint64_t taken = 0;

bool tick() {
    if (!hostTick()) return false;  // ticks outside play are dropped
    taken += 1;
    return true;
}

}  // namespace

uint64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * NS_PER_SECOND + static_cast<uint64_t>(ts.tv_nsec);
}

void startTickClock() {
    clockStart = monotonicNs();
    ticksSeen = 0;
}

int deliverClockTicks() {
    const uint64_t now = ticksInNanoseconds(monotonicNs() - clockStart);
    const uint64_t due = now - ticksSeen;
    // The whole span is marked as seen before delivery, so refused ticks are lost instead of
    // arriving later in a burst: with 10 seen and 13 now, a refusal at the second returns 1 and
    // drops two.
    ticksSeen = now;
    int given = 0;
    for (uint64_t i = 0; i < due; ++i) {
        if (!tick()) break;
        ++given;
    }
    return given;
}

int deliverTicks(int count) {
    int given = 0;
    for (int i = 0; i < count; ++i) {
        if (!tick()) break;
        ++given;
    }
    return given;
}

uint64_t ticksTaken() { return taken; }

}  // namespace starwake::host
