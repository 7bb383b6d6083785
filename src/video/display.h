// SPDX-License-Identifier: GPL-2.0-or-later
// The display service: the game's two pages reach a screen through these
// hooks, which the host fills with its window. The defaults show nothing.
#pragma once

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

DisplayHooks headlessDisplay();

}  // namespace starwake
