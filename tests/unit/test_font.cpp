#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

class Font : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(videoPages, 0, sizeof videoPages);
        drawingPage = 0;
    }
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
    struct Case {
        int code;
        const char* rows;
    };
    const Case cases[] = {
        {0, "755570"},  {9, "256440"},   {10, "257550"},  {15, "713110"},  {16, "000000"},
        {31, "000000"}, {' ', "000000"}, {'!', "222020"}, {'$', "000000"}, {'&', "000000"},
        {'%', "542150"}, {'*', "077700"}, {'0', "755570"}, {'A', "257550"}, {'Q', "255760"},
        {'Z', "742170"}, {'\\', "112440"}, {'_', "000070"}, {'g', "006563"}, {'j', "020221"},
        {'p', "003531"}, {'q', "006564"}, {'y', "005647"}, {'{', "621260"}, {'~', "003600"},
        {127, "777777"},
    };
    for (const Case& c : cases) EXPECT_EQ(rowsOf(c.code), c.rows) << "code " << c.code;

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
