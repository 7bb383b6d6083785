// SPDX-License-Identifier: GPL-2.0-or-later
// The game palette (brightness ramps and panel colours) and the linear
// fades of single palette entries that the credits use to dissolve the
// radar and to bring their text in.
#include "screens/palette.h"

#include "video/video.h"

namespace starwake {

namespace {

struct rgb {
    uint8_t red, green, blue;
};

// The panel colours, entries 224..241; 242..255 stay black.
constexpr rgb PANEL_COLOURS[] = {
    {23, 23, 23},  // 224 bevel shadow
    {39, 39, 39},  // 225 bevel light
    {31, 31, 31},  // 226 panel background
    {0, 0, 23},    // 227 title box, radar disc
    {0, 23, 0},    // 228 radar rings and spokes
    {31, 31, 31},  // 229 gunsight, nothing targeted
    {63, 31, 0},   // 230
    {47, 47, 0},   // 231 speed bar
    {63, 0, 0},    // 232 cruise marks
    {63, 31, 0},   // 233
    {63, 47, 0},   // 234 heat bar, gun flash
    {47, 0, 0},    // 235 hit flash
    {0, 0, 23},    // 236 gauge background
    {0, 25, 5},    // 237 shield bar
    {0, 0, 23},    // 238 credits text
    {63, 63, 63},  // 239 copy of white 63
    {0, 23, 0},    // 240 the rings' own colour, kept for the end of the credits
};
constexpr int FIRST_PANEL_COLOUR = 224;
static_assert(FIRST_PANEL_COLOUR + sizeof PANEL_COLOURS / sizeof PANEL_COLOURS[0] == 241);

}  // namespace

void loadGamePalette() {
    for (int k = 0; k < 256; ++k) {
        uint8_t r = 0, g = 0, b = 0;
        const uint8_t i2 = static_cast<uint8_t>(2 * (k & 31));
        if (k < 64) {
            r = g = b = static_cast<uint8_t>(k);  // grey ramp
        } else if (k < 96) {
            b = i2;  // blue
        } else if (k < 128) {
            g = i2;  // green
        } else if (k < 160) {
            r = i2;  // red
        } else if (k < 192) {
            g = b = i2;  // cyan
        } else if (k < 224) {
            r = g = i2;  // yellow
        } else if (k < 241) {
            const rgb& c = PANEL_COLOURS[k - FIRST_PANEL_COLOUR];
            r = c.red;
            g = c.green;
            b = c.blue;
        }
        gamePalette[k][0] = r;
        gamePalette[k][1] = g;
        gamePalette[k][2] = b;
    }
    loadPalette(&gamePalette[0][0]);
}

void clearFadeSlots() {
    for (fadestruct& f : fadeSlots) f = fadestruct{};
}

int startFade(int entry, int target, int steps) {
    // A fade needs at least one step; none is started otherwise.
    if (steps < 1) return -1;

    int slot = -1;
    for (int s = 0; s < FADE_SLOTS; ++s) {
        if (fadeSlots[s].count != 0 && fadeSlots[s].entry == entry) {
            slot = s;  // this entry is already fading: restart it here
            break;
        }
    }
    if (slot < 0) {
        for (int s = 0; s < FADE_SLOTS; ++s) {
            if (fadeSlots[s].count == 0) {
                slot = s;
                break;
            }
        }
    }
    if (slot < 0) return -1;

    fadestruct& f = fadeSlots[slot];
    f.entry = static_cast<int16_t>(entry);
    f.count = static_cast<int16_t>(steps);
    f.total = static_cast<int16_t>(steps);
    for (int j = 0; j < 3; ++j) {
        const int d = gamePalette[target][j] - gamePalette[entry][j];
        const int step = d / steps;  // truncated towards zero either way
        if (d > 0) {
            f.sign[j] = 1;
            f.rem[j] = static_cast<int16_t>(steps * step - d);
        } else {
            f.sign[j] = -1;
            f.rem[j] = static_cast<int16_t>(d - steps * step);
        }
        f.step[j] = static_cast<int16_t>(step);
        f.err[j] = 0;
    }
    return slot;
}

void paletteStep() {
    for (fadestruct& f : fadeSlots) {
        if (f.count == 0) continue;
        --f.count;
        uint8_t* colour = gamePalette[f.entry];
        for (int j = 0; j < 3; ++j) {
            // The remainder is spread over the steps like a line drawn with
            // Bresenham's method: one extra unit whenever the error goes
            // below zero, so the last step lands exactly on the target.
            int value = colour[j] + f.step[j];
            f.err[j] = static_cast<int16_t>(f.err[j] + f.rem[j]);
            if (f.err[j] < 0) {
                value += f.sign[j];
                f.err[j] = static_cast<int16_t>(f.err[j] + f.total);
            }
            colour[j] = static_cast<uint8_t>(value);
        }
        setPaletteEntry(f.entry, colour[0], colour[1], colour[2]);
    }
}

}  // namespace starwake
