// SPDX-License-Identifier: GPL-2.0-or-later
// The game palette and its colour fades.
#pragma once
#include <cstdint>

namespace starwake {

extern uint8_t gamePalette[256][3];

// The panel colours that both the cockpit and the credits draw with.
constexpr uint8_t PANEL_BLUE = 227;   // the title box and the radar's disc
constexpr uint8_t PANEL_GREEN = 228;  // the radar's rings and spokes
constexpr uint8_t GAUGE_BACK = 236;   // behind the gauges' bars

struct fadestruct {
    int16_t count;
    int16_t total;
    int16_t entry;
    int16_t rem[3];
    int16_t step[3];
    int16_t sign[3];
    int16_t err[3];
};
constexpr int FADE_SLOTS = 10;
extern fadestruct fadeSlots[FADE_SLOTS];

void loadGamePalette();
// Marks every fade slot free (the cockpit does this before the first frame).
void clearFadeSlots();
// Returns the slot used, or -1 when none is free or steps is 0.
int startFade(int entry, int target, int steps);
void paletteStep();

}  // namespace starwake
