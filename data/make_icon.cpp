// SPDX-License-Identifier: GPL-2.0-or-later
// Draws the program's icon from the game's own title logo: the logo's
// glyphs are printed with the game's font routine into a video page in the
// game's palette, and its two words are scaled up, "STAR" above "WAKE",
// into a square. It writes the icon in every size a desktop asks for, as
// paletted PNGs in a hicolor theme tree, and the window's icon as a header
// of 0xAARRGGBB pixels for the executable.
//   make_icon DIR   writes DIR/hicolor/NxN/apps/starwake.png and
//                   DIR/window_icon.h
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/window/screenshot.h"
#include "screens/palette.h"
#include "video/video.h"

namespace {

using namespace starwake;

// The icon is laid out at 128 x 128; every other size takes the nearest of
// its pixels.
constexpr int ICON_SIZE = 128;
constexpr int THEME_SIZES[] = {32, 48, 64, 128, 256};
constexpr int WINDOW_ICON_SIZE = 64;
constexpr int SCALE = 4;      // each logo pixel becomes 4 x 4
constexpr int LOGO_HEIGHT = 11;
constexpr int LINE_GAP = 12;  // icon pixels between the two lines

// The two words of the logo as columns of the 64-pixel logo: the W begins
// at column 31, so the cut does not fall on a glyph's edge.
struct Word {
    int first, last;
    uint8_t colour;
};
constexpr Word WORDS[2] = {
    {1, 30, 191},   // STAR, in the top of the cyan ramp
    {31, 62, 223},  // WAKE, in the top of the yellow ramp
};

// The 128 x 128 icon resampled to size x size.
std::vector<uint8_t> resized(const std::vector<uint8_t>& icon, int size) {
    std::vector<uint8_t> out(static_cast<std::size_t>(size * size));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            out[static_cast<std::size_t>(y * size + x)] =
                icon[static_cast<std::size_t>(y * ICON_SIZE / size * ICON_SIZE + x * ICON_SIZE / size)];
        }
    }
    return out;
}

// The window's icon as a C++ header: opaque pixels through the palette.
bool writeWindowIcon(const std::string& path, const std::vector<uint8_t>& icon) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) return false;
    std::fprintf(out,
                 "// Written by make_icon: the game's icon for its window, %d x %d pixels,\n"
                 "// 0xAARRGGBB.\n"
                 "#pragma once\n#include <cstdint>\n\n"
                 "constexpr int WINDOW_ICON_SIZE = %d;\n"
                 "constexpr uint32_t WINDOW_ICON[WINDOW_ICON_SIZE * WINDOW_ICON_SIZE] = {",
                 WINDOW_ICON_SIZE, WINDOW_ICON_SIZE, WINDOW_ICON_SIZE);
    const std::vector<uint8_t> pixels = resized(icon, WINDOW_ICON_SIZE);
    uint8_t palette[768];
    widenPalette(displayPalette, palette);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        std::fprintf(out, "%s0x%08X,", i % 8 == 0 ? "\n    " : " ", paletteArgb(palette, pixels[i]));
    }
    std::fprintf(out, "\n};\n");
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    loadGamePalette();
    drawPage = 0;
    // The logo as the credits print it: codes 128..143 hold its rows 0..7
    // and codes 144..159 its rows 8..10, printed 8 rows lower. Once in each
    // word's colour, one above the other.
    char top[17] = {};
    char bottom[17] = {};
    for (int i = 0; i < 16; ++i) {
        top[i] = static_cast<char>(128 + i);
        bottom[i] = static_cast<char>(144 + i);
    }
    for (int w = 0; w < 2; ++w) {
        drawTextRows(0, 16 * w, 0, 7, top, WORDS[w].colour);
        drawTextRows(0, 16 * w + 8, 0, 7, bottom, WORDS[w].colour);
    }

    std::vector<uint8_t> icon(ICON_SIZE * ICON_SIZE, 0);
    const int top0 = (ICON_SIZE - (2 * LOGO_HEIGHT * SCALE + LINE_GAP)) / 2;
    for (int w = 0; w < 2; ++w) {
        const int width = (WORDS[w].last - WORDS[w].first + 1) * SCALE;
        const int left = (ICON_SIZE - width) / 2;
        const int iconY = top0 + w * (LOGO_HEIGHT * SCALE + LINE_GAP);
        for (int y = 0; y < LOGO_HEIGHT * SCALE; ++y) {
            for (int x = 0; x < width; ++x) {
                icon[static_cast<std::size_t>((iconY + y) * ICON_SIZE + left + x)] =
                    videoPages[0][16 * w + y / SCALE][WORDS[w].first + x / SCALE];
            }
        }
    }
    uint8_t palette[768];
    widenPalette(displayPalette, palette);
    for (const int size : THEME_SIZES) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path apps = dir / "hicolor" / name / "apps";
        std::error_code made;
        std::filesystem::create_directories(apps, made);
        std::string error;
        if (!host::writePalettedPng((apps / "starwake.png").string(), resized(icon, size).data(),
                                    size, size, palette, &error)) {
            std::fprintf(stderr, "make_icon: %s\n", error.c_str());
            return 1;
        }
    }
    if (!writeWindowIcon((dir / "window_icon.h").string(), icon)) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", (dir / "window_icon.h").c_str());
        return 1;
    }
    return 0;
}
