// SPDX-License-Identifier: GPL-2.0-or-later
// The game palette and the colour fades.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "screens/palette.h"
#include "support/fresh_game.h"
#include "video/video.h"

namespace starwake {
namespace {

class Palette : public testing::FreshGame {
protected:
    void SetUp() override {
        FreshGame::SetUp();
        loadGamePalette();
    }
};

struct Entry {
    int index;
    uint8_t r, g, b;
};

TEST_F(Palette, RampsAndPanelColoursAsLaidOut) {
    const Entry cases[] = {
        {0, 0, 0, 0},      {47, 47, 47, 47},  {63, 63, 63, 63},  // grey
        {64, 0, 0, 0},     {79, 0, 0, 30},    {95, 0, 0, 62},    // blue
        {96, 0, 0, 0},     {127, 0, 62, 0},                      // green
        {128, 0, 0, 0},    {143, 30, 0, 0},   {159, 62, 0, 0},   // red
        {183, 0, 46, 46},  {191, 0, 62, 62},                     // cyan
        {207, 30, 30, 0},  {223, 62, 62, 0},                     // yellow
        {224, 23, 23, 23}, {225, 39, 39, 39}, {226, 31, 31, 31}, {227, 0, 0, 23}, {228, 0, 23, 0},
        {229, 31, 31, 31}, {230, 63, 31, 0},  {231, 47, 47, 0},  {232, 63, 0, 0}, {233, 63, 31, 0},
        {234, 63, 47, 0},  {235, 47, 0, 0},   {236, 0, 0, 23},   {237, 0, 25, 5}, {238, 0, 0, 23},
        {239, 63, 63, 63}, {240, 0, 23, 0},   {241, 0, 0, 0},    {255, 0, 0, 0},
    };
    for (const Entry& e : cases) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(gamePalette[e.index][0], e.r);
        EXPECT_EQ(gamePalette[e.index][1], e.g);
        EXPECT_EQ(gamePalette[e.index][2], e.b);
    }
    // Every ramp climbs by two per entry in the channels it lights.
    struct Ramp {
        int base;
        bool r, g, b;
    };
    const Ramp ramps[] = {{64, false, false, true},
                          {96, false, true, false},
                          {128, true, false, false},
                          {160, false, true, true},
                          {192, true, true, false}};
    for (const Ramp& ramp : ramps) {
        for (int i = 0; i < 32; ++i) {
            const uint8_t* c = gamePalette[ramp.base + i];
            EXPECT_EQ(c[0], ramp.r ? 2 * i : 0) << ramp.base + i;
            EXPECT_EQ(c[1], ramp.g ? 2 * i : 0) << ramp.base + i;
            EXPECT_EQ(c[2], ramp.b ? 2 * i : 0) << ramp.base + i;
        }
    }
    EXPECT_EQ(0, std::memcmp(displayPalette, gamePalette, 768));
}

// Runs a fade of one channel and records the value after every step.
std::vector<int> fadeBlue(uint8_t from, uint8_t to, int steps) {
    gamePalette[100][2] = from;
    gamePalette[101][2] = to;
    EXPECT_GE(startFade(100, 101, steps), 0);
    std::vector<int> values;
    for (int i = 0; i < steps; ++i) {
        paletteStep();
        values.push_back(gamePalette[100][2]);
    }
    return values;
}

TEST_F(Palette, FadesLandExactlyOnTheTargetSpreadingTheRemainder) {
    struct Case {
        uint8_t from, to;
        int steps;
        int stepSize;  // the whole part moved every step
        int extras;    // steps that move one unit further
    };
    const Case cases[] = {
        {0, 23, 50, 0, 23},  // the radar background dissolving into the disc
        {23, 0, 50, 0, 23}, {23, 51, 50, 0, 28}, {0, 63, 50, 1, 13}, {63, 0, 50, -1, 13},
        {10, 10, 50, 0, 0}, {5, 40, 1, 35, 0},  // one step jumps straight to the target
        {40, 5, 1, -35, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << int(c.from) << " -> " << int(c.to) << " in " << c.steps);
        clearFadeSlots();
        const std::vector<int> values = fadeBlue(c.from, c.to, c.steps);
        int previous = c.from;
        int extras = 0;
        for (const int v : values) {
            const int moved = v - previous;
            if (moved != c.stepSize) {
                EXPECT_EQ(moved, c.stepSize + (c.to > c.from ? 1 : -1));
                ++extras;
            }
            previous = v;
        }
        EXPECT_EQ(extras, c.extras);
        EXPECT_EQ(values.back(), c.to);
        EXPECT_EQ(displayPalette[3 * 100 + 2], c.to);
        EXPECT_EQ(fadeSlots[0].count, 0);  // the slot is free again
    }
}

TEST_F(Palette, FadeFromZeroToTwentyThreeStepsAtTheErrorsTurn) {
    // The first unit comes at once, the next after two steps: the error
    // goes 27, 4, -19 -> 31, 8, -15 -> 35, ...
    const std::vector<int> values = fadeBlue(0, 23, 50);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 1);
    EXPECT_EQ(values[2], 2);
    EXPECT_EQ(values[24], 12);
    EXPECT_EQ(values[49], 23);
    // The other channels went their own ways: green 8 -> 10 like entry 101.
    EXPECT_EQ(gamePalette[100][0], 0);
    EXPECT_EQ(gamePalette[100][1], 10);
}

