// SPDX-License-Identifier: GPL-2.0-or-later
// The text screen: the 80 x 25 console the PC showed in text mode before and
// after play (the prompts, the lobby, the statistics, the scoreboard), kept
// as cells and drawn on a page of the display's size in the game's own font.
// A host writes into it what the game prints and what the player types, and
// shows it while no picture of play is shown.
#pragma once
#include <cstddef>
#include <cstdint>

#include "video/display.h"  // SCREEN_WIDTH, SCREEN_HEIGHT

namespace starwake {

constexpr int TEXT_COLUMNS = 80;
constexpr int TEXT_ROWS = 25;
// A text row is 9 pixels (6 of glyph, a gap, the cursor's line, a gap); the
// 25 rows stand in the middle of the page's 240.
constexpr int TEXT_ROW_HEIGHT = 9;
constexpr int TEXT_TOP = (SCREEN_HEIGHT - TEXT_ROWS * TEXT_ROW_HEIGHT) / 2;
// The colours of the text screen's palette: the text, and the background.
constexpr uint8_t TEXT_INK = 7;
constexpr uint8_t TEXT_PAPER = 0;

struct textscreen {
    // The glyph code in each cell (0 is blank).
    uint8_t cells[TEXT_ROWS][TEXT_COLUMNS];
    int cursorRow;
    int cursorColumn;
    // The bytes of a character not yet complete (UTF-8 arrives in pieces).
    uint8_t pending[4];
    int pendingCount;
    // Counts every change, so that whoever shows the screen knows when to
    // draw it again.
    uint32_t changes;
};

// A blank screen, the cursor at the top left.
void clearTextScreen(textscreen* screen);

// Text as the console prints it: printable ASCII in its glyph; a line end
// starts the next line (scrolling at the bottom), a carriage return goes
// back to the start of the line, a tab goes on to the next multiple of 8, a
// backspace moves back one cell, the bell does nothing. A whole UTF-8
// character the font does not have shows as one solid block; any other
// control byte, and any byte that is no part of valid UTF-8, shows escaped
// as \xNN, as a message escapes it for a terminal: nothing written here can
// move the cursor elsewhere or change the screen's state otherwise.
void writeTextScreen(textscreen* screen, const char* bytes, std::size_t count);

// Takes back the character before the cursor (a typed line's Backspace).
void eraseTextScreenCharacter(textscreen* screen);

// Draws the screen into pixels (SCREEN_WIDTH x SCREEN_HEIGHT colour indices,
// row after row), with the cursor as a line under its cell when asked.
void drawTextScreen(const textscreen& screen, bool cursor, uint8_t* pixels);

// The palette of the text screen as the screen takes it: 256 x red, green,
// blue, widened to eight bits each (widenPalette); the sixteen colours of
// the PC's text mode, the rest black.
const uint8_t* textScreenPalette();

}  // namespace starwake
