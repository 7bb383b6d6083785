// Contact sheets of the ship models for review by eye: each of the seven
// models from the six axis directions and from six oblique ones, and an
// exploding ship at three distances. Each view is the 312 x 156 window of
// the game's own view, drawn with the game's own pipeline and palette.
//
//   model_gallery [DIRECTORY [DISTANCE]]
//
// writes model1.png .. model7.png and explosion.png; DISTANCE is how many
// model units ahead the ships stand (12 if not given).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/game.h"
#include "host/screenshot.h"
#include "render/models.h"
#include "render/renderer.h"
#include "screens/palette.h"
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
constexpr uint8_t FRAME_COLOUR = 8;   // a dim grey between the views
constexpr uint8_t BOX_COLOUR = 236;   // the recorded box, drawn as a frame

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
    {"behind, above, right", {0.4, -0.4, 1}, {0, 1, 0.4}, 1},
    {"front, above, left", {-0.6, -0.5, -1}, {0, 1, -0.5}, 1},
    {"banked, nose right", {1, 0.2, 0.5}, {-0.3, 1, 0}, 1},
    {"rolled, from below", {-0.5, 0.3, 1}, {1, 0, 0.6}, 1},
    {"drone, behind above", {0.3, -0.5, 1}, {0, 1, 0.5}, 10},
    {"drone, front below", {0.5, 0.4, -1}, {0, 1, 0.4}, 10},
};
constexpr int VIEW_COUNT = sizeof VIEWS / sizeof VIEWS[0];

void clearPage() {
    std::memset(videoPages[drawPage], 0, sizeof videoPages[drawPage]);
}

void startObject() {
    objectBoxes[drawPage].count = 0;
    objectBoxes[drawPage].entry[0] = EMPTY_BOX;
}

// The recorded box as a one-pixel frame, so that a reviewer sees it hug the
// object.
void frameBox(std::vector<uint8_t>& sheet, int sheetW, int ox, int oy) {
    const objectbox b = objectBoxes[drawPage].entry[objectBoxes[drawPage].count];
    if (b.x0 > b.x1) return;
    auto put = [&](int x, int y) {
        const int sx = x - VIEW_X;
        const int sy = y - VIEW_Y;
        if (sx < 0 || sx >= VIEW_W || sy < 0 || sy >= VIEW_H) return;
        uint8_t& p = sheet[(oy + sy) * sheetW + ox + sx];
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

void copyView(std::vector<uint8_t>& sheet, int sheetW, int cell) {
    const int ox = GAP + (cell % SHEET_COLUMNS) * (VIEW_W + GAP);
    const int oy = GAP + (cell / SHEET_COLUMNS) * (VIEW_H + GAP);
    for (int y = 0; y < VIEW_H; ++y)
        std::memcpy(&sheet[(oy + y) * sheetW + ox], &videoPages[drawPage][VIEW_Y + y][VIEW_X],
                    VIEW_W);
    frameBox(sheet, sheetW, ox, oy);
}

bool writeSheet(const std::string& path, const std::vector<uint8_t>& sheet, int w, int h) {
    std::string error;
    if (!host::writePalettedPng(path, sheet.data(), w, h, displayPalette, &error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? std::string(argv[1]) + "/" : "";
    loadGamePalette();
    setClipRect(4, 4, 315, 159);
    drawPage = 0;
    netships.fireBits = 0x01FF;  // every pilot fired: beams show

    const int rows = (VIEW_COUNT + SHEET_COLUMNS - 1) / SHEET_COLUMNS;
    const int sheetW = GAP + SHEET_COLUMNS * (VIEW_W + GAP);
    const int sheetH = GAP + rows * (VIEW_H + GAP);
    const int units = argc > 2 ? std::atoi(argv[2]) : 12;
    const fixed cz = (units > 0 && units < 512 ? units : 12) << 20;  // 2^20 per model unit

    bool ok = true;
    for (int type = 1; type <= 7; ++type) {
        std::vector<uint8_t> sheet(static_cast<size_t>(sheetW) * sheetH, FRAME_COLOUR);
        for (int v = 0; v < VIEW_COUNT; ++v) {
            clearPage();
            startObject();
            const direction up = orthogonalUp(VIEWS[v].forward, VIEWS[v].up);
            vec3 f = toAxis(VIEWS[v].forward);
            vec3 u = toAxis(up);
            vec3 r;
            vecCross(&r, &f, &u);  // as the renderer forms the third axis
            vecShiftRight(&f, 10);
            vecShiftRight(&u, 10);
            vecShiftRight(&r, 10);
            objectViewDir = {0, 0, FIXED_ONE};
            const int slot = VIEWS[v].slot;
            const uint8_t shade = slot == 10 ? 223 : SLOT_COLOURS[slot];
            modelForType(type)(static_cast<int16_t>(slot), &f, &r, &u, shade, 0, 0, cz);
            copyView(sheet, sheetW, v);
        }
        ok = writeSheet(dir + "model" + std::to_string(type) + ".png", sheet, sheetW, sheetH) && ok;
    }

    // An exploding ship at three distances, through the world renderer.
    {
        const int cells = 3;
        const int w = GAP + cells * (VIEW_W + GAP);
        const int h = GAP + VIEW_H + GAP;
        std::vector<uint8_t> sheet(static_cast<size_t>(w) * h, FRAME_COLOUR);
        const fixed distances[cells] = {0x1000000, 0x4000000, 0x10000000};
        starDensity = 0;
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
            const int ox = GAP + c * (VIEW_W + GAP);
            for (int y = 0; y < VIEW_H; ++y)
                std::memcpy(&sheet[(GAP + y) * w + ox],
                            &videoPages[drawPage][VIEW_Y + y][VIEW_X], VIEW_W);
            frameBox(sheet, w, ox, GAP);
        }
        ok = writeSheet(dir + "explosion.png", sheet, w, h) && ok;
    }
    return ok ? 0 : 1;
}
