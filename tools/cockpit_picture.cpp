// SPDX-License-Identifier: GPL-2.0-or-later
// The labelled cockpit picture of the README: a screenshot that the game
// made, enlarged twice, with numbered markers on its instruments and a key
// beside it, in the game's own font and palette.
//
//   cockpit_picture SCREENSHOT OUTPUT
//
// SCREENSHOT is a page the game wrote with --screenshot; docs/cockpit.png
// is made from frame 28 of a timed game in which the pilot switches the
// planets onto the radar (F3) and holds the fire key:
//
//   build/starwake --headless -M -L4 5 --ticks-per-frame=18
//       --keys=docs/cockpit-keys.txt --screenshot=28:cockpit-frame.png -*28
//
// (one command line)
//   build/tools/cockpit_picture cockpit-frame.png docs/cockpit.png
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/window/screenshot.h"
#include "sheet.h"

using namespace starwake;

namespace {

constexpr int SCALE = 2;  // the screenshot enlarged
constexpr int MARGIN = 12;
constexpr int TEXT = 2;   // the font enlarged
constexpr int LINE = 18;  // key lines apart
constexpr uint8_t BACKGROUND = 0;
constexpr uint8_t INK = 63;      // white
constexpr uint8_t MARKER = 223;  // yellow
constexpr uint8_t MARKER_INK = 0;
constexpr uint8_t DIM = 56;  // a light grey for the radar's key

// A numbered marker at (x, y) on the screen, with a leader to the
// instrument at (tx, ty); tx < 0 for none (the marker sits on it).
struct callout {
    int number;
    int x, y;
    int tx, ty;
};

const callout CALLOUTS[] = {
    {1, 184, 64, 165, 77},     // gunsight
    {2, 44, 96, 56, 108},      // gun flash
    {3, 20, 24, 2, 24},        // the frame in the pilot's colour
    {4, 44, 201, -1, -1},      // names and scores
    {5, 100, 150, 100, 165},   // view label
    {6, 100, 213, 100, 198},   // clock, through its label
    {7, 100, 230, 115, 230},   // speed
    {8, 160, 150, 160, 166},   // radar
    {9, 192, 150, 201, 166},   // laser heat
    {10, 212, 150, 209, 166},  // shields
    {11, 230, 194, 220, 186},  // lamps
};

// The key, line by line: a number starts an entry, blank lines continue it.
struct keyline {
    const char* number;
    const char* text;
    uint8_t colour;
};

const keyline KEY[] = {
    {"1", "gunsight - red on a ship", INK},
    {"2", "laser fire", INK},
    {"3", "frame in your ship's colour", INK},
    {"4", "pilots' names and scores", INK},
    {"", "(network game)", INK},
    {"5", "view direction", INK},
    {"6", "time left (timed game)", INK},
    {"7", "speed - red marks: cruise", INK},
    {"8", "radar", INK},
    {"9", "laser heat - red: too hot", INK},
    {"10", "shields", INK},
    {"11", "lamps - lit when on:", INK},
    {"", "F1 3D planets", INK},
    {"", "F2 pilots' blips bright", INK},
    {"", "F3 planets on the radar", INK},
    {"", "", INK},
    {"", "Radar:", INK},
    {"", "centre - dead ahead", DIM},
    {"", "inner ring - beside you", DIM},
    {"", "rim - behind you", DIM},
    {"", "yellow dots - drones", DIM},
    {"", "white dots - planets", DIM},
    {"", "pilots in their colours", DIM},
};

void drawMarker(tools::sheet& s, int cx, int cy, const std::string& number) {
    const int w = tools::textWidth(number, TEXT) + 6;
    const int h = tools::textHeight(TEXT) + 4;
    const int x0 = cx - w / 2, y0 = cy - h / 2;
    s.fill(x0, y0, x0 + w - 1, y0 + h - 1, MARKER);
    s.frame(x0 - 1, y0 - 1, x0 + w, y0 + h, MARKER_INK);
    tools::drawText(s, x0 + 3, y0 + 2, number, MARKER_INK, TEXT);
}

bool readFile(const char* path, std::vector<uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cockpit_picture SCREENSHOT OUTPUT\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!readFile(argv[1], &bytes)) {
        std::fprintf(stderr, "cockpit_picture: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> page(SCREEN_WIDTH * SCREEN_HEIGHT);
    uint8_t palette[768];
    std::string error;
    if (!host::readPalettedPng(bytes.data(), bytes.size(), page.data(), palette, &error)) {
        std::fprintf(stderr, "cockpit_picture: %s: %s\n", argv[1], error.c_str());
        return 1;
    }

    const int keyX = MARGIN + SCREEN_WIDTH * SCALE + 20;
    int keyWidth = 0;
    for (const keyline& k : KEY) keyWidth = std::max(keyWidth, tools::textWidth(k.text, TEXT));
    const int width = keyX + 28 + keyWidth + MARGIN;
    const int height = MARGIN + SCREEN_HEIGHT * SCALE + MARGIN;
    tools::sheet s(width, height, BACKGROUND);
    const auto rows = reinterpret_cast<const uint8_t(*)[SCREEN_WIDTH]>(page.data());
    s.paste(rows, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, MARGIN, MARGIN, SCALE);

    const auto at = [](int v) { return MARGIN + v * SCALE + SCALE / 2; };
    for (const callout& c : CALLOUTS)
        if (c.tx >= 0) s.line(at(c.x), at(c.y), at(c.tx), at(c.ty), MARKER, 2);
    for (const callout& c : CALLOUTS) drawMarker(s, at(c.x), at(c.y), std::to_string(c.number));

    int y = MARGIN + 4;
    for (const keyline& k : KEY) {
        if (k.number[0] != '\0') drawMarker(s, keyX + 11, y + 6, k.number);
        tools::drawText(s, keyX + 28, y, k.text, k.colour, TEXT);
        y += LINE;
    }

    if (!host::writePalettedPng(argv[2], s.pixels.data(), s.width, s.height, palette, &error)) {
        std::fprintf(stderr, "cockpit_picture: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
