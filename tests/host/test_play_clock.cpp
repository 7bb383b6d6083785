// SPDX-License-Identifier: GPL-2.0-or-later
// The clock of the network's read time-outs: real time at 18.2 ticks a
// second, only while the game's timer handler is installed, deaf to the
// ticks the host hands the game itself.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/game.h"
#include "devices/keyboard.h"
#include "host/network/play_clock.h"
#include "host/system/ticks.h"

namespace starwake::host {
namespace {

using Clock = std::chrono::steady_clock;

uint64_t nsSince(Clock::time_point t) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t).count());
}

TEST(PlayClock, RunsWithRealTimeDuringPlayOnly) {
    ASSERT_EQ(graphicsActive, 0);
    const uint32_t beforePlay = playClockTicks();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(playClockTicks(), beforePlay);  // the lobby: the clock stands still

    graphicsActive = 1;  // play starts
    swapTimerVector();
    const uint32_t start = playClockTicks();
    const auto wallStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // A host that hands the game its ticks by the frame changes nothing.
    deliverTicks(100000);
    const uint64_t lower = nsSince(wallStart);
    const uint32_t inPlay = playClockTicks() - start;
    const uint64_t upper = nsSince(wallStart);
    EXPECT_GE(inPlay, ticksInNanoseconds(lower) - 1);  // 400 ms are 7 ticks
    EXPECT_LE(inPlay, ticksInNanoseconds(upper) + 1);
    EXPECT_GE(inPlay, 6u);

    swapTimerVector();  // the game has ended
    graphicsActive = 0;
    const uint32_t afterEnd = playClockTicks();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(playClockTicks(), afterEnd);
}

}  // namespace
}  // namespace starwake::host
