// SPDX-License-Identifier: GPL-2.0-or-later
// Flying and fighting alone against the drones, from the outside: scripted
// keys, a simulated clock, and the statistics the game prints at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "integration/run_game.h"

namespace starwake {
namespace {

using testing::GameRun;

class Combat : public testing::GameTest {};

// The number printed right after `label`, or -1.
long numberAfter(const std::string& text, const std::string& label) {
    const auto at = text.find(label);
    if (at == std::string::npos) return -1;
    return std::stol(text.substr(at + label.size()));
}

TEST_F(Combat, HeldSpaceFiresAsTheHeatAllows) {
    // Space held from the first frame for 100 frames: a shot in each of the
    // 50 odd frames, or with overheating 22 shots, the overheat, and one more
    // when the laser has cooled 28 drawing frames later.
    struct Case {
        const char* keys;
        std::vector<std::string> options;
        long shots;
    };
    const Case cases[] = {
        {"1 57\n", {}, 23},
        {"1 57\n", {"-O"}, 50},
        {"1 57 31\n", {"-O"}, 0},  // looking back the whole time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const GameRun r = playScript(c.keys, 100, c.options);
        EXPECT_NE(r.out.find("Laser hits - on ships:  0   on planets:  0\n"), std::string::npos)
            << r.out;
        if (c.shots == 0) {
            EXPECT_EQ(r.out.find("Shots fired"), std::string::npos);
        } else {
            EXPECT_EQ(numberAfter(r.out, "Shots fired:"), c.shots) << r.out;
            EXPECT_NE(r.out.find("Percent hit: 0.00.\n"), std::string::npos);
        }
    }
}

TEST_F(Combat, FlightKeysSetTheFinalVelocity) {
    // The game starts cruising at 0x400000; the final velocity is the speed
    // at the start of the last frame.
    struct Case {
        const char* what;
        const char* keys;
        int frames;
        long velocity;
    };
    const Case cases[] = {
        {"no keys", "", 100, 0x3FFFFF},
        {"Enter brings the cruise speed to 0", "1 28\n", 100, 0},
        {"keypad + up to the ceiling", "1 78\n", 100, 0x11FFFFF},
        {"keypad 0 boosts", "1 82\n", 100, 0x23FFFFF},
        {"grey Insert boosts like keypad 0", "1 0xE0 82\n", 100, 0x23FFFFF},
        {"after a boost the ship slows down", "1 82\n50 210\n", 120, 10616836},
        {"keypad 5 cruises at the boost, capped", "1 82\n50 210\n51 76 204\n", 120, 0x11FFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GameRun r = playScript(c.keys, c.frames);
        EXPECT_EQ(numberAfter(r.out, "Final velocity:"), c.velocity) << r.out;
    }
}

TEST_F(Combat, AScriptedChaseDestroysADrone) {
    // Seed 2, drones with one shield: the shot of frame 32 hits, and with
    // one shield the hit destroys the drone.
    const std::string keys = starwake::testing::seedTwoChaseKeys();

    const std::vector<std::string> options = {"-#1", "-R2", "-D1"};
    const GameRun before = playScript(keys, 31, options);
    EXPECT_NE(before.out.find("Laser hits - on ships:  0   on planets:  0\n"
                              "Shots fired:  15.   Percent hit: 0.00.\n"),
              std::string::npos)
        << before.out;

    const GameRun hit = playScript(keys, 32, options);
    EXPECT_NE(hit.out.find("Seed: 2."), std::string::npos);
    EXPECT_NE(hit.out.find("Laser hits - on ships:  1   on planets:  0\n"
                           "Shots fired:  16.   Percent hit: 6.25.\n"),
              std::string::npos)
        << hit.out;
}

}  // namespace
}  // namespace starwake
