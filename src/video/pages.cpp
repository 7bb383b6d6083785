// SPDX-License-Identifier: GPL-2.0-or-later
// The two video pages, the game mode, the page flip and the palette.
//
// The game draws each frame into the page that is not shown and then flips.
// Both pages live in memory here; whenever the game presents, the display is
// handed the one named by shownPage with displayPalette widened for the
// screen.
#include <cstring>

#include "video/display.h"
#include "video/video.h"

namespace starwake {

namespace {

// The shown page as the display takes it: the palette in force widened from
// the DAC's six bits a channel to the screen's eight.
shownpage pageToShow() {
    widenPalette(displayPalette, screenPalette);
    return shownpage{.pixels = &videoPages[shownPage & 1][0][0],
                     .width = SCREEN_WIDTH,
                     .height = SCREEN_HEIGHT,
                     .palette = screenPalette};
}

}  // namespace

void setGameMode(int showSecond) {
    // Both pages start black. The drawing page is left as it is, so the
    // usual setGameMode(1) shows page 1 while page 0 is drawn.
    std::memset(videoPages, 0, sizeof videoPages);
    shownPage = showSecond != 0 ? 1 : 0;
    displayHooks.open(pageToShow());
}

void setTextMode() { displayHooks.close(); }

void flipPage() {
    // Show the page just drawn at once (no wait for the retrace), then draw
    // the next frame into the other one.
    shownPage = drawPage;
    displayHooks.present(pageToShow());
    drawPage ^= 1;
}

void setPaletteEntry(int index, uint8_t red, uint8_t green, uint8_t blue) {
    // The DAC takes an 8-bit index and keeps six bits of each channel.
    uint8_t* entry = &displayPalette[3 * (index & 0xFF)];
    entry[0] = red & 0x3F;
    entry[1] = green & 0x3F;
    entry[2] = blue & 0x3F;
}

void loadPalette(const uint8_t* table) {
    for (int i = 0; i < 768; ++i) displayPalette[i] = table[i] & 0x3F;
}

}  // namespace starwake
