// SPDX-License-Identifier: GPL-2.0-or-later
// The credits overlay: its phases, the scroll and the window it draws.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/game.h"
#include "screens/credits.h"
#include "screens/palette.h"
#include "support/fresh_game.h"
#include "video/video.h"

namespace starwake {
namespace {

constexpr uint8_t UNTOUCHED = 7;
constexpr uint8_t WINDOW_BACK = 236;
constexpr uint8_t TEXT = 238;

class Credits : public testing::FreshGame {
protected:
    void SetUp() override {
        FreshGame::SetUp();
        loadGamePalette();
        std::memset(videoPages, UNTOUCHED, sizeof videoPages);
    }

    // What the frame loop does for the overlay each frame.
    static void frame() {
        creditsStep();
        paletteStep();
        ++frameCount;
    }

    // One frame drawn at scroll position p (the scroll itself not moving).
    static void drawAt(int32_t p) {
        clearFadeSlots();
        creditState = 3;  // text fully faded in: on to the scroll, window drawn
        creditScroll = p;
        creditsStep();
        ASSERT_EQ(creditState, 4);
        ASSERT_EQ(creditScroll, p);
    }

    static uint8_t pixel(int x, int y) { return videoPages[0][y][x]; }

    // The window holds text colour exactly where the glyphs of the given
    // rows of slot `slot` have ink, with the line's top at row y.
    static void expectLine(int slot, int y, int firstRow, int lastRow) {
        SCOPED_TRACE(::testing::Message() << "slot " << slot << " at " << y);
        const auto* text = reinterpret_cast<const unsigned char*>(creditLines[slot]);
        for (int k = 0; k < 18; ++k) {
            const unsigned c = k < static_cast<int>(std::strlen(creditLines[slot])) ? text[k] : ' ';
            for (int r = firstRow; r <= lastRow; ++r) {
                for (int b = 0; b < 4; ++b) {
                    const int x = 128 + 4 * k + b;
                    if (x > 195) continue;
                    const bool ink = (fontGlyphs[c][r] >> b) & 1;
                    EXPECT_EQ(pixel(x, y + r), ink ? TEXT : WINDOW_BACK)
                        << "x " << x << " row " << r;
                }
            }
        }
    }

    static int textPixels(int yTop, int yBottom) {
        int n = 0;
        for (int y = yTop; y <= yBottom; ++y)
            for (int x = 124; x <= 195; ++x) n += pixel(x, y) == TEXT;
        return n;
    }

