// SPDX-License-Identifier: GPL-2.0-or-later
// The menu's picture: one page of 320 x 240 colour indices in the game's
// palette, written with the game's own font (cells of 4 x 6 pixels, drawn
// at a whole-number size) and its title logo.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "video/display.h"

namespace starwake::host {

// Colours of the game's palette the menu draws with.
constexpr uint8_t MENU_BLACK = 0;
constexpr uint8_t MENU_GREY = 40;
constexpr uint8_t MENU_WHITE = 63;
constexpr uint8_t MENU_BAR = 227;     // the panel's blue: the chosen line
constexpr uint8_t MENU_FRAME = 228;   // the panel's green: the frame round the screen
constexpr uint8_t MENU_TITLE = 223;   // the top of the yellow ramp
constexpr uint8_t MENU_VALUE = 191;   // the top of the cyan ramp
constexpr uint8_t MENU_NOTICE = 150;  // a bright red: something went wrong

constexpr int GLYPH_WIDTH = 4;   // a character's cell, gap included
constexpr int GLYPH_HEIGHT = 6;  // rows 0..4 and the descenders' row 5

struct MenuPage {
    std::array<uint8_t, SCREEN_WIDTH * SCREEN_HEIGHT> pixels{};

    void clear(uint8_t colour);
    // Columns x0..x1 of rows y0..y1, cut to the page.
    void fill(int x0, int y0, int x1, int y1, uint8_t colour);
    // Text at pixel (x, y), each font pixel a size x size block; only ink
    // is written. Characters outside the font's printable ones are skipped
    // as blanks.
    void text(int x, int y, std::string_view text, uint8_t colour, int size);
    // The game's title logo (64 x 11 font pixels) at (x, y), each pixel a
    // size x size block: "STAR" in one colour, "WAKE" in the other.
    void logo(int x, int y, int size, uint8_t star, uint8_t wake);
    // The page with the game's palette, as the window and a screenshot take it.
    shownpage shown() const;
};

// The width in pixels of text drawn at size.
int textWidth(std::string_view text, int size);

// The game's palette as the screen shows it: 256 x (red, green, blue),
// widened to eight bits each.
const uint8_t* menuPalette();

}  // namespace starwake::host
