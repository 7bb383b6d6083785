// SPDX-License-Identifier: GPL-2.0-or-later
#include "web_host/web_display.h"

#include <emscripten.h>

#include <array>
#include <cstdint>

namespace starwake::web {

namespace {

// The canvas's pixels: red, green, blue, alpha.
std::array<uint8_t, SCREEN_WIDTH * SCREEN_HEIGHT * 4> rgba{};

}  // namespace

// JavaScript, laid out by hand:
// clang-format off
EM_JS(void, pageDrawPicture, (const uint8_t* rgbaPixels, int width, int height, int play), {
    Module.page.drawPicture(HEAPU8.subarray(rgbaPixels, rgbaPixels + width * height * 4), width,
                            height, play !== 0);
});
// clang-format on

void drawPicture(const shownpage& page, bool play) {
    if (page.width != SCREEN_WIDTH || page.height != SCREEN_HEIGHT) return;
    const uint8_t* pixels = page.pixels;
    const uint8_t* palette = page.palette;
    std::array<uint32_t, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // Little-endian memory: the bytes go red, green, blue, alpha.
        colours[i] = palette[i * 3] | static_cast<uint32_t>(palette[i * 3 + 1]) << 8 |
                     static_cast<uint32_t>(palette[i * 3 + 2]) << 16 | 0xFF000000u;
    }
    uint8_t* out = rgba.data();
    for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i, out += 4) {
        const uint32_t c = colours[pixels[i]];
        out[0] = static_cast<uint8_t>(c);
        out[1] = static_cast<uint8_t>(c >> 8);
        out[2] = static_cast<uint8_t>(c >> 16);
        out[3] = 0xFF;
    }
    pageDrawPicture(rgba.data(), SCREEN_WIDTH, SCREEN_HEIGHT, play ? 1 : 0);
}

}  // namespace starwake::web
