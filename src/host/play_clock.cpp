#include "host/play_clock.h"

#include <time.h>

#include "devices/keyboard.h"
#include "host/ticks.h"

namespace starwake::host {

namespace {

uint64_t playNs = 0;       // real time spent in play so far
uint64_t lastSeenNs = 0;   // when the clock was last read during play
bool wasInPlay = false;

uint64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * NS_PER_SECOND + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

uint32_t playClockTicks() {
    const uint64_t now = monotonicNs();
    const bool inPlay = timerHandlerInstalled();
    // Time between two readings counts only when play ran at both.
    if (inPlay && wasInPlay) playNs += now - lastSeenNs;
    lastSeenNs = now;
    wasInPlay = inPlay;
    return static_cast<uint32_t>(ticksInNanoseconds(playNs));
}

}  // namespace starwake::host
