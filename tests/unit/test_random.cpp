// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "sim/random.h"
#include "support/fresh_game.h"

namespace starwake {
namespace {

// Pins the exact numbers the generator draws, so a change to the seeding or to the step shows as a
// failed comparison. Seeding sets two state words and returns the second; each draw advances them.
// Saving the pair and putting it back must replay the same draws, and the start-state test needs
// both words to be zero before anything has seeded.
class Random : public testing::FreshGame {};

struct sequenceCase {
    uint32_t seed;
    uint32_t s1;
    std::array<uint32_t, 5> values;
};

TEST_F(Random, SeededSequences) {
    const sequenceCase cases[] = {
        {0, 0x400, {0x400, 0x100410, 0x100400, 0x40204410, 0x80200400}},
        {1, 0x400, {0x400, 0x100410, 0x100400, 0x40204410, 0x80200400}},
        {12345, 0x30F0E400, {0x1170E4C0, 0x35032750, 0x5607E4C3, 0x4324E85E, 0x364DFFCD}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gameRandomSeed(c.seed), c.s1) << c.seed;
        const randomstate seeded = gameRandomState();
        // Seed 0 is stored as 1, which is why the first two cases share all their draws.
        EXPECT_EQ(seeded.s0, c.seed == 0 ? 1u : c.seed);
        EXPECT_EQ(seeded.s1, c.s1);
        for (uint32_t v : c.values) EXPECT_EQ(gameRandom(), v) << c.seed;
    }
}

TEST_F(Random, UnseededStartState) {
    const randomstate start = gameRandomState();
    EXPECT_EQ(start.s0, 0u);
    EXPECT_EQ(start.s1, 0u);
    for (uint32_t v : {1u, 1u, 0x401u, 0x801u, 0xC11u}) EXPECT_EQ(gameRandom(), v);
}

TEST_F(Random, ZeroSumGivesOne) {
    // With s1 = 0 the step is just s0 >> 6, zero for any s0 below 64.
    setGameRandomState({63, 0});
    EXPECT_EQ(gameRandom(), 1u);
    // The 1 that replaces the zero sum is also kept in s1, so later draws build on it.
    const randomstate after = gameRandomState();
    EXPECT_EQ(after.s0, 0u);
    EXPECT_EQ(after.s1, 1u);
}

TEST_F(Random, StateRoundTripsAndNeverDrawsZero) {
    gameRandomSeed(0xDEADBEEF);
    for (int i = 0; i < 1000; ++i) gameRandom();
    const randomstate saved = gameRandomState();
    uint32_t first[50];
    for (uint32_t& v : first) {
        v = gameRandom();
        ASSERT_NE(v, 0u);
    }
    setGameRandomState(saved);
    for (uint32_t v : first) EXPECT_EQ(gameRandom(), v);
}

}  // namespace
}  // namespace starwake
