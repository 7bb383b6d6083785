// SPDX-License-Identifier: GPL-2.0-or-later
// The tick source's arithmetic: 1193182 / 65536 ticks a second.
#include <gtest/gtest.h>

#include "host/system/ticks.h"

namespace starwake::host {
namespace {

TEST(Ticks, WholeTicksOfTheTimerClock) {
    const struct {
        uint64_t ns;
        uint64_t ticks;
    } cases[] = {
        {0, 0},
        {54925000, 0},  // a tick is 54.9254 ms
        {54926000, 1},
        {1000000000, 18},  // 18.2065 a second
        {10000000000, 182},
        {60000000000, 1092},                                  // 1092.39: a minute of play
        {3600000000000, 65543},                               // 65543.3 an hour
        {100ull * 365 * 86400 * 1000000000, 57416057666ull},  // a century, no overflow
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ticksInNanoseconds(c.ns), c.ticks) << c.ns;
    }
}

// A wait for a tick lasts until its first nanosecond, not one less.
TEST(Ticks, TheFirstNanosecondOfATick) {
    for (const uint64_t ticks :
         {0ull, 1ull, 2ull, 18ull, 19ull, 182ull, 65543ull, 57416057666ull}) {
        const uint64_t ns = nanosecondsOfTicks(ticks);
        EXPECT_EQ(ticksInNanoseconds(ns), ticks) << ticks;
        if (ticks > 0) {
            EXPECT_EQ(ticksInNanoseconds(ns - 1), ticks - 1) << ticks;
        }
    }
}

}  // namespace
}  // namespace starwake::host
