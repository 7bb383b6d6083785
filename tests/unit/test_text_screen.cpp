// SPDX-License-Identifier: GPL-2.0-or-later
// The text screen: what console bytes put in which cell, and where the
// cursor is left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "video/text_screen.h"

namespace starwake {
namespace {

// A row of the screen as text: glyph codes as characters, blanks as spaces,
// trailing blanks dropped.
std::string rowText(const textscreen& s, int row) {
    std::string text;
    for (int c = 0; c < TEXT_COLUMNS; ++c) {
        const uint8_t g = s.cells[row][c];
        text += g == 0 ? ' ' : static_cast<char>(g);
    }
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
    // empty string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Each string is a separate write to the same screen, so a character cut between two writes can be
// completed by the second.
textscreen screenOf(const std::vector<std::string>& writes) {
    textscreen s{};
    for (const std::string& w : writes) writeTextScreen(&s, w.data(), w.size());
    return s;
}

TEST(TextScreen, ConsoleBytesLandInTheirCells) {
    // Cursor columns count the cells used. For the tabs: "Player" ends at 6, two tabs go to 8 and
    // 16, "Deaths" ends at 22, a tab goes to 24, and "S" leaves 25. An escaped byte takes four
    // cells, so "a", "\x1B" and "[2Jb" end at 9.
    const struct {
        const char* what;
        std::vector<std::string> writes;
        std::string row0, row1;
        int cursorRow, cursorColumn;
    } cases[] = {
        {"plain text", {"Starwake v1.3"}, "Starwake v1.3", "", 0, 13},
        {"a line end starts the next line", {"ab\ncd"}, "ab", "cd", 1, 2},
        {"a carriage return overwrites",
         {"(press any key to continue)\r-M"},
         "-Mress any key to continue)",
         "",
         0,
         2},
        {"tabs stop every 8 columns",
         {"Player\t\tDeaths\tS"},
         "Player          Deaths  S",
         "",
         0,
         25},
        {"backspace moves back", {"ab\bc"}, "ac", "", 0, 2},
        {"the bell shows nothing", {"a\ab"}, "ab", "", 0, 2},
        {"an escape shows escaped", {"a\x1b[2Jb"}, "a\\x1B[2Jb", "", 0, 9},
        {"a byte of no character shows escaped", {"\xff"}, "\\xFF", "", 0, 4},
        {"a C1 control shows escaped", {"\xc2\x9b"}, "\\xC2\\x9B", "", 0, 8},
        {"a letter the font lacks is one block", {"Jos\xc3\xa9!"}, "Jos\x7f!", "", 0, 5},
        {"a character split between writes", {"\xe2\x82", "\xac."}, "\x7f.", "", 0, 2},
        {"a cut character, then text", {"\xe2\x82x"}, "\\xE2\\x82x", "", 0, 9},
        {"the 80th column wraps", {std::string(80, 'a') + "b"}, std::string(80, 'a'), "b", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const textscreen s = screenOf(c.writes);
        EXPECT_EQ(rowText(s, 0), c.row0);
        EXPECT_EQ(rowText(s, 1), c.row1);
        EXPECT_EQ(s.cursorRow, c.cursorRow);
        EXPECT_EQ(s.cursorColumn, c.cursorColumn);
    }
}

TEST(TextScreen, ScrollsAtTheBottomAndKeepsTheLast25Lines) {
    std::string text;
    for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\n";
    const textscreen s = screenOf({text});
    EXPECT_EQ(rowText(s, 0), "line 6");
    EXPECT_EQ(rowText(s, TEXT_ROWS - 2), "line 29");
    EXPECT_EQ(rowText(s, TEXT_ROWS - 1), "");
    EXPECT_EQ(s.cursorRow, TEXT_ROWS - 1);
}

TEST(TextScreen, BackspaceTakesBackTypedCharactersAcrossALineStart) {
    // The 79 dots leave one free cell: "a" takes column 79 of row 0 and "b" wraps to row 1. The
    // second erase therefore has to step back over the line start.
    textscreen s = screenOf({std::string(79, '.') + "ab"});
    eraseTextScreenCharacter(&s);
    eraseTextScreenCharacter(&s);
    EXPECT_EQ(rowText(s, 0), std::string(79, '.'));
    EXPECT_EQ(rowText(s, 1), "");
    EXPECT_EQ(s.cursorRow, 0);
    EXPECT_EQ(s.cursorColumn, 79);
    textscreen empty{};
    eraseTextScreenCharacter(&empty);  // nothing before the first cell
    EXPECT_EQ(empty.cursorColumn, 0);
}

TEST(TextScreen, DrawsGlyphsInInkOnPaperWithTheCursorUnderItsCell) {
    const textscreen s = screenOf({"A"});
    // Prefilled with 99, so that paper has to be painted and is not simply what the buffer held.
    std::vector<uint8_t> pixels(static_cast<std::size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT, 99);
    drawTextScreen(s, true, pixels.data());
    // Pixels are stored row by row, SCREEN_WIDTH to a row.
    const auto at = [&](int x, int y) {
        return pixels[static_cast<std::size_t>(y) * SCREEN_WIDTH + x];
    };
    // "A" is 257550: row 0 has ink in column 1 only.
    EXPECT_EQ(at(0, TEXT_TOP), TEXT_PAPER);
    EXPECT_EQ(at(1, TEXT_TOP), TEXT_INK);
    EXPECT_EQ(at(0, TEXT_TOP + 2), TEXT_INK);
    // The cursor: three pixels under the second cell.
    for (int x = 4; x < 7; ++x) EXPECT_EQ(at(x, TEXT_TOP + 7), TEXT_INK);
    // Cells are four pixels wide, so the second spans x 4 to 7; the cursor leaves its last column
    // as paper.
    EXPECT_EQ(at(7, TEXT_TOP + 7), TEXT_PAPER);
    const uint8_t* palette = textScreenPalette();
    // The PC's light grey, 42 of the DAC's 63, as the screen shows it.
    EXPECT_EQ(palette[3 * TEXT_INK], 170);
    EXPECT_EQ(palette[3 * TEXT_PAPER], 0);
}

}  // namespace
}  // namespace starwake
