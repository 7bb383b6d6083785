// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/menu/menu_page.h"

#include <algorithm>

#include "screen_look.h"  // made at build time from the game's font and palette

namespace starwake::host {

namespace {

// The logo's "W" begins at its column 31: the two words part there.
constexpr int LOGO_WAKE_COLUMN = 31;

}  // namespace

void MenuPage::clear(uint8_t colour) { pixels.fill(colour); }

// Both corners are inclusive. After the cut, a rectangle wholly off the page has its start past
// its end, so the loops write nothing: x0 = 330 leaves x1 at 319. text and logo draw only through
// here and so need no bounds checks of their own.
void MenuPage::fill(int x0, int y0, int x1, int y1, uint8_t colour) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, SCREEN_WIDTH - 1);
    y1 = std::min(y1, SCREEN_HEIGHT - 1);
    for (int y = y0; y <= y1; ++y) {
        const auto row = static_cast<std::size_t>(y) * SCREEN_WIDTH;
        for (int x = x0; x <= x1; ++x) pixels[row + static_cast<std::size_t>(x)] = colour;
    }
}

void MenuPage::text(int x, int y, std::string_view text, uint8_t colour, int size) {
    for (const char ch : text) {
        const auto code = static_cast<unsigned char>(ch);
        // The font's codes from 128 on hold pieces of the logo, so the upper bound keeps them out
        // of text.
        if (code >= 32 && code < 128) {
            for (int row = 0; row < GLYPH_HEIGHT; ++row) {
                const uint8_t bits = SCREEN_FONT[code][row];
                for (int column = 0; column < GLYPH_WIDTH; ++column) {
                    // The lowest bit is the leftmost column.
                    if ((bits >> column & 1) == 0) continue;
                    fill(x + column * size, y + row * size, x + column * size + size - 1,
                         y + row * size + size - 1, colour);
                }
            }
        }
        // A skipped character still advances, which keeps the drawn line as wide as textWidth
        // says.
        x += GLYPH_WIDTH * size;
    }
}

void MenuPage::logo(int x, int y, int size, uint8_t star, uint8_t wake) {
    // Codes 128..143 hold the logo's rows 0..7, codes 144..159 its rows 8..10.
    for (int piece = 0; piece < 32; ++piece) {
        // Piece 17, for example, lands at column 4 and row 8, and has three rows.
        const int left = (piece % 16) * GLYPH_WIDTH;
        const int top = piece < 16 ? 0 : 8;
        const int rows = piece < 16 ? 8 : 3;
        for (int row = 0; row < rows; ++row) {
            const uint8_t bits = SCREEN_FONT[128 + piece][row];
            for (int column = 0; column < GLYPH_WIDTH; ++column) {
                if ((bits >> column & 1) == 0) continue;
                const int lx = left + column;
                const int px = x + lx * size;
                const int py = y + (top + row) * size;
                // Column 31 is the last one of piece 7 (columns 28..31), so the colour has to be
                // chosen for each pixel, not for each piece.
                fill(px, py, px + size - 1, py + size - 1, lx < LOGO_WAKE_COLUMN ? star : wake);
            }
        }
    }
}

int textWidth(std::string_view text, int size) {
    return static_cast<int>(text.size()) * GLYPH_WIDTH * size;
}

const uint8_t* menuPalette() { return SCREEN_PALETTE; }

// The result points at this page's own pixels, so the page must outlive its use.
shownpage MenuPage::shown() const {
    return shownpage{.pixels = pixels.data(),
                     .width = SCREEN_WIDTH,
                     .height = SCREEN_HEIGHT,
                     .palette = menuPalette()};
}

}  // namespace starwake::host
