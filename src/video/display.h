// SPDX-License-Identifier: GPL-2.0-or-later
// The display service: the game's two pages reach a screen through these
// hooks, which the host fills with its window. The defaults show nothing.
#pragma once
#include <cstdint>

namespace starwake {

// The size of a page: what the display shows, in colour indices.
constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 240;

struct DisplayHooks {
    // Game mode on and off: the host opens or closes its window.
    void (*open)();
    void (*close)();
    // The shown page or the palette changed: show it, then let the host
    // deliver elapsed ticks and pending keys.
    void (*present)();
};

extern DisplayHooks displayHooks;

// A palette channel as the DAC keeps it (0..63) widened to eight bits for a
// screen or a picture: the top bits repeated below, so that 63 gives 255 and
// 0 gives 0.
constexpr uint8_t widenPaletteChannel(uint8_t v) {
    return static_cast<uint8_t>(((v & 0x3F) << 2) | ((v & 0x3F) >> 4));
}
// An opaque colour of the palette's entry i as 0xAARRGGBB.
constexpr uint32_t paletteArgb(const uint8_t* palette, int i) {
    return 0xFF000000u | static_cast<uint32_t>(widenPaletteChannel(palette[3 * i])) << 16 |
           static_cast<uint32_t>(widenPaletteChannel(palette[3 * i + 1])) << 8 |
           widenPaletteChannel(palette[3 * i + 2]);
}

DisplayHooks headlessDisplay();

}  // namespace starwake
