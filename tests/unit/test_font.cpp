// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/fresh_game.h"
#include "video/video.h"

namespace starwake {
namespace {

// The six rows of a glyph as hex digits, row 0 first, as the font table
// gives them.
std::string rowsOf(int code) {
    std::string out;
    for (int r = 0; r < 6; ++r) out += "0123456789abcdef"[fontGlyphs[code][r]];
    return out;
}

class Font : public testing::FreshGame {
protected:
    int inkRows(int page, int yFrom, int yTo) {
        int rows = 0;
        for (int y = yFrom; y <= yTo; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x)
                if (videoPages[page][y][x] != 0) {
                    ++rows;
                    break;
                }
        return rows;
    }
};

TEST_F(Font, GlyphsMatchTheTable) {
    // The whole table, codes 0..127: the small hex digits, the blank codes
    // 16..31 and the printable set.
    const char* const table[128] = {
        /*   0 */ "755570", "232270", "254270", "342430",
        "457440",           "713430", "613520", "742220",
        /*   8 */ "252520", "256440", "257550", "353530",
        "251520",           "355530", "713170", "713110",
        /*  16 */ "000000", "000000", "000000", "000000",
        "000000",           "000000", "000000", "000000",
        /*  24 */ "000000", "000000", "000000", "000000",
        "000000",           "000000", "000000", "000000",
        /*  32 */ "000000", "222020", "550000", "575750",
        "000000",           "542150", "000000", "442000",
        /*  40 */ "211120", "244420", "077700", "027200",
        "000420",           "007000", "000020", "442110",
        /*  48 */ "755570", "232270", "254270", "342430",
        "457440",           "713430", "613520", "742220",
        /*  56 */ "252520", "256440", "020200", "020210",
        "421240",           "070700", "124210", "254220",
        /*  64 */ "257160", "257550", "353530", "251520",
        "355530",           "713170", "713110", "611560",
        /*  72 */ "557550", "722270", "444520", "553550",
        "111170",           "577550", "577750", "255520",
        /*  80 */ "353110", "255760", "353550", "612430",
        "722220",           "555570", "555520", "555750",
        /*  88 */ "552550", "552220", "742170", "711170",
        "112440",           "744470", "025000", "000070",
        /*  96 */ "120000", "006560", "113530", "006160",
        "446560",           "006360", "427220", "006563",
        /* 104 */ "113550", "020220", "020221", "115350",
        "222220",           "007750", "003550", "002520",
        /* 112 */ "003531", "006564", "003110", "006230",
        "272240",           "005560", "005520", "005770",
        /* 120 */ "005250", "005647", "003260", "621260",
        "222220",           "324230", "003600", "777777",
    };
    for (int code = 0; code < 128; ++code) EXPECT_EQ(rowsOf(code), table[code]) << "code " << code;

    // Every glyph of the table is 3 columns wide and leaves rows 6 and 7
    // blank.
    for (int code = 0; code < 128; ++code) {
        EXPECT_EQ(fontGlyphs[code][6] | fontGlyphs[code][7], 0) << code;
        for (int r = 0; r < 6; ++r) EXPECT_EQ(fontGlyphs[code][r] & ~0x7, 0) << code;
    }
}

TEST_F(Font, TextIsInkOnlyOnFourPixelColumns) {
    drawText(5, 100, "", 47);
    EXPECT_EQ(inkRows(0, 0, 239), 0);

    std::memset(videoPages[0][50], 9, SCREEN_WIDTH);  // a background to keep
    drawText(2, 50, "AA", 47);
    // Row 0 of "A" is column 1 only: x = 4 * 2 + 1 and the next cell 4 further.
    EXPECT_EQ(videoPages[0][50][8], 9);
    EXPECT_EQ(videoPages[0][50][9], 47);
    EXPECT_EQ(videoPages[0][50][10], 9);
    EXPECT_EQ(videoPages[0][50][13], 47);
    // Row 2 of "A" is the bar, columns 0..2; column 3 is the gap.
    EXPECT_EQ(videoPages[0][52][8], 47);
    EXPECT_EQ(videoPages[0][52][10], 47);
    EXPECT_EQ(videoPages[0][52][11], 0);

    SetUp();
    drawText(0, 20, "g", 47);
    EXPECT_EQ(inkRows(0, 0, 239), 4);  // rows 22..25: the tail reaches y + 5
    EXPECT_NE(videoPages[0][25][0] | videoPages[0][25][1], 0);
    EXPECT_EQ(inkRows(0, 26, 239), 0);
}

TEST_F(Font, TextRowsPrintOnlyTheRowsAsked) {
    drawTextRows(0, 10, 3, 2, "ABC", 47);
    EXPECT_EQ(inkRows(0, 0, 239), 0);

    // Rows 1..2 of "A" land on screen rows 11..12 and nowhere else.
    drawTextRows(0, 10, 1, 2, "A", 47);
    EXPECT_EQ(inkRows(0, 0, 239), 2);
    EXPECT_EQ(videoPages[0][11][0], 47);
    EXPECT_EQ(videoPages[0][11][1], 0);
    EXPECT_EQ(videoPages[0][12][1], 47);

    // Every row of a 6-row glyph through drawTextRows equals drawText.
    SetUp();
    drawTextRows(3, 30, 0, 7, "Starwake 1.3", 47);
    uint8_t viaRows[SCREEN_HEIGHT][SCREEN_WIDTH];
    std::memcpy(viaRows, videoPages[0], sizeof viaRows);
    SetUp();
    drawText(3, 30, "Starwake 1.3", 47);
    EXPECT_EQ(0, std::memcmp(viaRows, videoPages[0], sizeof viaRows));
}

TEST_F(Font, LogoFillsItsSixtyFourByElevenBox) {
    // Printed the way the credits print it: the upper codes side by side,
    // the lower codes 8 rows further down.
    char upper[17], lower[17];
    for (int i = 0; i < 16; ++i) {
        upper[i] = static_cast<char>(128 + i);
        lower[i] = static_cast<char>(144 + i);
    }
    upper[16] = lower[16] = '\0';
    drawTextRows(10, 100, 0, 7, upper, 47);
    drawTextRows(10, 108, 0, 7, lower, 47);

    int left = SCREEN_WIDTH, right = -1, top = SCREEN_HEIGHT, bottom = -1;
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            if (videoPages[0][y][x] != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_EQ(top, 100);
    EXPECT_EQ(bottom, 110);
    EXPECT_GE(left, 40);
    EXPECT_LE(right, 103);
    EXPECT_GT(right - left, 48) << "the name spans the box";
    for (int code = 144; code < 160; ++code)
        for (int r = 3; r < 8; ++r) EXPECT_EQ(fontGlyphs[code][r], 0) << code;
}

TEST_F(Font, CodesPastTheFontPrintNothing) {
    const char text[] = {static_cast<char>(160), static_cast<char>(255), '\0'};
    drawText(0, 0, text, 47);
    drawTextRows(0, 0, 0, 7, text, 47);
    EXPECT_EQ(inkRows(0, 0, 239), 0);
}

}  // namespace
}  // namespace starwake
