// SPDX-License-Identifier: GPL-2.0-or-later
// The cockpit panel, the eraser and the instruments, checked pixel by pixel
// in the in-memory pages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/game.h"
#include "devices/keyboard.h"
#include "render/renderer.h"
#include "screens/cockpit.h"
#include "screens/palette.h"
#include "sim/lasers.h"
#include "sim/world.h"
#include "support/fresh_game.h"
#include "video/video.h"

namespace starwake {
namespace {

// Draws the cockpit into the in-memory video pages and compares the pixels with colours written
// out by hand. The fixture sets up a small two-player game, and its helpers read single pixels,
// lines of text and pixel columns. Each test calls drawCockpit before the part it checks, because
// drawHud and erasePage work on top of that panel. What has been painted is remembered per page in
// hudMemory, so tests change globals, draw again on the page chosen by drawPage, and look at both
// the page drawn and the one left alone.
class Cockpit : public testing::FreshGame {
protected:
    void SetUp() override {
        // The base set-up comes first, since it could otherwise overwrite the values set below.
        FreshGame::SetUp();
        loadGamePalette();
        setGameMode(1);

        numPlayers = 2;
        // Names count from 1 while ships and scores count from 0: playerNames[1] belongs with
        // ships[0] and netships.ship[0].
        std::strcpy(playerNames[1], "ACE");
        std::strcpy(playerNames[2], "ROOKIE");
        configInfo.humanShield = 10;
        ships[0].shields = 10;
        shipSpeed = 0x400000;
        cruiseSpeed = 0x400000;
    }

    static uint8_t at(int x, int y, int page = 0) { return videoPages[page][y][x]; }

    // Ink of rows 0..5 of each character in `ink`, everything else of its
    // cells in `paper`.
    static void expectText(int column, int y, const std::string& text, uint8_t ink, uint8_t paper,
                           int page = 0) {
        SCOPED_TRACE("text \"" + text + "\"");
        for (size_t k = 0; k < text.size(); ++k) {
            const auto c = static_cast<unsigned char>(text[k]);
            for (int r = 0; r < 6; ++r) {
                for (int b = 0; b < 4; ++b) {
                    // A character cell is 4 pixels wide, so text column 23 starts at x 92. The y
                    // argument is in pixels, not in text rows.
                    const int x = 4 * (column + static_cast<int>(k)) + b;
                    // Bit 0 of a glyph row is its leftmost pixel. Unset bits are checked against
                    // the paper colour too, so a space in the expected text proves that an older
                    // character there is gone.
                    const bool on = (fontGlyphs[c][r] >> b) & 1;
                    EXPECT_EQ(at(x, y + r, page), on ? ink : paper) << x << "," << y + r;
                }
            }
        }
    }

