// SPDX-License-Identifier: GPL-2.0-or-later
// A paletted picture of any size for the developer tools' sheets, with
// lines, boxes and text in the game's own 4 x 6 font, enlarged by a whole
// number so that captions read at a glance.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "video/video.h"

namespace starwake::tools {

struct sheet {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    sheet(int w, int h, uint8_t background)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, background) {}

    void put(int x, int y, uint8_t colour) {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[static_cast<std::size_t>(y) * width + x] = colour;
    }
    void fill(int x0, int y0, int x1, int y1, uint8_t colour) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) put(x, y, colour);
    }
    void frame(int x0, int y0, int x1, int y1, uint8_t colour) {
        for (int x = x0; x <= x1; ++x) put(x, y0, colour), put(x, y1, colour);
        for (int y = y0; y <= y1; ++y) put(x0, y, colour), put(x1, y, colour);
    }
    // A line of the given thickness, stepped along its longer axis.
    void line(int x0, int y0, int x1, int y1, uint8_t colour, int thickness = 1) {
        const int dx = x1 - x0, dy = y1 - y0;
        const int steps = std::max(std::abs(dx), std::abs(dy));
        for (int i = 0; i <= steps; ++i) {
            const int x = steps == 0 ? x0 : x0 + (dx * i + (dx >= 0 ? steps : -steps) / 2) / steps;
            const int y = steps == 0 ? y0 : y0 + (dy * i + (dy >= 0 ? steps : -steps) / 2) / steps;
            fill(x - thickness / 2, y - thickness / 2, x + (thickness - 1) / 2,
                 y + (thickness - 1) / 2, colour);
        }
    }
    // A 320 x 240 page, or a part of it, enlarged `scale` times at (x, y).
    void paste(const uint8_t (*page)[SCREEN_WIDTH], int left, int top, int w, int h, int x, int y,
               int scale) {
        for (int row = 0; row < h * scale; ++row)
            for (int col = 0; col < w * scale; ++col)
                put(x + col, y + row, page[top + row / scale][left + col / scale]);
    }
};

// Width in pixels of a text in the font enlarged `scale` times: each
// character takes a 4-pixel cell.
inline int textWidth(const std::string& text, int scale) {
    return static_cast<int>(text.size()) * 4 * scale;
}
constexpr int textHeight(int scale) { return 6 * scale; }

// Ink only, as the game prints; codes outside the font are blank.
inline void drawText(sheet& s, int x, int y, const std::string& text, uint8_t colour, int scale) {
    for (std::size_t n = 0; n < text.size(); ++n) {
        const unsigned code = static_cast<unsigned char>(text[n]);
        if (code >= 160) continue;
        for (int row = 0; row < 8; ++row) {
            for (int i = 0; i < 4; ++i) {
                if ((fontGlyphs[code][row] & (1u << i)) == 0) continue;
                const int px = x + (static_cast<int>(n) * 4 + i) * scale;
                s.fill(px, y + row * scale, px + scale - 1, y + row * scale + scale - 1, colour);
            }
        }
    }
}

}  // namespace starwake::tools
