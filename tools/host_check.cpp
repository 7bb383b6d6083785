// SPDX-License-Identifier: GPL-2.0-or-later
// The machine under the game, on screen: opens the game's window through the
// host, draws with every primitive in the game's palette, and shows the key
// table and the tick count as they move. Keys light up while held (green)
// and flash red for one frame on each make code, repeats included. Esc ends.
//
// Takes the host options (--scale, --headless, --keys, --screenshot,
// --ticks-per-frame, ...), so it can also run unseen.
#include <cstdio>
#include <string>

#include "core/game.h"
#include "core/platform.h"
#include "devices/keyboard.h"
#include "host/host.h"
#include "host/host_options.h"
#include "screens/palette.h"
#include "video/video.h"

namespace {

using namespace starwake;

constexpr uint8_t WHITE = 63;
constexpr uint8_t GREY = 40;
constexpr uint8_t HELD = 127;     // top of the green ramp
constexpr uint8_t PRESSED = 159;  // top of the red ramp
constexpr uint8_t IDLE = 236;     // gauge background
constexpr uint8_t PANEL = 226;

// The key table as a grid of 16 x 8 cells, one per scan code.
void drawKeyTable() {
    for (int code = 0; code < 128; ++code) {
        const int x = (code % 16) * 20;
        const int y = 20 + (code / 16) * 12;
        const keyentry key = keyTable[code];
        const uint8_t colour = key.pressed ? PRESSED : key.held ? HELD : IDLE;
        keyTable[code].pressed = 0;  // shown once: each make code flashes one frame
        fillRectExact(x + 1, y, x + 18, y + 10, colour);
        char label[4];
        std::snprintf(label, sizeof label, "%02X", code);
        drawText(x / 4 + 1, y + 3, label, WHITE);
    }
}

void drawCounters() {
    char line[80];
    std::snprintf(line, sizeof line, "TICKS %ld  IDLE %d  KEY FLAG %u  FRAME %lu",
                  static_cast<long>(tickCount()), tickCounters.idleCountdown,
                  tickCounters.keyPressFlag, static_cast<unsigned long>(frameCount));
    drawText(1, 11, line, WHITE);
    tickCounters.keyPressFlag = 0;
}

// One sample of every primitive, some of them moving with the tick count.
void drawPrimitives() {
    const int t = static_cast<int>(tickCount() & 0x3F);
    horizontalLine(0, 319, 120, GREY);
    for (int i = 0; i <= 8; ++i)
        drawLine(4, 124, 4 + i * 10, 164, static_cast<uint8_t>(64 + i * 4));
    drawLine(100, 124 + t % 40, 4, 124, 223);  // drawn from its left end
    for (int i = 0; i < 8; ++i)
        verticalLine(100 + i * 2, 124, 124 + i * 5, static_cast<uint8_t>(96 + i * 4));
    fillRect(118, 124, 133, 140, 191);       // whole 4-pixel groups
    fillRectExact(119, 144, 132, 160, 191);  // exactly the columns given
    for (int i = 0; i < 24; ++i)
        putPixel(138 + (i % 6) * 3, 124 + (i / 6) * 3, static_cast<uint8_t>(192 + i));
    static uint8_t saved = 0;
    saved = exchangePixel(156, 150, saved == 0 ? 159 : saved);
    setClipRect(160, 124, 239, 164);
    fillCircle(180 + t, 144, 18, 159);  // clipped to its box
    fillCircle(180 + t, 144, 8, 223);
    fillSpan(150, 330, 162, 63);
    setClipRect(0, 0, 319, 239);
    horizontalLine(160, 239, 123, GREY);
    horizontalLine(160, 239, 165, GREY);
    drawTextRows(62, 126, 0, 7, "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d\x8e\x8f",
                 WHITE);
    drawTextRows(62, 134, 0, 2, "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9a\x9b\x9c\x9d\x9e\x9f",
                 WHITE);
    drawText(62, 142, "0123456789 ABC", WHITE);
    drawText(62, 149, "abc xyz !?.,", WHITE);
    drawText(62, 156, "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", WHITE);
    // The palette: every entry as one column.
    for (int c = 0; c < 256; ++c) verticalLine(32 + c, 170, 236, static_cast<uint8_t>(c));
}

}  // namespace

int main(int argc, char** argv) {
    using namespace starwake::host;
    HostOptions options;
    std::string error;
    if (!parseHostOptions(&argc, argv, &options, &error)) {
        std::fprintf(stderr, "host_check: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        printHostHelp(stdout);
        return 0;
    }
    startHost(options);

    swapKeyboardVector();
    graphicsActive = 1;  // closing the window ends through the game's own end
    setGameMode(1);
    loadGamePalette();
    swapTimerVector();

    bool done = false;
    while (!done) {
        inputHooks.beginFrame(frameCount + 1);
        done = keyTable[SC_ESC].pressed != 0;
        fillRect(0, 0, 319, 239, PANEL);
        drawText(1, 2, "STARWAKE HOST CHECK   ESC ENDS", WHITE);
        drawCounters();
        drawKeyTable();
        drawPrimitives();
        flipPage();
        ++frameCount;
        done = done || keyTable[SC_ESC].pressed != 0;
    }

    swapTimerVector();
    swapKeyboardVector();
    graphicsActive = 0;
    setTextMode();
    std::printf("host_check: %lu frames, %ld ticks\n", static_cast<unsigned long>(frameCount),
                static_cast<long>(tickCount()));
    return 0;
}