    // The colours of column x from row top to row bottom, as a run list
    // such as "236x20 234x52".
    static std::string column(int x, int top, int bottom, int page = 0) {
        // Rows are counted until the colour changes or the bottom is reached. Colours 236, 236,
        // 234 give "236x2 234x1". Both ends are inclusive, so the counts add up to bottom - top +
        // 1, which is 72 for the gauge rows 166 to 237.
        std::string runs;
        int run = 0;
        for (int y = top; y <= bottom; ++y) {
            ++run;
            // The test for the bottom row comes first, so the pixel below the range is not read
            // and a range may end on the last row of the page.
            if (y == bottom || at(x, y + 1, page) != at(x, y, page)) {
                if (!runs.empty()) runs += ' ';
                runs += std::to_string(at(x, y, page)) + "x" + std::to_string(run);
                run = 0;
            }
        }
        return runs;
    }
};

// The gunsight test reuses this type for positions alone and leaves colour at 0 there, taking the
// expected colour from its cases.
struct Pixel {
    int x, y;
    uint8_t colour;
    const char* what;
};

TEST_F(Cockpit, PanelIsDrawnOnBothPagesAsLaidOut) {
    // A used slot is planted beforehand, so the zero expected after drawCockpit shows that it was
    // reset and did not just start out empty.
    fadeSlots[3].count = 7;
    drawCockpit();
    EXPECT_EQ(fadeSlots[3].count, 0);  // the fade slots start free
    EXPECT_EQ(drawPage, 0);
    // The two pages are compared byte for byte, so the checks that follow can read page 0 alone
    // and still hold for page 1.
    EXPECT_EQ(0, std::memcmp(videoPages[0], videoPages[1], sizeof videoPages[0]));

    const Pixel pixels[] = {
        {0, 0, 225, "outer frame, light top"},
        {319, 0, 225, "outer frame top right"},
        {0, 163, 225, "outer frame, light left"},
        {1, 163, 224, "outer frame, shadow bottom"},
        {319, 1, 224, "outer frame, shadow right"},
        {319, 163, 224, "outer frame corner"},
        {1, 1, 79, "pilot frame, player 1 blue"},
        {318, 1, 79, "pilot frame"},
        {1, 162, 79, "pilot frame"},
        {318, 162, 79, "pilot frame"},
        {2, 2, 79, "pilot frame, inner"},
        {317, 160, 79, "pilot frame, inner"},
        {2, 161, 79, "pilot frame, inner"},
        {317, 2, 79, "pilot frame, inner"},
        {3, 3, 224, "inner frame, shadow"},
        {316, 3, 224, "inner frame top right"},
        {3, 160, 224, "inner frame, shadow left"},
        {4, 160, 225, "inner frame, light bottom"},
        {316, 160, 225, "inner frame corner"},
        {316, 4, 225, "inner frame, light right"},
        {4, 4, 0, "view"},
        {315, 159, 0, "view"},
        {0, 239, 226, "panel"},
        {319, 239, 226, "panel"},
        {113, 200, 226, "panel between view box and speed gauge"},
        {100, 185, 226, "no clock box in an untimed game"},
        {235, 167, 224, "title box"},
        {295, 167, 224, "title box"},
        {235, 184, 224, "title box"},
        {236, 184, 225, "title box"},
        {295, 168, 225, "title box"},
        {295, 184, 225, "title box"},
        {236, 168, 227, "title box inside"},
        {294, 183, 227, "title box inside"},
        {3, 165, 224, "names box"},
        {3, 238, 224, "names box"},
        {85, 238, 225, "names box"},
        {85, 166, 225, "names box"},
        {4, 166, 0, "names inside"},
        {84, 237, 0, "names inside"},
        {88, 165, 224, "view box"},
        {112, 173, 225, "view box"},
        {89, 166, 0, "view box inside"},
        {111, 172, 0, "view box inside"},
        {123, 165, 224, "radar box"},
        {196, 165, 224, "radar box top right"},
        {196, 166, 225, "radar box"},
        {196, 238, 225, "radar box"},
        {124, 166, 241, "radar background"},
        {195, 237, 241, "radar background"},
        {124, 200, 227, "disc, left"},
        {124, 203, 227, "disc, left"},
        {195, 201, 227, "disc, right"},
        {158, 166, 227, "disc, top"},
        {161, 237, 227, "disc, bottom"},
        {159, 201, 227, "disc, centre"},
        {178, 202, 228, "inner ring"},
        {195, 202, 227, "outer ring gap on the axis"},
        {195, 208, 228, "outer ring"},
        {192, 215, 228, "spoke, outer end"},
        {115, 165, 224, "speed gauge"},
        {120, 238, 225, "speed gauge"},
        {116, 200, 226, "speed gauge inside, not yet drawn"},
        {199, 165, 224, "heat gauge"},
        {204, 238, 225, "heat gauge"},
        {200, 166, 236, "heat gauge cleared"},
        {203, 237, 236, "heat gauge cleared"},
        {207, 165, 224, "shield gauge"},
        {212, 238, 225, "shield gauge"},
        {208, 200, 226, "shield gauge inside"},
        {215, 165, 225, "lamp, set in"},
        {220, 165, 225, "lamp"},
        {215, 170, 225, "lamp"},
        {216, 170, 224, "lamp"},
        {220, 170, 224, "lamp"},
        {220, 166, 224, "lamp"},
        {216, 166, 226, "lamp inside"},
        {215, 181, 225, "third lamp"},
        {220, 186, 224, "third lamp"},
    };
    for (const Pixel& p : pixels) {
        EXPECT_EQ(at(p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
    }

    // Rings and spokes in all eight octants.
    for (const radardot& d : RADAR_DOTS) {
        const int a = d.a, b = d.b;
        // The disc's centre lies between pixels, at 159.5 across and 201.5 down, so the mirror
        // image of 160 + a is 159 - a and that of 202 + b is 201 - b. With a = 18 and b = 0 the
        // dots fall at x 178 and 141, on rows 202 and 201.
        const int xs[8] = {160 + a, 160 + b, 159 - b, 159 - a, 159 - a, 159 - b, 160 + b, 160 + a};
        const int ys[8] = {202 + b, 202 + a, 202 + a, 202 + b, 201 - b, 201 - a, 201 - a, 201 - b};
        for (int k = 0; k < 8; ++k) EXPECT_EQ(at(xs[k], ys[k]), 228) << xs[k] << "," << ys[k];
    }

    expectText(59, 170, "   STARWAKE", 47, 227);
    expectText(59, 177, "    V", 47, 227);
    expectText(66, 177, "1.3 ", 47, 227);
    expectText(2, 174, "ACE", 87, 0);
    expectText(2, 181, "ROOKIE", 151, 0);
    expectText(23, 175, "VIEW", 0, 226);

    // The view is the clip rectangle again.
    fillSpan(0, 319, 10, 9);
    // The span asked for runs over the full width, 0 to 319, yet colour 9 may appear from x 4 to
    // 315 only. Columns 3 and 316 must keep the 224 and 225 of the inner frame.
    EXPECT_EQ(column(3, 10, 10) + " " + column(4, 10, 10) + " " + column(315, 10, 10) + " " +
                  column(316, 10, 10),
              "224x1 9x1 9x1 225x1");
}

TEST_F(Cockpit, TimedGameHasAClockBoxAndPilotFrameTakesOwnColour) {
    // The game type and the player number have to be set before drawCockpit, which draws the clock
    // box and the coloured pilot frame.
    configInfo.gameType = 4;
    playerNumber = 3;
    numPlayers = 3;
    std::strcpy(playerNames[3], "WING");
    drawCockpit();
    EXPECT_EQ(at(88, 181), 224);
    EXPECT_EQ(at(112, 189), 225);
    EXPECT_EQ(at(89, 182), 0);
    EXPECT_EQ(at(111, 188), 0);
    expectText(23, 191, "TIME", 0, 226);
    expectText(2, 188, "WING", 119, 0);
    EXPECT_EQ(at(1, 1, 1), 111);  // green, on both pages
    EXPECT_EQ(at(317, 160, 0), 111);
}

// The values are the same on both turns of the loop, but page 1 must still be painted in full:
// what was drawn on page 0 says nothing about what page 1 shows.
TEST_F(Cockpit, FirstHudFrameOnEachPageDrawsEveryInstrument) {
    drawCockpit();
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        drawPage = static_cast<int16_t>(page);
        drawHud(networkGame != 0);
        EXPECT_EQ(column(200, 165, 238, page),
                  "224x1 236x71 234x2");  // heat 0: one row (and the frame below)
        EXPECT_EQ(column(208, 165, 238, page), "224x1 237x72 225x1");  // full shields
        EXPECT_EQ(column(117, 165, 238, page), "224x1 236x63 231x9 225x1");
        EXPECT_EQ(at(216, 166, page), 143);  // F1 off
        EXPECT_EQ(at(219, 169, page), 143);
        EXPECT_EQ(at(216, 174, page), 95);   // F2 on
        EXPECT_EQ(at(216, 182, page), 207);  // F3 off
        EXPECT_EQ(at(155, 77, page), 229);   // gunsight, nothing targeted
        expectText(23, 167, " FWD", 63, 0, page);
        flipPage();
    }
}

// The bar is heat + 1 rows high, so heat 4 gives 5 rows and heat 67 gives 68. The cockpit is not
// redrawn between cases, so each starts from the bar the last one left. Their order matters: it
// makes the bar grow, shrink and change colour over its whole height in both directions.
TEST_F(Cockpit, HeatBarThroughOverheatAndRecovery) {
    drawCockpit();
    struct Case {
        int16_t heat, overheated;
        const char* column;  // rows 166..237 of x 200
    };
    const Case cases[] = {
        {0, 0, "236x71 234x1"},   {4, 0, "236x67 234x5"},
        {10, 0, "236x61 234x11"}, {67, 1, "236x4 159x68"},  // the shot that overheats: all red
        {66, 1, "236x5 159x67"},  {50, 1, "236x21 159x51"},
        {39, 0, "236x32 234x40"},  // cooled below 40: all back to normal
        {30, 0, "236x41 234x31"}, {35, 0, "236x36 234x36"},
        {45, 1, "236x26 159x46"}, {47, 0, "236x24 234x48"},  // rising again just after recovering
        {0, 0, "236x71 234x1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.heat << (c.overheated ? " overheated" : ""));
        laserHeat = c.heat;
        laserOverheated = c.overheated;
        drawHud(networkGame != 0);
        EXPECT_EQ(column(200, 166, 237), c.column);
        EXPECT_EQ(column(203, 166, 237), c.column);
        EXPECT_EQ(at(199, 200), 224);
        EXPECT_EQ(at(204, 200), 225);
    }
}

TEST_F(Cockpit, ShieldBarHeights) {
    drawCockpit();
    struct Case {
        int16_t shields, full;
        const char* column;  // rows 166..237 of x 208
    };
    // The height is shields x 71 / full, rounded down, plus one row: 3 of 7 is 213 / 7 = 30, hence
    // 31 rows. For 0 of 0 the single row is expected as well, so a full value of zero must not
    // reach the division.
    const Case cases[] = {
        {10, 10, "237x72"},
        {1, 10, "236x64 237x8"},
        {5, 10, "236x36 237x36"},
        {3, 7, "236x41 237x31"},
        {0, 0, "236x71 237x1"},
        {9, 10, "236x8 237x64"},
        // The product wraps at 16 bits: 1000 x 71 is 5464, a bar of 5; and
        // 500 x 71 is -30036, a height of -60 that paints no bar at all.
        {1000, 1000, "236x66 237x6"},
        {500, 500, "236x72"},
        {400, 1000, "236x43 237x29"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.shields << " of " << c.full);
        ships[0].shields = c.shields;
        configInfo.humanShield = c.full;
        drawHud(networkGame != 0);
        EXPECT_EQ(column(208, 166, 237), c.column);
        EXPECT_EQ(column(211, 166, 237), c.column);
    }
}

TEST_F(Cockpit, InstrumentsRepaintOnlyWhatChangedOnTheirOwnPage) {
    drawCockpit();
    // Both pages are drawn once first, so that each has the current values on it and in its
    // memory. Without this the next drawHud would paint everything, and the check for unchanged
    // values would fail.
    drawHud(networkGame != 0);  // page 0
    flipPage();
    drawHud(networkGame != 0);  // page 1
    flipPage();

    // Unchanged values are not painted again.
    putPixel(209, 200, 5);
    putPixel(217, 175, 5);
    putPixel(100, 168, 5);
    // Colour 5 now sits inside the shield bar, the F2 lamp and the view label. Painting any of
    // these again would cover it.
    drawHud(networkGame != 0);
    EXPECT_EQ(at(209, 200), 5);
    EXPECT_EQ(at(217, 175), 5);
    EXPECT_EQ(at(100, 168), 5);

    // A change reaches page 0 now and page 1 only when it is drawn.
    ships[0].shields = 1;
    displaySwitchF2 = 0;
    viewDirection = 3;
    drawHud(networkGame != 0);
    EXPECT_EQ(column(208, 166, 237, 0), "236x64 237x8");
    EXPECT_EQ(at(217, 175, 0), 79);
    expectText(23, 167, "RIGHT", 63, 0, 0);
    EXPECT_EQ(column(208, 166, 237, 1), "237x72");
    EXPECT_EQ(at(217, 175, 1), 95);
    expectText(23, 167, " FWD", 63, 0, 1);
    flipPage();  // page 1
    drawHud(networkGame != 0);
    EXPECT_EQ(column(208, 166, 237, 1), "236x64 237x8");
    EXPECT_EQ(at(217, 175, 1), 79);
    expectText(23, 167, "RIGHT", 63, 0, 1);
}

TEST_F(Cockpit, LampsAndViewLabels) {
    drawCockpit();
    struct Lamp {
        int16_t* sw;
        int y;
        uint8_t on, off;
    };
    const Lamp lamps[] = {{&asteroidShading, 166, 159, 143},
                          {&displaySwitchF2, 174, 95, 79},
                          {&displaySwitchF3, 182, 223, 207}};
    for (const Lamp& l : lamps) {
        // Going on, off and on again makes the lamp change both ways, whichever state the switch
        // started in.
        for (const int16_t state : {1, 0, 1}) {
            *l.sw = state;
            drawHud(networkGame != 0);
            const uint8_t c = state ? l.on : l.off;
            EXPECT_EQ(column(216, l.y - 1, l.y + 4), "225x1 " + std::to_string(c) + "x4 224x1");
            EXPECT_EQ(column(219, l.y, l.y + 3), std::to_string(c) + "x4");
        }
    }
    const char* labels[6] = {" FWD", "BACK", "LEFT", "RIGHT", " UP", "DOWN"};
    // Each direction differs from the one before, so every step has to change the label. RIGHT
    // fills five cells up to x 111, the last column inside the box, while the other labels are
    // shorter.
    for (const int dir : {5, 4, 3, 2, 1, 0, 3}) {
        viewDirection = static_cast<int16_t>(dir);
        drawHud(networkGame != 0);
        expectText(23, 167, labels[dir], 63, 0);
        EXPECT_EQ(at(89, 166), 0);
        EXPECT_EQ(at(111, 172), 0);
    }
}

TEST_F(Cockpit, SpeedBarClampAndCruiseMark) {
    drawCockpit();
    struct Case {
        int32_t speed, cruise;
        const char* middle;  // rows 166..237 of x 117
        const char* edge;    // rows 166..237 of x 116
        int32_t speedAfter;
    };
    // One row stands for 0x80000 of speed, plus one row at the bottom: 0x400000 is 8 steps, hence
    // 9 rows. The cruise mark uses the same scale on the outer columns, so 0x11FFFFF is 35 whole
    // steps and lands on row 237 - 35 = 202. Speeds from 0x2400000 up are cut to 0x23FFFFF in
    // shipSpeed itself, which keeps the bar within 72 rows.
    const Case cases[] = {
        {0x400000, 0x400000, "236x63 231x9", "236x63 232x1 231x8", 0x400000},
        {0, 0, "236x71 231x1", "236x71 232x1", 0},
        {0x2400000, 0x11FFFFF, "231x72", "231x36 232x1 231x35", 0x23FFFFF},  // cruise at row 202
        {0x7FFFFFFF, 0, "231x72", "231x71 232x1", 0x23FFFFF},
        {0x80000, 0x11FFFFF, "236x70 231x2", "236x36 232x1 236x33 231x2", 0x80000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.speed << " cruise " << c.cruise);
        shipSpeed = c.speed;
        cruiseSpeed = c.cruise;
        drawHud(networkGame != 0);
        EXPECT_EQ(column(117, 166, 237), c.middle);
        EXPECT_EQ(column(118, 166, 237), c.middle);
        EXPECT_EQ(column(116, 166, 237), c.edge);
        EXPECT_EQ(column(119, 166, 237), c.edge);
        EXPECT_EQ(shipSpeed, c.speedAfter);
    }
}

TEST_F(Cockpit, EachPagesSpeedGaugeShowsItsFramesSpeed) {
    // Frames alternate between the pages while speed and cruise change, hold
    // and come back: each page's gauge must always be what painting it
    // afresh gives.
    drawCockpit();
    // Even frames go to page 0 and odd ones to page 1. In frame 4 the speed equals that of frame
    // 3, but page 0 still shows the 10 rows of 0x480000 from frame 2 and must shrink to 9.
    // Comparing with the previous frame instead of the page's own last one would miss that.
    const int32_t speeds[][2] = {{0x400000, 0}, {0x400000, 0},          {0x480000, 0},
                                 {0x400000, 0}, {0x400000, 0x200000},   {0x400000, 0x200000},
                                 {0, 0},        {0x2400000, 0x11FFFFF}, {0x23FFFFF, 0x11FFFFF},
                                 {0, 0}};
    for (int frame = 0; frame < 10; ++frame) {
        SCOPED_TRACE(frame);
        drawPage = frame & 1;
        shipSpeed = speeds[frame][0];
        cruiseSpeed = speeds[frame][1];
        drawHud(networkGame != 0);
        std::string shown;
        for (int x = 116; x <= 119; ++x) shown += column(x, 166, 237, drawPage) + "|";
        // Resetting this page's memory makes the next drawHud paint the whole gauge. The pixels in
        // shown must be read before this, or both strings would come from the fresh painting.
        hudMemory[drawPage] = HUD_MEMORY_START;
        drawHud(networkGame != 0);
        std::string afresh;
        for (int x = 116; x <= 119; ++x) afresh += column(x, 166, 237, drawPage) + "|";
        EXPECT_EQ(shown, afresh);
    }
    drawPage = 0;
}

TEST_F(Cockpit, GunsightRedOnlyWhileAShipIsInTheLineOfSight) {
    drawCockpit();
    planets[0].kind = KIND_PLANET;
    planets[0].radius = 0x1000000;
    planets[0].relPos = {0, 0, 0x8000000};
    ships[4].kind = KIND_DRONE;
    ships[4].radius = SHIP_RADIUS;
    ships[4].relPos = {0x100000, 0, 0x4000000};

    struct Case {
        int count;
        objecthead* first;
        objecthead* second;
        uint8_t colour;
    };
    // In the last case the planet stands first in the list but is farther off, at z 0x8000000
    // against the drone's 0x4000000. The nearest object has to decide the colour, not the first in
    // the list.
    const Case cases[] = {
        {0, nullptr, nullptr, 229},
        {1, &ships[4], nullptr, 159},
        {1, &planets[0], nullptr, 229},
        {2, &planets[0], &ships[4], 159},  // the drone is nearer than the planet
    };
    // These are the four corners of a square from 155,77 to 164,86, three pixels each. The points
    // 157,77 and 155,79 lie just past the arms of one corner and must stay black.
    const Pixel marks[] = {{155, 77, 0, ""}, {155, 78, 0, ""}, {156, 77, 0, ""}, {163, 77, 0, ""},
                           {164, 77, 0, ""}, {164, 78, 0, ""}, {164, 85, 0, ""}, {164, 86, 0, ""},
                           {163, 86, 0, ""}, {156, 86, 0, ""}, {155, 85, 0, ""}, {155, 86, 0, ""}};
    for (const Case& c : cases) {
        nearCount = static_cast<int16_t>(c.count);
        nearList[0] = c.first;
        nearList[1] = c.second;
        drawHud(networkGame != 0);
        for (const Pixel& m : marks) EXPECT_EQ(at(m.x, m.y), c.colour) << m.x << "," << m.y;
        EXPECT_EQ(at(157, 77), 0);
        EXPECT_EQ(at(155, 79), 0);
    }
    // The planet in front covers the drone.
    planets[0].relPos.z = 0x2000000;
    drawHud(networkGame != 0);
    EXPECT_EQ(at(155, 77), 229);

    // No gunsight while looking elsewhere.
    nearList[0] = &ships[4];
    nearCount = 1;
    viewDirection = 1;
    fillRect(152, 76, 167, 87, 0);
    drawHud(networkGame != 0);
    for (const Pixel& m : marks) EXPECT_EQ(at(m.x, m.y), 0);
}

TEST_F(Cockpit, ScoresInANetworkedGameOnly) {
    drawCockpit();
    netships.ship[0].score = 12345;
    netships.ship[1].score = -80;
    drawHud(networkGame != 0);  // single player: nothing beside the names
    for (int x = 56; x < 80; ++x) EXPECT_EQ(at(x, 176), 0) << x;

    networkGame = 1;
    drawHud(networkGame != 0);
    expectText(14, 174, " 12345", 47, 0);
    expectText(14, 181, "   -80", 47, 0);
    // The score is set right in six cells, columns 14 to 19. Going from 12345 to 7 must blank the
    // old digits, and -32768, the lowest 16-bit value, fills all six cells.
    netships.ship[0].score = 7;
    drawHud(networkGame != 0);
    expectText(14, 174, "     7", 47, 0);
    netships.ship[0].score = -32768;
    drawHud(networkGame != 0);
    expectText(14, 174, "-32768", 47, 0);
    expectText(2, 174, "ACE", 87, 0);
}

TEST_F(Cockpit, ClockCountsDownATimedGame) {
    configInfo.gameType = 4;
    drawCockpit();
    struct Case {
        int16_t limit;
        uint32_t ticks;
        const char* shown;
    };
    // A minute is 1092 ticks, and the minutes step at 18 ticks past each whole one: 15 x 1092 + 18
    // = 16398 shows 29. The seconds follow a tick later, so for that one tick the clock reads
    // 29:00 before it goes to 29:59.
    const Case cases[] = {
        {45, 0, "45:00"},     {45, 17, "45:00"},    {45, 18, "44:00"},  // minutes first
        {45, 19, "44:59"},    {45, 16398, "29:00"},  // the minutes turn one tick before the seconds
        {45, 16399, "29:59"}, {45, 38240, "09:59"}, {45, 49140, "00:00"},
        {2, 0, "02:00"},      {2, 1092, "01:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        configInfo.gameLimit = c.limit;
        tickCounters.tickCount = c.ticks;
        drawHud(networkGame != 0);
        expectText(23, 183, c.shown, 47, 0);
    }
    EXPECT_EQ(at(112, 189), 225);  // the box frame is untouched
}

TEST_F(Cockpit, EraserTakesLastTimesDrawingOffItsPage) {
    drawCockpit();
    flipPage();  // page 1
    // What a frame drew on page 1 two frames ago.
    fillRect(20, 20, 39, 29, 63);
    putPixel(300, 150, 44);
    starPlots[1].count = 1;
    starPlots[1].entry[0] = {300, 150};
    objectBoxes[1].count = 2;
    // The box is one column narrower on each side than the rectangle painted above, which spans x
    // 20 to 39. As the whole view must end up black, the eraser has to clear beyond the box it was
    // given.
    objectBoxes[1].entry[0] = {21, 20, 38, 29};
    objectBoxes[1].entry[1] = EMPTY_BOX;  // a ship that drew nothing
    // Two blips on the same spot: the second saved the first's colour, so
    // restoring last first leaves the disc.
    putPixel(170, 190, 159);
    radarBlips[1].count = 3;
    radarBlips[1].entry[0] = {170, 190, 227};
    radarBlips[1].entry[1] = {170, 190, 159};
    // The third value is the colour to put back, and 0 marks a blip that was not drawn. The 88
    // planted on its spot would turn black if the entry were restored all the same.
    radarBlips[1].entry[2] = {150, 210, 0};  // a planet not shown
    putPixel(150, 210, 88);
    drawGunFlash(GUN_FLASH_COLOUR);
    fillRect(158, 80, 161, 83, 140);
    laserFlashDrawn = 1;
    hitMarkerShown = 1;

    erasePage();
    for (int y = 4; y <= 159; ++y) {
        // ASSERT stops at the first wrong pixel; EXPECT could report up to 312 x 156 = 48672 of
        // them.
        for (int x = 4; x <= 315; ++x) ASSERT_EQ(at(x, y, 1), 0) << x << "," << y;
    }
    EXPECT_EQ(at(170, 190, 1), 227);
    EXPECT_EQ(at(150, 210, 1), 88);
    EXPECT_EQ(laserFlashDrawn, 0);
    EXPECT_EQ(hitMarkerShown, 0);
    EXPECT_EQ(at(3, 100, 1), 224);  // frames untouched

    // Page 0 never carries the gun flash, so its flag waits for page 1.
    flipPage();  // page 0
    // Both flags and the marker's pixels are set up again, because the erase of page 1 cleared
    // them. On page 0 all of them must survive.
    laserFlashDrawn = 1;
    hitMarkerShown = 1;
    fillRect(158, 80, 161, 83, 140);
    erasePage();
    EXPECT_EQ(laserFlashDrawn, 1);
    EXPECT_EQ(hitMarkerShown, 1);
    EXPECT_EQ(at(159, 81, 0), 140);
}

TEST_F(Cockpit, HitFlashFillsTheViewInsteadOfErasing) {
    drawCockpit();
    putPixel(300, 150, 44);
    starPlots[0].count = 1;
    starPlots[0].entry[0] = {300, 150};
    radarBlips[0].count = 1;
    radarBlips[0].entry[0] = {170, 190, 228};
    putPixel(170, 190, 95);
    clearViewRequest[0] = 1;
    erasePage();
    EXPECT_EQ(column(4, 4, 159), "235x156");
    EXPECT_EQ(column(315, 4, 159), "235x156");
    // The star's spot must have the flash colour. Erasing the star after the fill would leave a
    // black dot in it.
    EXPECT_EQ(at(300, 150), 235);
    // The radar lies below the view and is not covered by the fill, so its blips still have to be
    // taken off one by one.
    EXPECT_EQ(at(170, 190), 228);
    EXPECT_EQ(at(3, 4), 224);
    EXPECT_EQ(clearViewRequest[0], 1);  // the frame loop clears it next time round
}

}  // namespace
}  // namespace starwake
