// SPDX-License-Identifier: GPL-2.0-or-later
// The view through the canopy, from the program's own screenshots: what the
// starting universe shows, and the redraw lists that erase exactly what a
// page showed two frames earlier.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "integration/run_game.h"
#include "png_image.h"

namespace starwake {
namespace {

using testing::GameRun;
using testing::runGame;
using testing::writeFile;

// Scan codes of the keys used here.
constexpr int KEY_A = 30;  // look left while held
constexpr int KEY_RELEASE = 0x80;

using Screen = testing::PngImage;
using testing::readPng;

bool inView(int x, int y) { return x >= 4 && x <= 315 && y >= 4 && y <= 159; }

class View : public testing::GameTest {
protected:
    // A solo game of `frames` frames with scripted keys and a screenshot of
    // each listed frame, saved as TAG-N.png.
    GameRun play(int frames, const std::string& keys, const std::vector<int>& shots,
                 const std::string& tag) {
        std::vector<std::string> args = {"--headless", "--fps=0", "--ticks-per-frame=1",
                                         "-*" + std::to_string(frames)};
        if (!keys.empty()) {
            writeFile(dir_ / (tag + ".keys"), keys);
            args.push_back("--keys=" + tag + ".keys");
        }
        for (const int f : shots)
            args.push_back("--screenshot=" + std::to_string(f) + ":" + tag + "-" +
                           std::to_string(f) + ".png");
        return runGame(args, dir_);
    }
    Screen shot(const std::string& tag, int frame) {
        return readPng(dir_ / (tag + "-" + std::to_string(frame) + ".png"));
    }
};

TEST_F(View, TheStartingUniverseShowsStarsPlanetsAndADrone) {
    // The solo universe (seed 0) has a drone off to the left of the start.
    const GameRun r = play(6, "1 " + std::to_string(KEY_A) + "\n", {5}, "left");
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const Screen s = shot("left", 5);
    ASSERT_EQ(s.width, 320u);
    ASSERT_EQ(s.height, 240u);

    int stars = 0;    // lone pixels: a star each
    int planets = 0;  // pixels of grey and white discs
    int drone = 0;    // the yellow ramp: drones
    for (int y = 5; y < 159; ++y) {
        for (int x = 5; x < 315; ++x) {
            const uint8_t c = s.at(x, y);
            if (c == 0) continue;
            bool alone = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if ((dx || dy) && s.at(x + dx, y + dy) != 0) alone = false;
            if (alone && c >= 8 && c <= 40) ++stars;
            if (!alone && c < 64) ++planets;
            if (c >= 192 && c <= 223) ++drone;
        }
    }
    EXPECT_GT(stars, 30);
    EXPECT_GT(planets, 500);
    EXPECT_GT(drone, 10);

    // The radar shows the drones near enough to be listed, in yellow.
    int blips = 0;
    for (int y = 166; y <= 237; ++y)
        for (int x = 124; x <= 195; ++x) blips += s.at(x, y) >= 192 && s.at(x, y) <= 223;
    EXPECT_GE(blips, 1);
}

TEST_F(View, ALookAsideLeavesNoTraceTwoFramesLater) {
    // One game looks left in frames 5 to 8 and then ahead again; the other
    // looks ahead throughout. Nothing else differs between them, so once
    // each page has been drawn again looking ahead, erasing exactly what the
    // look aside drew leaves both games with the same pictures.
    const std::string aside =
        "5 " + std::to_string(KEY_A) + "\n8 " + std::to_string(KEY_A | KEY_RELEASE) + "\n";
    const std::vector<int> shots = {5, 8, 9, 10, 11, 12};
    const GameRun a = play(13, aside, shots, "aside");
    ASSERT_EQ(a.exitStatus, 0) << a.err;
    const GameRun b = play(13, "", shots, "ahead");
    ASSERT_EQ(b.exitStatus, 0) << b.err;

    for (const int frame : shots) {
        SCOPED_TRACE(frame);
        const Screen sa = shot("aside", frame);
        const Screen sb = shot("ahead", frame);
        ASSERT_EQ(sa.pixels.size(), 320u * 240u);
        ASSERT_EQ(sb.pixels.size(), 320u * 240u);
        int viewDiffs = 0;
        int radarDiffs = 0;
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) {
                if (sa.at(x, y) == sb.at(x, y)) continue;
                if (inView(x, y)) ++viewDiffs;
                if (x >= 124 && x <= 195 && y >= 166 && y <= 237) ++radarDiffs;
            }
        }
        if (frame <= 8) {
            // Looking left: another view, and the blips turned with it.
            EXPECT_GT(viewDiffs, 500);
            EXPECT_GT(radarDiffs, 0);
        } else {
            EXPECT_EQ(viewDiffs, 0);
            EXPECT_EQ(radarDiffs, 0);
        }
    }
}

}  // namespace
}  // namespace starwake
