// SPDX-License-Identifier: GPL-2.0-or-later
// The credits: while the pilot is idle the radar dissolves into its disc
// colour and a roll of text scrolls up through the radar window, then starts
// over. Any key ends it and the radar comes back.
#include "screens/credits.h"

#include "base/state_list.h"
#include "screens/palette.h"
#include "sim/frame_view.h"
#include "video/video.h"

namespace starwake {

// Eighteen character cells from x = 128; a line is centred by putting
// (16 - length) / 2 spaces in front of it.
char creditLines[CREDIT_LINES][19] = {
    /*  0 */ "",
    /*  1 */ "A production of",
    /*  2 */ "  the Starwake",
    /*  3 */ "  project crew",
    /*  4 */ "    presents  ",  // cells 2 and 13 spin
    /*  5 */ "",
    /*  6 */ "",
    /*  7 */ "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d\x8e\x8f",  // logo, top
    /*  8 */ "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9a\x9b\x9c\x9d\x9e\x9f",  // logo, bottom
    /*  9 */ "  Version 1.3 ",
    /* 10 */ "",
    /* 11 */ "       by",
    /* 12 */ "the flight crew",
    /* 13 */ " the radar crew",
    /* 14 */ " the wire crew",
    /* 15 */ "the gunnery crew",
    /* 16 */ " the paint crew",
    /* 17 */ "",
    /* 18 */ "",
    /* 19 */ "",
    /* 20 */ "   Thanks to:",
    /* 21 */ "every pilot who",
    /* 22 */ " flew the first",
    /* 23 */ "  test flights",
    /* 24 */ "",
    /* 25 */ "the drones, for",
    /* 26 */ "  never firing",
    /* 27 */ "      back",
    /* 28 */ "",
    /* 29 */ "all 128 planets",
    /* 30 */ "  for drifting",
    /* 31 */ " out of the way",
    /* 32 */ "",
    /* 33 */ " the laser, for",
    /* 34 */ "  cooling off",
    /* 35 */ "   eventually",
    /* 36 */ "",
    /* 37 */ " the radar, for",
    /* 38 */ " making way for",
    /* 39 */ "  these lines",
    /* 40 */ "",
    /* 41 */ "  everyone who",
    /* 42 */ " read this far",
    /* 43 */ "   instead of",
    /* 44 */ "     flying",
    /* 45 */ "",
    /* 46 */ " Press any key",
    /* 47 */ "  to fly again",
    /* 48 */ "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",  // 48..57
    /* 58 */ "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",  // 58..67
    /* 68 */ "",
    /* 69 */ "No planets were",
    /* 70 */ " harmed in the",
    /* 71 */ " making of it.",
};

namespace {

constexpr uint8_t RADAR_BACK = 241;
constexpr uint8_t TEXT = 238;
constexpr uint8_t TEXT_TARGET = 51;   // light grey
constexpr uint8_t RINGS_START = 240;  // the rings' colour, kept aside
constexpr uint8_t RADAR_BACK_START = 0;
constexpr int FADE_STEPS = 50;
constexpr int PAUSE_FRAMES = 50;

// Scroll positions in 1/32 pixel.
constexpr int32_t SCROLL_START = 224;      // slots 0..9 in view
constexpr int32_t SCROLL_ORIGIN = 0x47FF;  // slot 71 leaves the top here
constexpr int32_t SCROLL_FAST = 0x800;     // distance to the end below which speed is fixed
constexpr int32_t SCROLL_CRUISE = 73;
constexpr int32_t SCROLL_RESTART = 0x4EA7;

constexpr int WINDOW_COLUMN = 32;  // x = 128

int16_t pauseFrames = 0;
int radarRingsFade = -1;
int radarBackFade = -1;
int textFade = -1;
// The text is state as well: the spinning cells of line 4 are written in it.
const statelist stateList{{STATE(creditLines), STATE(pauseFrames), STATE(radarRingsFade),
                           STATE(radarBackFade), STATE(textFade)}};

// A fade counts as running while its slot still works on the same entry;
// a fade that found no slot counts as finished.
bool fadeRunning(int slot, int entry) {
    return slot >= 0 && fadeSlots[slot].count != 0 && fadeSlots[slot].entry == entry;
}

void drawWindow() {
    fillRect(124, 166, 195, 237, GAUGE_BACK);

    static constexpr char SPINNER[4][2] = {{'-', '-'}, {'/', '\\'}, {'|', '|'}, {'\\', '/'}};
    const auto& spin = SPINNER[frameCount % 4];
    creditLines[4][2] = spin[0];
    creditLines[4][13] = spin[1];

    // The window is nine 8-row lines tall; w counts pixels up from the
    // position where slot 71 has left the top. Beyond that position the
    // difference wraps to a large value and no line is in view.
    const uint16_t w =
        static_cast<uint16_t>(static_cast<uint16_t>(SCROLL_ORIGIN - creditScroll) >> 5);
    uint16_t i = static_cast<uint16_t>(71 - (w >> 3));
    const int d = w & 7;
    int y = 159 + d;
    if (i < CREDIT_LINES) {
        drawTextRows(WINDOW_COLUMN, y, 7 - d, 7, creditLines[i], TEXT);  // bottom of the top line
        ++i;
    }
    for (;;) {
        y += 8;
        if (y > 230 || i >= CREDIT_LINES) break;
        drawTextRows(WINDOW_COLUMN, y, 0, 7, creditLines[i], TEXT);
        ++i;
    }
    if (i < CREDIT_LINES && d < 7) {
        drawTextRows(WINDOW_COLUMN, y, 0, 6 - d, creditLines[i], TEXT);  // top of the next line
    }
}

}  // namespace

void creditsStep() {
    switch (creditState) {
        case 0:
            // The radar dissolves into the colour of its disc.
            radarRingsFade = startFade(PANEL_GREEN, PANEL_BLUE, FADE_STEPS);
            radarBackFade = startFade(RADAR_BACK, PANEL_BLUE, FADE_STEPS);
            pauseFrames = 0;
            creditState = 1;
            break;
        case 1:
            if (++pauseFrames >= PAUSE_FRAMES) {
                pauseFrames = 0;
                creditState = 2;
            }
            break;
        case 2:
            if (fadeRunning(radarRingsFade, PANEL_GREEN) || fadeRunning(radarBackFade, RADAR_BACK))
                break;
            creditScroll = SCROLL_START;
            // The text starts invisible on its background and fades in.
            for (int j = 0; j < 3; ++j) gamePalette[TEXT][j] = gamePalette[GAUGE_BACK][j];
            textFade = startFade(TEXT, TEXT_TARGET, FADE_STEPS);
            radarRingsFade = -1;
            radarBackFade = -1;
            creditState = 3;
            break;
        case 3:
            if (!fadeRunning(textFade, TEXT)) creditState = 4;
            break;
        case 4: {
            int32_t p = creditScroll;
            if (SCROLL_ORIGIN - p >= SCROLL_FAST) {
                p += (p >> 6) + 1;  // speeding up by 1/64 of the position each frame
            } else {
                p += SCROLL_CRUISE;
            }
            creditScroll = p;
            if (p > SCROLL_RESTART) creditState = 2;
            break;
        }
        default: creditState = 0; break;
    }
    if (creditState == 3 || creditState == 4) drawWindow();
}

void creditsStop() {
    creditState = 0;
    // One step back to the radar's own colours at the next palette step.
    startFade(PANEL_GREEN, RINGS_START, 1);
    startFade(RADAR_BACK, RADAR_BACK_START, 1);
}

}  // namespace starwake
