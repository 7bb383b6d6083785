// SPDX-License-Identifier: GPL-2.0-or-later
// Contact sheets of the ship models for review by eye: each of the seven
// models from the six axis directions and from six oblique ones, a row of
// four views of it firing, and an exploding ship at three distances. Each
// view is the 312 x 156 window of the game's own view, drawn with the game's
// own pipeline and palette, and captioned in the game's font.
//
//   model_gallery [DIRECTORY [DISTANCE]]
//
// writes model1.png .. model7.png and explosion.png. The ships stand as
// near as lets every one of the twelve views fit in its window with a small
// margin, found for each model (model 7 is the largest); DISTANCE, in model
// units, puts them all at that distance instead. Each firing view stands as
// near as lets the ship and its whole beams fit, 128 units long as they are.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/game.h"
#include "host/window/screenshot.h"
#include "render/models.h"
#include "render/renderer.h"
#include "screens/palette.h"
#include "sheet.h"
#include "sim/world.h"
#include "video/video.h"

using namespace starwake;

namespace {

constexpr int VIEW_X = 4;
constexpr int VIEW_Y = 4;
constexpr int VIEW_W = 312;
constexpr int VIEW_H = 156;
constexpr int SHEET_COLUMNS = 4;
constexpr int GAP = 4;
constexpr int TEXT_SCALE = 2;                                     // captions 8 x 12 a character
constexpr int TITLE_H = GAP + tools::textHeight(3) + GAP;         // the sheet's title line
constexpr int CAPTION_H = 2 + tools::textHeight(TEXT_SCALE) + 3;  // under each view
constexpr int CELL_H = VIEW_H + CAPTION_H;
constexpr uint8_t FRAME_COLOUR = 8;     // a dim grey between the views
constexpr uint8_t BOX_COLOUR = 236;     // the recorded box, drawn as a frame
constexpr uint8_t TEXT_COLOUR = 63;     // white
constexpr uint8_t FIRING_COLOUR = 223;  // yellow: the captions of the firing views
constexpr int FIT_MARGIN = 3;           // pixels kept clear inside the view's edge
constexpr int NEAREST_UNITS = 4;
constexpr int FARTHEST_UNITS = 511;

struct direction {
    double x, y, z;
};

struct view {
    const char* name;
    direction forward, up;
    int slot;  // 10: a drone
};

vec3 toAxis(direction d) {
    const double n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return {static_cast<fixed>(std::lround(d.x / n * 1073741823.0)),
            static_cast<fixed>(std::lround(d.y / n * 1073741823.0)),
            static_cast<fixed>(std::lround(d.z / n * 1073741823.0))};
}

// U made orthogonal to F, as the flight model keeps them.
direction orthogonalUp(direction f, direction u) {
    const double ff = f.x * f.x + f.y * f.y + f.z * f.z;
    const double k = (f.x * u.x + f.y * u.y + f.z * u.z) / ff;
    return {u.x - k * f.x, u.y - k * f.y, u.z - k * f.z};
}

const view VIEWS[] = {
    {"from behind", {0, 0, 1}, {0, 1, 0}, 1},
    {"from the front", {0, 0, -1}, {0, 1, 0}, 1},
    {"nose right", {1, 0, 0}, {0, 1, 0}, 1},
    {"nose left", {-1, 0, 0}, {0, 1, 0}, 1},
    {"from above", {0, 1, 0}, {0, 0, -1}, 1},
    {"from below", {0, 1, 0}, {0, 0, 1}, 1},
    {"behind above right", {0.4, -0.4, 1}, {0, 1, 0.4}, 1},
    {"front above left", {-0.6, -0.5, -1}, {0, 1, -0.5}, 1},
    {"banked nose right", {1, 0.2, 0.5}, {-0.3, 1, 0}, 1},
    {"rolled from below", {-0.5, 0.3, 1}, {1, 0, 0.6}, 1},
    {"drone behind above", {0.3, -0.5, 1}, {0, 1, 0.5}, 10},
    {"drone front below", {0.5, 0.4, -1}, {0, 1, 0.4}, 10},
};
constexpr int VIEW_COUNT = sizeof VIEWS / sizeof VIEWS[0];

// Beams reach 128 model units ahead of the guns, so a view across them needs
// the ship far off; these are drawn with every pilot's fire bit set.
const view FIRING_VIEWS[] = {
    {"behind below left", {-0.4, 0.4, 1}, {0, 1, -0.4}, 1},
    {"behind above right", {0.4, -0.4, 1}, {0, 1, 0.4}, 1},
    {"front above left", {-0.6, -0.5, -1}, {0, 1, -0.5}, 1},
    {"nose right", {1, 0, 0}, {0, 1, 0}, 1},
};
constexpr int FIRING_COUNT = sizeof FIRING_VIEWS / sizeof FIRING_VIEWS[0];

void clearPage() { std::memset(videoPages[drawPage], 0, sizeof videoPages[drawPage]); }

void startObject() {
    objectBoxes[drawPage].count = 0;
    objectBoxes[drawPage].entry[0] = EMPTY_BOX;
}

// Draws one view of a model at `units` model units ahead into the page.
void drawView(int type, const view& v, int units, bool firing) {
    clearPage();
    startObject();
    netships.fireBits = firing ? 0x01FF : 0;
    const direction up = orthogonalUp(v.forward, v.up);
    vec3 f = toAxis(v.forward);
    vec3 u = toAxis(up);
    vec3 r;
    vecCross(&r, &f, &u);  // as the renderer forms the third axis
    vecShiftRight(&f, 10);
    vecShiftRight(&u, 10);
    vecShiftRight(&r, 10);
    objectViewDir = {0, 0, FIXED_ONE};
    const uint8_t shade = v.slot == 10 ? 223 : SLOT_COLOURS[v.slot];
    modelForType(type)(static_cast<int16_t>(v.slot), &f, &r, &u, shade, 0, 0,
                       static_cast<fixed>(units) << 20);  // 2^20 per model unit
}

// Whether what was drawn keeps clear of the view's edge: a model that runs
// past the edge is cut there and leaves ink on it.
bool keptInside() {
    for (int y = VIEW_Y; y < VIEW_Y + VIEW_H; ++y) {
        for (int x = VIEW_X; x < VIEW_X + VIEW_W; ++x) {
            const bool nearEdge = x < VIEW_X + FIT_MARGIN || x >= VIEW_X + VIEW_W - FIT_MARGIN ||
                                  y < VIEW_Y + FIT_MARGIN || y >= VIEW_Y + VIEW_H - FIT_MARGIN;
            if (nearEdge && videoPages[drawPage][y][x] != 0) return false;
        }
    }
    return true;
}

// The nearest whole distance, from `from` on, at which every one of the
// views fits; FARTHEST_UNITS when none does.
int fittingUnits(int type, const view* views, int count, bool firing, int from) {
    for (int units = from; units < FARTHEST_UNITS; ++units) {
        bool all = true;
        for (int v = 0; v < count && all; ++v) {
            drawView(type, views[v], units, firing);
            all = keptInside();
        }
        if (all) return units;
    }
    return FARTHEST_UNITS;
}

// The recorded box as a one-pixel frame, so that a reviewer sees it hug the
// object.
void frameBox(tools::sheet& s, int ox, int oy) {
    const objectbox b = objectBoxes[drawPage].entry[objectBoxes[drawPage].count];
    if (b.x0 > b.x1) return;
    auto put = [&](int x, int y) {
        const int sx = x - VIEW_X;
        const int sy = y - VIEW_Y;
        if (sx < 0 || sx >= VIEW_W || sy < 0 || sy >= VIEW_H) return;
        uint8_t& p = s.pixels[static_cast<std::size_t>(oy + sy) * s.width + ox + sx];
        if (p == 0) p = BOX_COLOUR;
    };
    for (int x = b.x0 - 1; x <= b.x1 + 1; ++x) {
        put(x, b.y0 - 1);
        put(x, b.y1 + 1);
    }
    for (int y = b.y0 - 1; y <= b.y1 + 1; ++y) {
        put(b.x0 - 1, y);
        put(b.x1 + 1, y);
    }
}

// The view on the page into cell `cell` of the sheet, captioned below.
void copyView(tools::sheet& s, int cell, const std::string& caption, uint8_t colour) {
    const int ox = GAP + (cell % SHEET_COLUMNS) * (VIEW_W + GAP);
    const int oy = TITLE_H + (cell / SHEET_COLUMNS) * (CELL_H + GAP);
    s.paste(videoPages[drawPage], VIEW_X, VIEW_Y, VIEW_W, VIEW_H, ox, oy, 1);
    frameBox(s, ox, oy);
    tools::drawText(s, ox + 2, oy + VIEW_H + 2, caption, colour, TEXT_SCALE);
}

tools::sheet newSheet(int cells, const std::string& title) {
    const int rows = (cells + SHEET_COLUMNS - 1) / SHEET_COLUMNS;
    const int columns = std::min(cells, SHEET_COLUMNS);
    tools::sheet s(GAP + columns * (VIEW_W + GAP), TITLE_H + rows * (CELL_H + GAP), FRAME_COLOUR);
    tools::drawText(s, GAP + 2, GAP, title, TEXT_COLOUR, 3);
    return s;
}

bool writeSheet(const std::string& path, const tools::sheet& s) {
    std::string error;
    uint8_t palette[768];
    widenPalette(displayPalette, palette);
    if (!host::writePalettedPng(path, s.pixels.data(), s.width, s.height, palette, &error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

std::string unitsText(int units) {
    return units >= FARTHEST_UNITS ? "beyond " + std::to_string(FARTHEST_UNITS) + " units"
                                   : std::to_string(units) + " units";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? std::string(argv[1]) + "/" : "";
    loadGamePalette();
    setClipRect(4, 4, 315, 159);
    drawPage = 0;
    const int given = argc > 2 ? std::atoi(argv[2]) : 0;
    if (argc > 2 && (given < 1 || given >= FARTHEST_UNITS)) {
        std::fprintf(stderr, "model_gallery: DISTANCE must be 1 to %d model units\n",
                     FARTHEST_UNITS - 1);
        return 2;
    }

    bool ok = true;
    for (int type = 1; type <= 7; ++type) {
        const int units =
            given > 0 ? given : fittingUnits(type, VIEWS, VIEW_COUNT, false, NEAREST_UNITS);
        tools::sheet s = newSheet(VIEW_COUNT + FIRING_COUNT,
                                  "Model " + std::to_string(type) + ": twelve views at " +
                                      unitsText(units) + " and four firing");
        for (int v = 0; v < VIEW_COUNT; ++v) {
            drawView(type, VIEWS[v], units, false);
            copyView(s, v, VIEWS[v].name, TEXT_COLOUR);
        }
        for (int v = 0; v < FIRING_COUNT; ++v) {
            const int far = fittingUnits(type, &FIRING_VIEWS[v], 1, true, units);
            drawView(type, FIRING_VIEWS[v], far, true);
            copyView(s, VIEW_COUNT + v,
                     "firing: " + std::string(FIRING_VIEWS[v].name) + " at " + unitsText(far),
                     FIRING_COLOUR);
        }
        ok = writeSheet(dir + "model" + std::to_string(type) + ".png", s) && ok;
    }

    // An exploding ship at three distances, through the world renderer.
    {
        const int cells = 3;
        tools::sheet s = newSheet(cells, "Explosion of a ship at three distances");
        const fixed distances[cells] = {0x1800000, 0x4000000, 0x10000000};  // 24, 64, 256 units
        starDensity = 0;
        netships.fireBits = 0;
        for (int c = 0; c < cells; ++c) {
            clearPage();
            ships[1].kind = KIND_DRONE;
            ships[1].radius = SHIP_RADIUS;
            ships[1].relPos = {0, 0, distances[c]};
            ships[1].dist = distances[c];
            nearList[0] = &ships[1];
            nearCount = 1;
            netships.killBits = 1u << 1;
            creditsOn = 1;  // no radar blip in the picture
            renderWorld();
            objectBoxes[drawPage].count = 0;  // show the box of the one object
            copyView(s, c, "at " + unitsText(distances[c] >> 20), TEXT_COLOUR);
        }
        ok = writeSheet(dir + "explosion.png", s) && ok;
    }
    return ok ? 0 : 1;
}
