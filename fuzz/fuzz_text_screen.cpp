// SPDX-License-Identifier: GPL-2.0-or-later
// What reaches the console's text screen in the window: everything printed,
// which holds what peers and files put there (pilots' names, host names,
// option words, network errors), and what is typed. Any bytes, written in
// pieces of any size with Backspaces between them: the cursor stays on the
// screen, every cell holds a glyph the font draws (printable ASCII or the
// block) and the picture uses only the screen's two colours.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "video/text_screen.h"

using namespace starwake;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    textscreen screen{};
    std::size_t at = 0;
    while (at < size) {
        // Each piece starts with a byte giving its length; 0 is a Backspace.
        const std::size_t length = data[at++];
        if (length == 0) {
            eraseTextScreenCharacter(&screen);
            continue;
        }
        const std::size_t take = length < size - at ? length : size - at;
        writeTextScreen(&screen, reinterpret_cast<const char*>(data + at), take);
        at += take;
        if (screen.cursorRow < 0 || screen.cursorRow >= TEXT_ROWS || screen.cursorColumn < 0 ||
            screen.cursorColumn > TEXT_COLUMNS || screen.pendingCount < 0 ||
            screen.pendingCount > 3) {
            __builtin_trap();
        }
    }
    for (const auto& row : screen.cells) {
        for (const uint8_t glyph : row) {
            if (glyph != 0 && (glyph < 0x20 || glyph > 0x7F)) __builtin_trap();
        }
    }
    std::vector<uint8_t> pixels(static_cast<std::size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
    drawTextScreen(screen, size % 2 == 0, pixels.data());
    for (const uint8_t p : pixels) {
        if (p != TEXT_INK && p != TEXT_PAPER) __builtin_trap();
    }
    return 0;
}