    static void expectNothingOutsideWindow() {
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                if (x < 124 || x > 195 || y < 166 || y > 237) {
                    ASSERT_EQ(pixel(x, y), UNTOUCHED) << x << "," << y;
                }
            }
    }
};

TEST_F(Credits, RadarDissolvesPausesThenTextFadesInAndScrolls) {
    frame();  // frame 1: both radar fades start
    EXPECT_EQ(creditState, 1);
    EXPECT_EQ(fadeSlots[0].entry, 228);
    EXPECT_EQ(fadeSlots[1].entry, 241);
    EXPECT_EQ(fadeSlots[0].total, 50);
    for (int f = 2; f <= 50; ++f) frame();
    EXPECT_EQ(creditState, 1);
    for (int j = 0; j < 3; ++j) {  // the rings and background are the disc now
        EXPECT_EQ(gamePalette[228][j], gamePalette[227][j]);
        EXPECT_EQ(gamePalette[241][j], gamePalette[227][j]);
    }
    frame();  // frame 51: the fiftieth frame of the pause
    EXPECT_EQ(creditState, 2);
    expectNothingOutsideWindow();
    EXPECT_EQ(pixel(150, 200), UNTOUCHED);  // nothing drawn before the text

    frame();  // frame 52: the text starts, invisible on its background
    EXPECT_EQ(creditState, 3);
    EXPECT_EQ(creditScroll, 224);
    EXPECT_EQ(pixel(124, 166), WINDOW_BACK);
    EXPECT_GT(textPixels(166, 237), 0);
    EXPECT_EQ(displayPalette[3 * TEXT + 0], 2);  // one step of 50 from (0, 0, 23)
    EXPECT_EQ(displayPalette[3 * TEXT + 2], 24);
    for (int f = 53; f <= 101; ++f) frame();
    EXPECT_EQ(creditState, 3);
    EXPECT_EQ(displayPalette[3 * TEXT + 0], 51);
    EXPECT_EQ(displayPalette[3 * TEXT + 1], 51);
    EXPECT_EQ(displayPalette[3 * TEXT + 2], 51);

    frame();  // frame 102: the fade is done; scrolling begins next frame
    EXPECT_EQ(creditState, 4);
    EXPECT_EQ(creditScroll, 224);
    frame();
    EXPECT_EQ(creditScroll, 228);
    expectNothingOutsideWindow();
}

TEST_F(Credits, ScrollSpeedsUpThenCruisesThenStartsOver) {
    struct Case {
        int32_t before, after;
        int16_t state;
    };
    const Case cases[] = {
        {224, 228, 4},                             // 1/8 pixel a frame at the start
        {0x1000, 0x1041, 4},                       // speeding up by 1/64 of the position
        {0x3FFF, 0x40FF, 4},                       // the last accelerating frame: 8 pixels
        {0x4000, 0x4049, 4},                       // then 73/32 pixels a frame
        {0x4E5E, 0x4EA7, 4}, {0x4E5F, 0x4EA8, 2},  // past the end: start over
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        creditState = 4;
        creditScroll = c.before;
        creditsStep();
        EXPECT_EQ(creditScroll, c.after);
        EXPECT_EQ(creditState, c.state);
    }
    // Starting over fades the text in again from the top, without waiting
    // for the radar, and nothing is drawn in the frame that ends the roll.
    std::memset(videoPages, UNTOUCHED, sizeof videoPages);
    clearFadeSlots();
    gamePalette[TEXT][0] = 51;
    creditsStep();
    EXPECT_EQ(creditState, 3);
    EXPECT_EQ(creditScroll, 224);
    EXPECT_EQ(gamePalette[TEXT][0], gamePalette[WINDOW_BACK][0]);
    EXPECT_EQ(fadeSlots[0].entry, TEXT);
    EXPECT_EQ(pixel(124, 166), WINDOW_BACK);
}

TEST_F(Credits, WindowShowsTheLinesAtTheScrollPosition) {
    drawAt(224);  // slots 0..9: the bottom row of slot 0 at the top
    expectLine(0, 159, 7, 7);
    for (int slot = 1; slot <= 8; ++slot) expectLine(slot, 159 + 8 * slot, 0, 7);
    expectLine(9, 231, 0, 6);
    EXPECT_GT(textPixels(215, 230), 100);  // the logo
    expectNothingOutsideWindow();

    drawAt(256);  // one pixel further up: slot 1 at the top edge
    for (int slot = 1; slot <= 9; ++slot) expectLine(slot, 158 + 8 * slot, 0, 7);

    drawAt(320);  // three pixels: partial lines at both edges
    expectLine(1, 164, 2, 7);
    for (int slot = 2; slot <= 9; ++slot) expectLine(slot, 156 + 8 * slot, 0, 7);
    expectLine(10, 236, 0, 1);

    drawAt(0x46FF);  // the closing lines leave the top
    expectLine(70, 159, 7, 7);
    expectLine(71, 167, 0, 7);
    EXPECT_EQ(textPixels(175, 237), 0);
    EXPECT_GT(textPixels(166, 174), 20);

    drawAt(0x4800);  // past the last line nothing is in view
    EXPECT_EQ(textPixels(166, 237), 0);
    EXPECT_EQ(pixel(124, 166), WINDOW_BACK);
    EXPECT_EQ(pixel(195, 237), WINDOW_BACK);
    expectNothingOutsideWindow();
}

TEST_F(Credits, PresentsLineSpinsWithTheFrameCount) {
    const char expected[4][2] = {{'-', '-'}, {'/', '\\'}, {'|', '|'}, {'\\', '/'}};
    for (uint32_t f = 0; f < 8; ++f) {
        frameCount = f;
        drawAt(224);
        EXPECT_EQ(creditLines[4][2], expected[f % 4][0]) << f;
        EXPECT_EQ(creditLines[4][13], expected[f % 4][1]) << f;
        expectLine(4, 191, 0, 7);
    }
}

TEST_F(Credits, StopGivesTheRadarItsColoursBackAndARestartDissolvesAgain) {
    for (int f = 0; f < 120; ++f) frame();
    ASSERT_EQ(creditState, 4);
    uint8_t text[3];
    std::memcpy(text, gamePalette[TEXT], 3);

    creditsStop();
    EXPECT_EQ(creditState, 0);
    paletteStep();  // one step is enough
    const uint8_t rings[3] = {0, 23, 0};
    const uint8_t black[3] = {0, 0, 0};
    EXPECT_EQ(0, std::memcmp(gamePalette[228], rings, 3));
    EXPECT_EQ(0, std::memcmp(gamePalette[241], black, 3));
    EXPECT_EQ(0, std::memcmp(&displayPalette[3 * 228], rings, 3));
    EXPECT_EQ(0, std::memcmp(&displayPalette[3 * 241], black, 3));
    EXPECT_EQ(0, std::memcmp(gamePalette[TEXT], text, 3));

    std::memset(videoPages, UNTOUCHED, sizeof videoPages);
    frame();  // a new start dissolves the radar first, drawing nothing
    EXPECT_EQ(creditState, 1);
    EXPECT_EQ(fadeSlots[0].count + fadeSlots[1].count, 2 * 49);
    expectNothingOutsideWindow();
    EXPECT_EQ(pixel(150, 200), UNTOUCHED);

    creditState = 9;  // an unknown phase starts over
    creditsStep();
    EXPECT_EQ(creditState, 0);
}

TEST_F(Credits, LinesAreCentredInEighteenCells) {
    const std::string logoTop = "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d\x8e\x8f";
    const std::string logoBottom =
        "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9a\x9b\x9c\x9d\x9e\x9f";
    EXPECT_EQ(creditLines[7], logoTop);
    EXPECT_EQ(creditLines[8], logoBottom);
    EXPECT_EQ(std::string(creditLines[4]).substr(3, 10), " presents ");
    EXPECT_EQ(std::strlen(creditLines[4]), 14u);
    EXPECT_STREQ(creditLines[9], "  Version 1.3 ");
    EXPECT_STREQ(creditLines[11], "       by");
    EXPECT_STREQ(creditLines[20], "   Thanks to:");

    const int empty[] = {0, 5, 6, 10, 17, 18, 19};
    for (const int slot : empty) EXPECT_STREQ(creditLines[slot], "") << slot;
    for (int slot = 48; slot <= 68; ++slot) EXPECT_STREQ(creditLines[slot], "") << slot;
    const int filled[] = {1, 2, 3, 12, 13, 14, 15, 16, 21, 47, 69, 70, 71};
    for (const int slot : filled) EXPECT_STRNE(creditLines[slot], "") << slot;

    // Every worded line stays inside the window, centred by its spaces.
    for (int slot = 0; slot < CREDIT_LINES; ++slot) {
        if (slot == 4 || slot == 7 || slot == 8) continue;
        const std::string line = creditLines[slot];
        if (line.empty()) continue;
        SCOPED_TRACE(line);
        const size_t lead = line.find_first_not_of(' ');
        const size_t last = line.find_last_not_of(' ');
        const size_t words = last - lead + 1;
        EXPECT_LE(words, 16u);
        EXPECT_EQ(lead, (16 - words) / 2);
        for (const char c : line) EXPECT_TRUE(c >= 32 && c < 127);
    }
}

}  // namespace
}  // namespace starwake