TEST_F(Palette, FadeHeadsForTheTargetColourAsItWasAtTheStart) {
    const int slot = startFade(228, 241, 2);
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(fadeSlots[0].entry, 228);
    EXPECT_EQ(fadeSlots[0].total, 2);
    EXPECT_EQ(fadeSlots[0].sign[1], -1);
    EXPECT_EQ(fadeSlots[0].step[1], -11);
    EXPECT_EQ(fadeSlots[0].rem[1], -1);
    gamePalette[241][1] = 60;  // changing the target later does not matter
    paletteStep();
    paletteStep();
    EXPECT_EQ(gamePalette[228][0], 0);
    EXPECT_EQ(gamePalette[228][1], 0);
    EXPECT_EQ(gamePalette[228][2], 0);
    paletteStep();  // finished fades stay put
    EXPECT_EQ(gamePalette[228][1], 0);
}

TEST_F(Palette, RestartingAFadeReusesItsSlotFromTheCurrentColour) {
    EXPECT_EQ(startFade(228, 227, 50), 0);
    EXPECT_EQ(startFade(241, 227, 50), 1);
    for (int i = 0; i < 25; ++i) paletteStep();
    const uint8_t green = gamePalette[228][1];
    EXPECT_LT(green, 23);
    EXPECT_GT(green, 0);

    // Back to its own colour in one step, in the same slot.
    EXPECT_EQ(startFade(228, 240, 1), 0);
    EXPECT_EQ(fadeSlots[0].count, 1);
    EXPECT_EQ(fadeSlots[0].step[1], 23 - green);
    paletteStep();
    EXPECT_EQ(gamePalette[228][0], 0);
    EXPECT_EQ(gamePalette[228][1], 23);
    EXPECT_EQ(gamePalette[228][2], 0);
    EXPECT_EQ(fadeSlots[1].count, 24);  // the other fade runs on

    // A finished slot is free for any entry.
    EXPECT_EQ(startFade(238, 51, 5), 0);
}

TEST_F(Palette, NoSlotWhenAllTenAreBusyOrNoSteps) {
    for (int i = 0; i < FADE_SLOTS; ++i) EXPECT_EQ(startFade(100 + i, 63, 10), i);
    EXPECT_EQ(startFade(120, 63, 10), -1);
    EXPECT_EQ(startFade(105, 0, 3), 5);  // a restart still finds its own slot
    clearFadeSlots();
    EXPECT_EQ(startFade(120, 63, 0), -1);
    for (const fadestruct& f : fadeSlots) EXPECT_EQ(f.count, 0);
}

}  // namespace
}  // namespace starwake
