// SPDX-License-Identifier: GPL-2.0-or-later
// The display service: the game's two pages reach a screen through these
// hooks, which the host fills with its window. The defaults show nothing.
#pragma once
#include <cstdint>

namespace starwake {

// The size of a page: what the display shows, in colour indices.
constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 240;

// A page as the display is handed it: width x height colour indices, row
// after row, and the palette they index as the screen takes it, 256 x (red,
// green, blue) of eight bits each (widenPalette below). The game leaves both
// as they are until it hands the display the next page, so a host may keep
// them to show or save again.
struct shownpage {
    const uint8_t* pixels;
    int width;
    int height;
    const uint8_t* palette;
};

struct DisplayHooks {
    // Game mode on and off: the host opens its window on the page handed,
    // or closes it.
    void (*open)(const shownpage& page);
    void (*close)();
    // The game flipped to the page handed: show it, then let the host
    // deliver elapsed ticks and pending keys.
    void (*present)(const shownpage& page);
};

extern DisplayHooks displayHooks;

// A palette channel as the DAC keeps it (0..63) widened to eight bits for a
// screen or a picture: the top bits repeated below, so that 63 gives 255 and
// 0 gives 0. The one conversion every screen, picture and icon goes through.
constexpr uint8_t widenPaletteChannel(uint8_t v) {
    return static_cast<uint8_t>(((v & 0x3F) << 2) | ((v & 0x3F) >> 4));
}
// A whole palette of 256 x (red, green, blue) widened channel by channel.
constexpr void widenPalette(const uint8_t* dac, uint8_t* screen) {
    for (int i = 0; i < 768; ++i) screen[i] = widenPaletteChannel(dac[i]);
}
// An opaque colour of a widened palette's entry i as 0xAARRGGBB.
constexpr uint32_t paletteArgb(const uint8_t* palette, int i) {
    return 0xFF000000u | static_cast<uint32_t>(palette[3 * i]) << 16 |
           static_cast<uint32_t>(palette[3 * i + 1]) << 8 | palette[3 * i + 2];
}

DisplayHooks headlessDisplay();

}  // namespace starwake
