// SPDX-License-Identifier: GPL-2.0-or-later
// The cockpit as the pilot sees it, from the program's own screenshots: the
// panel of the first frame, and the credits that start when the pilot is
// idle or presses C, scroll through the radar and stop on any key.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "integration/run_game.h"
#include "png_image.h"
#include "screens/cockpit.h"

namespace starwake {
namespace {

using testing::GameRun;
using testing::runGame;
using testing::writeFile;

using Screen = testing::PngImage;
using testing::readPng;

// The radar window, x 124..195, y 166..237.
bool inWindow(int x, int y) { return x >= 124 && x <= 195 && y >= 166 && y <= 237; }

int countInWindow(const Screen& s, uint8_t colour) {
    int n = 0;
    for (int y = 166; y <= 237; ++y)
        for (int x = 124; x <= 195; ++x) n += s.at(x, y) == colour ? 1 : 0;
    return n;
}

// How many of the radar's ring and spoke pixels show the ring colour.
int ringPixels(const Screen& s) {
    int n = 0;
    for (const radardot& d : RADAR_DOTS) {
        const int a = d.a, b = d.b;
        const int xs[8] = {160 + a, 160 + b, 159 - b, 159 - a, 159 - a, 159 - b, 160 + b, 160 + a};
        const int ys[8] = {202 + b, 202 + a, 202 + a, 202 + b, 201 - b, 201 - a, 201 - a, 201 - b};
        for (int k = 0; k < 8; ++k) n += s.at(xs[k], ys[k]) == 228;
    }
    return n;
}
constexpr int RING_PIXELS = 8 * RADAR_DOT_COUNT;

// The radar section as drawn on the panel: rings, disc and background in
// their own colours and nothing of the credits left.
void expectRadarPanel(const Screen& s) {
    EXPECT_GE(ringPixels(s), RING_PIXELS - 8);  // a few may lie under blips
    EXPECT_EQ(countInWindow(s, 236), 0);
    EXPECT_EQ(countInWindow(s, 238), 0);
    EXPECT_EQ(s.at(124, 166), 241);
    EXPECT_EQ(s.at(123, 165), 224);
    EXPECT_TRUE(s.colourIs(228, 0, 23, 0));
    EXPECT_TRUE(s.colourIs(241, 0, 0, 0));
    EXPECT_TRUE(s.colourIs(227, 0, 0, 23));
}

class CockpitScreens : public testing::GameTest {
protected:
    // A solo game of `frames` frames, one tick a frame, with scripted keys
    // and a screenshot of each listed frame.
    GameRun play(int frames, const std::string& keys, const std::vector<int>& shots,
                 const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"--headless", "--ticks-per-frame=1",
                                         "-*" + std::to_string(frames)};
        if (!keys.empty()) {
            writeFile(dir_ / "keys.txt", keys);
            args.push_back("--keys=keys.txt");
        }
        for (const int f : shots) {
            args.push_back("--screenshot=" + std::to_string(f) + ":" + std::to_string(f) + ".png");
        }
        args.insert(args.end(), extra.begin(), extra.end());
        return runGame(args, dir_);
    }
    Screen shot(int frame) { return readPng(dir_ / (std::to_string(frame) + ".png")); }
};

TEST_F(CockpitScreens, FirstFramesShowThePanel) {
    const GameRun r = play(3, "", {1, 2}, {"-L4", "30"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    for (const int f : {1, 2}) {
        SCOPED_TRACE(f);
        const Screen s = shot(f);
        ASSERT_EQ(s.width, 320u);
        ASSERT_EQ(s.height, 240u);
        expectRadarPanel(s);
        EXPECT_EQ(s.at(0, 0), 225);
        EXPECT_EQ(s.at(1, 1), 79);  // the server's pilot flies blue
        EXPECT_EQ(s.at(3, 3), 224);
        EXPECT_EQ(s.at(235, 167), 224);
        EXPECT_EQ(s.at(236, 168), 227);
        EXPECT_EQ(s.at(88, 181), 224);   // the clock of a timed game
        EXPECT_EQ(s.at(200, 237), 234);  // heat 0: one row
        EXPECT_EQ(s.at(200, 236), 236);
        EXPECT_EQ(s.at(208, 166), 237);  // full shields
        EXPECT_EQ(s.at(216, 166), 143);  // F1 off
        EXPECT_EQ(s.at(216, 174), 95);   // F2 on
        EXPECT_EQ(s.at(216, 182), 207);  // F3 off
        EXPECT_EQ(s.at(155, 77), 229);   // gunsight
        EXPECT_EQ(s.at(117, 230), 231);  // speed about 0x400000
        EXPECT_EQ(s.at(117, 200), 236);
        EXPECT_EQ(s.at(116, 229), 232);  // the cruise mark of 0x400000
        EXPECT_TRUE(s.colourIs(225, 39, 39, 39));
        EXPECT_TRUE(s.colourIs(237, 0, 25, 5));
    }
}

TEST_F(CockpitScreens, IdleMinuteStartsCreditsAndAnyKeyStopsThem) {
    // 60 seconds are 1092 ticks: the overlay starts in frame 1093. K at
    // frame 1260 ends it (and toggles the pitch as usual).
    const GameRun r = play(1264, "1260 37\n1261 165\n", {1092, 1093, 1143, 1250, 1260, 1261});
    ASSERT_EQ(r.exitStatus, 0) << r.err;

    const Screen before = shot(1092);
    expectRadarPanel(before);

    const Screen starting = shot(1093);  // the radar starts to dissolve
    EXPECT_TRUE(starting.colourIs(228, 0, 22, 1));
    EXPECT_TRUE(starting.colourIs(241, 0, 0, 1));
    EXPECT_EQ(countInWindow(starting, 236), 0);

    const Screen dissolved = shot(1143);  // all one colour, text not yet begun
    EXPECT_TRUE(dissolved.sameColour(228, 227));
    EXPECT_TRUE(dissolved.sameColour(241, 227));
    EXPECT_EQ(countInWindow(dissolved, 236), 0);

    const Screen scrolling = shot(1250);  // the text in full colour, moving
    EXPECT_EQ(countInWindow(scrolling, 236) + countInWindow(scrolling, 238), 72 * 72);
    EXPECT_GT(countInWindow(scrolling, 238), 50);
    EXPECT_TRUE(scrolling.colourIs(238, 51, 51, 51));
    EXPECT_EQ(scrolling.at(123, 165), 224);

    // Both pages get their radar back, and with it the blips.
    for (const int f : {1260, 1261}) {
        SCOPED_TRACE(f);
        expectRadarPanel(shot(f));
    }
}

TEST_F(CockpitScreens, CKeyStartsCreditsAndTheTextScrollsUp) {
    // C in frame 5: dissolve 5..54, text from 56, scrolling from 107.
    const GameRun r = play(182, "5 46\n6 174\n", {4, 5, 56, 160, 180});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_TRUE(shot(4).colourIs(228, 0, 23, 0));
    EXPECT_TRUE(shot(5).colourIs(228, 0, 22, 1));

    const Screen first = shot(56);  // the text appears, still nearly invisible
    EXPECT_TRUE(first.colourIs(238, 2, 2, 24));
    EXPECT_GT(countInWindow(first, 238), 50);
    EXPECT_EQ(countInWindow(first, 236) + countInWindow(first, 238), 72 * 72);

    // Twenty frames later (the same phase of the spinner) the whole text
    // has moved up by some rows.
    const Screen a = shot(160);
    const Screen b = shot(180);
    int shift = 0;
    for (int d = 1; d <= 40 && shift == 0; ++d) {
        bool same = true;
        for (int y = 166; y + d <= 237 && same; ++y) {
            for (int x = 124; x <= 195 && same; ++x) same = b.at(x, y) == a.at(x, y + d);
        }
        if (same) shift = d;
    }
    EXPECT_EQ(shift, 7);
    EXPECT_GT(countInWindow(b, 238), 50);
    // Below the view nothing else changed.
    for (int y = 164; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (!inWindow(x, y)) {
                ASSERT_EQ(a.at(x, y), b.at(x, y)) << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace starwake
