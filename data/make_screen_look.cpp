// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the game's look for the host's menu: the font's 160 glyphs and the
// game's palette, taken from the game's own tables at build time, as a
// header. The menu is drawn with them in the game's own 320 x 240 screen
// without reaching into the game's libraries.
//   make_screen_look FILE   writes the header FILE
#include <cstdint>
#include <cstdio>

#include "screens/palette.h"
#include "video/video.h"

int main(int argc, char** argv) {
    using namespace starwake;
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_screen_look FILE\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::fprintf(stderr, "make_screen_look: cannot write %s\n", argv[1]);
        return 1;
    }
    loadGamePalette();
    std::fprintf(out,
                 "// Written by make_screen_look: the game's font (160 glyphs of 8 rows, bit i\n"
                 "// of a row the pixel in column i) and its palette as the screen shows it\n"
                 "// (256 x red, green, blue, widened to eight bits each).\n"
                 "#pragma once\n#include <cstdint>\n\n"
                 "constexpr uint8_t SCREEN_FONT[160][8] = {");
    for (int c = 0; c < 160; ++c) {
        std::fprintf(out, "%s{", c % 4 == 0 ? "\n    " : " ");
        for (int r = 0; r < 8; ++r) std::fprintf(out, "%s%u", r == 0 ? "" : ", ", fontGlyphs[c][r]);
        std::fprintf(out, "},");
    }
    uint8_t screen[768];
    widenPalette(&gamePalette[0][0], screen);
    std::fprintf(out, "\n};\n\nconstexpr uint8_t SCREEN_PALETTE[768] = {");
    for (int i = 0; i < 768; ++i) {
        std::fprintf(out, "%s%u,", i % 12 == 0 ? "\n    " : " ", screen[i]);
    }
    std::fprintf(out, "\n};\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
