// SPDX-License-Identifier: GPL-2.0-or-later
// The cockpit: the bevelled panel drawn once on both pages, the radar
// section, the eraser that takes last time's drawing off the page about to
// be drawn, and the instruments updated every frame.
#include "screens/cockpit.h"

#include <cstdio>

#include "devices/keyboard.h"
#include "render/renderer.h"
#include "render/view_switches.h"
#include "screens/palette.h"
#include "sim/frame_view.h"
#include "sim/lasers.h"
#include "sim/world.h"
#include "video/video.h"

namespace starwake {

// Each name is drawn 8 below the main colour of that pilot's ship.
const uint8_t NAME_COLOURS[11] = {0, 87, 151, 119, 183, 87, 119, 183, 87, 151, 119};

// One eighth of the radar's markings; drawRadarPanel mirrors each pair into
// all eight octants around the centre (159.5, 201.5).
const radardot RADAR_DOTS[RADAR_DOT_COUNT] = {
    // the outer ring near the diagonals
    {32, 13},
    {31, 13},
    {30, 12},
    {29, 12},
    {28, 11},
    {27, 11},
    {26, 10},
    {25, 10},
    {24, 10},
    {23, 9},
    {22, 9},
    {21, 8},
    {20, 8},
    {19, 8},
    {18, 7},
    {17, 7},
    // the inner ring, radius about 18
    {18, 0},
    {18, 1},
    {18, 2},
    {18, 3},
    {17, 4},
    {17, 5},
    {17, 6},
    {16, 7},
    {16, 8},
    {15, 9},
    {15, 10},
    {14, 11},
    {13, 12},
    // the outer ring, radius about 35, stopping short of the axes
    {35, 6},
    {35, 7},
    {35, 8},
    {35, 9},
    {34, 10},
    {34, 11},
    {34, 12},
    {33, 13},
    {33, 14},
    {33, 15},
    {32, 16},
    {32, 17},
    {31, 18},
    {30, 19},
    {30, 20},
    {29, 21},
    {28, 22},
    {27, 23},
    {27, 24},
    {26, 25},
};

namespace {

// Panel colours.
constexpr uint8_t BEVEL_SHADOW = 224;
constexpr uint8_t BEVEL_LIGHT = 225;
constexpr uint8_t PANEL = 226;
constexpr uint8_t GUNSIGHT_IDLE = 229;
constexpr uint8_t SPEED_BAR = 231;
constexpr uint8_t CRUISE_MARK = 232;
constexpr uint8_t HEAT_BAR = 234;
constexpr uint8_t HIT_FLASH = 235;
constexpr uint8_t SHIELD_BAR = 237;
constexpr uint8_t RADAR_BACK = 241;
constexpr uint8_t TITLE_TEXT = 47;  // also scores and clock
constexpr uint8_t VIEW_TEXT = 63;
constexpr uint8_t GUNSIGHT_ON_SHIP = 159;
constexpr uint8_t OVERHEAT_BAR = 159;

// Fast enough that nothing faster is worth showing: the speed column is
// 72 rows of 2^19 units each.
constexpr int32_t SPEED_GAUGE_MAX = 0x23FFFFF;

// A block of five solid character cells, printed in black to wipe a number.
constexpr char BLANK_FIVE[] = "\x7f\x7f\x7f\x7f\x7f";

constexpr const char* VIEW_LABELS[6] = {" FWD", "BACK", "LEFT", "RIGHT", " UP", "DOWN"};

// A box lit from the top left: shadow along the top and left, light along
// the bottom and right.
void bevelBox(int x0, int y0, int x1, int y1, uint8_t top, uint8_t bottom) {
    horizontalLine(x0, x1, y0, top);
    verticalLine(x0, y0 + 1, y1, top);
    horizontalLine(x0 + 1, x1, y1, bottom);
    verticalLine(x1, y0 + 1, y1 - 1, bottom);
}

void bevelled(int x0, int y0, int x1, int y1) {
    bevelBox(x0, y0, x1, y1, BEVEL_SHADOW, BEVEL_LIGHT);
}
void inverted(int x0, int y0, int x1, int y1) {
    bevelBox(x0, y0, x1, y1, BEVEL_LIGHT, BEVEL_SHADOW);
}

// Whether two boxes share a 4-pixel group of some row (fillRect fills whole
// groups).
bool boxesMeet(const objectbox& a, const objectbox& b) {
    return a.y0 <= b.y1 && b.y0 <= a.y1 && (a.x0 >> 2) <= (b.x1 >> 2) && (b.x0 >> 2) <= (a.x1 >> 2);
}

// Every box of the page filled with 0. A ship whose faces were all turned
// away or cut off drew nothing and left its box empty: there is nothing to
// erase. In a crowded view the boxes overlap a great deal; all take colour
// 0, so their union is filled instead, each pixel once. A few boxes apart
// from each other are filled one by one, which costs less.
void eraseBoxes(const objectboxlist& boxes) {
    constexpr int FEW = 8;
    const auto empty = [](const objectbox& b) { return b.x0 > b.x1 || b.y0 > b.y1; };
    bool apart = boxes.count <= FEW;
    for (int i = 0; i < boxes.count && apart; ++i) {
        for (int j = i + 1; j < boxes.count && apart; ++j) {
            const objectbox& a = boxes.entry[i];
            const objectbox& b = boxes.entry[j];
            apart = empty(a) || empty(b) || !boxesMeet(a, b);
        }
    }
    if (apart) {
        for (int i = boxes.count - 1; i >= 0; --i) {
            const objectbox& box = boxes.entry[i];
            if (!empty(box)) fillRect(box.x0, box.y0, box.x1, box.y1, 0);
        }
        return;
    }
    // A box inside one of the largest boxes already in the union adds
    // nothing to it (the box of a planet hidden behind a nearer one, say).
    constexpr int LARGEST = 8;
    const objectbox* largest[LARGEST];
    int largestCount = 0;
    const auto area = [](const objectbox* b) {
        return int32_t{b->x1 - b->x0 + 1} * int32_t{b->y1 - b->y0 + 1};
    };
    beginRectUnion();
    for (int i = boxes.count - 1; i >= 0; --i) {
        const objectbox& box = boxes.entry[i];
        if (empty(box)) continue;
        bool inside = false;
        for (int k = 0; k < largestCount && !inside; ++k) {
            const objectbox& o = *largest[k];
            inside = o.y0 <= box.y0 && box.y1 <= o.y1 && (o.x0 >> 2) <= (box.x0 >> 2) &&
                     (box.x1 >> 2) <= (o.x1 >> 2);
        }
        if (inside) continue;
        addToRectUnion(box.x0, box.y0, box.x1, box.y1);
        int k = largestCount < LARGEST ? largestCount++ : LARGEST;
        for (; k > 0 && area(largest[k - 1]) < area(&box); --k) {
            if (k < LARGEST) largest[k] = largest[k - 1];
        }
        if (k < LARGEST) largest[k] = &box;
    }
    fillRectUnion(0);
}

void drawPanelPage() {
    fillRect(0, 0, 319, 239, PANEL);

    // Double frame around the view, then the view itself cleared.
    horizontalLine(0, 319, 0, BEVEL_LIGHT);
    verticalLine(0, 1, 163, BEVEL_LIGHT);
    horizontalLine(1, 319, 163, BEVEL_SHADOW);
    verticalLine(319, 1, 162, BEVEL_SHADOW);
    horizontalLine(3, 316, 3, BEVEL_SHADOW);
    verticalLine(3, 4, 160, BEVEL_SHADOW);
    horizontalLine(4, 316, 160, BEVEL_LIGHT);
    verticalLine(316, 4, 159, BEVEL_LIGHT);
    fillRect(4, 4, 315, 159, 0);

    // Title box.
    bevelled(235, 167, 295, 184);
    fillRectExact(236, 168, 294, 183, PANEL_BLUE);
    drawText(59, 170, "   STARWAKE", TITLE_TEXT);
    drawText(59, 177, "    V", TITLE_TEXT);
    drawText(66, 177, GAME_VERSION, TITLE_TEXT);

    // Names of the pilots, each in the colour of that pilot's ship.
    bevelled(3, 165, 85, 238);
    fillRectExact(4, 166, 84, 237, 0);
    for (int p = 1; p <= numPlayers; ++p) {
        drawText(2, 167 + 7 * p, playerNames[p], NAME_COLOURS[p]);
    }

    if (configInfo.gameType == 4) {  // timed game: the clock box
        bevelled(88, 181, 112, 189);
        fillRectExact(89, 182, 111, 188, 0);
        drawText(23, 191, "TIME", 0);
    }

    bevelled(88, 165, 112, 173);
    fillRectExact(89, 166, 111, 172, 0);
    drawText(23, 175, "VIEW", 0);

    drawRadarPanel();

    // The pilot's own colour, two pixels wide, inside the outer view frame.
    const uint8_t c = static_cast<uint8_t>(NAME_COLOURS[playerNumber] - 8);
    horizontalLine(1, 318, 1, c);
    verticalLine(1, 2, 162, c);
    horizontalLine(2, 318, 162, c);
    verticalLine(318, 2, 161, c);
    horizontalLine(2, 317, 2, c);
    verticalLine(2, 3, 161, c);
    horizontalLine(3, 317, 161, c);
    verticalLine(317, 3, 160, c);

    // Gauges: speed, laser heat, shields.
    bevelled(115, 165, 120, 238);
    bevelled(199, 165, 204, 238);
    bevelled(207, 165, 212, 238);
    fillRect(200, 166, 203, 237, GAUGE_BACK);

    // Lamps for F1, F2, F3, set into the panel.
    for (int y = 165; y <= 181; y += 8) inverted(215, y, 220, y + 5);

    flipPage();
}

// The heat column, x 200..203: the bar covers rows 237 - h .. 237 and is
// red while the laser is blocked. Only the rows that changed are painted.
void drawHeatGauge(hudmemory& m) {
    const int h = laserHeat;
    const int o = laserOverheated;
    const int p = m.heat;
    const int q = m.overheated;
    if (h > p) {
        if (o) {
            fillRect(200, 237 - h, 203, 237, OVERHEAT_BAR);
        } else if (q) {
            fillRect(200, 237 - h, 203, 237, HEAT_BAR);
        } else {
            fillRect(200, 237 - h, 203, 237 - p, HEAT_BAR);
        }
    } else if (h < p) {
        if (q && !o) {
            // Back from overheating: the whole bar turns to its cool colour.
            fillRect(200, 236 - h, 203, 237, HEAT_BAR);
            fillRect(200, 166, 203, 236 - h, GAUGE_BACK);
        } else {
            fillRect(200, 236 - p, 203, 236 - h, GAUGE_BACK);
        }
    }
    m.heat = static_cast<int16_t>(h);
    m.overheated = static_cast<int16_t>(o);
}

void drawShieldGauge(hudmemory& m) {
    const int shields = ships[playerNumber - 1].shields;
    const int full = configInfo.humanShield;
    // Sixteen-bit arithmetic: with very many shields the product wraps.
    const auto product = static_cast<int16_t>(static_cast<uint16_t>(shields) * 71u);
    const int16_t s = full == 0 ? int16_t{0} : static_cast<int16_t>(product / full);
    if (s == m.shieldHeight) return;
    fillRect(208, 166, 211, 237, GAUGE_BACK);
    fillRect(208, 237 - s, 211, 237, SHIELD_BAR);
    m.shieldHeight = s;
}

void drawLamp(hudmemory& m, int lamp, int16_t state, uint8_t on, uint8_t off) {
    if (state == m.lamp[lamp]) return;
    const int y = 166 + 8 * lamp;
    fillRect(216, y, 219, y + 3, state ? on : off);
    m.lamp[lamp] = state;
}

// The speed column, x 116..119: the bar up to the speed and the cruise marks
// at its edges, painted again only when one of them moved on this page.
void drawSpeedGauge(hudmemory& m) {
    if (shipSpeed > SPEED_GAUGE_MAX) shipSpeed = SPEED_GAUGE_MAX;
    const int speedRow = 237 - (shipSpeed >> 19);
    const int cruiseRow = 237 - (cruiseSpeed >> 19);
    if (speedRow == m.speedRow && cruiseRow == m.cruiseRow) return;
    fillRect(116, 166, 119, 237, GAUGE_BACK);
    fillRect(116, speedRow, 119, 237, SPEED_BAR);
    putPixel(116, cruiseRow, CRUISE_MARK);
    putPixel(119, cruiseRow, CRUISE_MARK);
    m.speedRow = static_cast<int16_t>(speedRow);
    m.cruiseRow = static_cast<int16_t>(cruiseRow);
}

void drawViewLabel(hudmemory& m) {
    if (viewDirection == m.viewDirection) return;
    fillRectExact(89, 166, 111, 172, 0);
    drawText(23, 167, VIEW_LABELS[viewDirection], VIEW_TEXT);
    m.viewDirection = viewDirection;
}

// Every pilot's score beside the name, in a networked game.
void drawScores() {
    char text[16];
    for (int i = 0; i < numPlayers; ++i) {
        const int y = 174 + 7 * i;
        drawText(15, y, BLANK_FIVE, 0);
        std::snprintf(text, sizeof text, "%6d", netships.ship[i].score);
        drawText(14, y, text, TITLE_TEXT);
    }
}

// The time left in a timed game, counting down from the limit in minutes.
void drawClock() {
    drawText(23, 183, BLANK_FIVE, 0);
    const int32_t t = tickCount();
    const int32_t limit = configInfo.gameLimit;
    const int32_t minutes = limit - wrapAdd(t, 1074) / 1092;
    // Whole seconds of play at 18.2 ticks a second, counted exactly.
    const int32_t elapsed = static_cast<int32_t>(static_cast<int64_t>(t) * 10 / 182);
    const int16_t left = static_cast<int16_t>(60 * limit - elapsed);
    const int seconds = left % 60;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(minutes), seconds);
    drawText(23, 183, text, TITLE_TEXT);
}

}  // namespace

// The gunsight: four corner marks around the screen centre.
void drawGunsight(uint8_t colour) {
    verticalLine(155, 77, 78, colour);
    putPixel(156, 77, colour);
    putPixel(163, 77, colour);
    verticalLine(164, 77, 78, colour);
    verticalLine(164, 85, 86, colour);
    putPixel(163, 86, colour);
    putPixel(156, 86, colour);
    verticalLine(155, 85, 86, colour);
}

void drawCockpit() {
    clearFadeSlots();
    drawPanelPage();
    drawPanelPage();
}

void drawRadarPanel() {
    setClipRect(0, 0, 319, 239);
    fillRect(124, 166, 195, 237, RADAR_BACK);
    // Four discs a pixel or so apart make one disc around (159.5, 201.5).
    fillCircle(158, 200, 34, PANEL_BLUE);
    fillCircle(161, 200, 34, PANEL_BLUE);
    fillCircle(158, 203, 34, PANEL_BLUE);
    fillCircle(161, 203, 34, PANEL_BLUE);
    bevelled(123, 165, 196, 238);
    for (const radardot& dot : RADAR_DOTS) {
        const int a = dot.a;
        const int b = dot.b;
        putPixel(160 + a, 202 + b, PANEL_GREEN);
        putPixel(160 + b, 202 + a, PANEL_GREEN);
        putPixel(159 - b, 202 + a, PANEL_GREEN);
        putPixel(159 - a, 202 + b, PANEL_GREEN);
        putPixel(159 - a, 201 - b, PANEL_GREEN);
        putPixel(159 - b, 201 - a, PANEL_GREEN);
        putPixel(160 + b, 201 - a, PANEL_GREEN);
        putPixel(160 + a, 201 - b, PANEL_GREEN);
    }
    setClipRect(4, 4, 315, 159);
}

void erasePage() {
    const int page = drawPage;
    uint8_t(*const pixels)[SCREEN_WIDTH] = videoPages[page];
    const auto onPage = [](int x, int y) {
        return static_cast<unsigned>(x) < SCREEN_WIDTH && static_cast<unsigned>(y) < SCREEN_HEIGHT;
    };
    if (clearViewRequest[page]) {
        // The pilot was hit: the whole view flashes instead of being erased.
        fillRect(4, 4, 315, 159, HIT_FLASH);
    } else {
        // Straight to the page: through putPixel every pixel written could,
        // as far as the compiler knows, change the page number or the list.
        const starplotlist& stars = starPlots[page];
        for (int i = stars.count - 1; i >= 0; --i) {
            const starplot plot = stars.entry[i];
            if (onPage(plot.column, plot.row)) pixels[plot.row][plot.column] = 0;
        }
        eraseBoxes(objectBoxes[page]);
    }
    const radarbliplist& blips = radarBlips[page];
    for (int i = blips.count - 1; i >= 0; --i) {
        const radarblip blip = blips.entry[i];
        if (blip.savedColour != 0 && onPage(blip.column, blip.row))
            pixels[blip.row][blip.column] = blip.savedColour;
    }
    // The laser fires only on page 1, so only that page carries its flash.
    if (laserFlashDrawn && page == 1) {
        drawGunFlash(0);
        laserFlashDrawn = 0;
        if (hitMarkerShown) {
            fillRect(158, 80, 161, 83, 0);
            hitMarkerShown = 0;
        }
    }
}

void drawHud(bool networked) {
    hudmemory& m = hudMemory[drawPage];

    if (viewDirection == 0) {
        const int target = laserTarget();
        const int16_t kind = target >= 0 ? nearList[target]->kind : int16_t{0};
        const bool onShip = kind == KIND_DRONE || kind == KIND_HUMAN;
        drawGunsight(onShip ? GUNSIGHT_ON_SHIP : GUNSIGHT_IDLE);
    }
    drawHeatGauge(m);
    drawShieldGauge(m);
    drawLamp(m, 0, asteroidShading, 159, 143);
    drawLamp(m, 1, displaySwitchF2, 95, 79);
    drawLamp(m, 2, displaySwitchF3, 223, 207);
    drawSpeedGauge(m);
    drawViewLabel(m);
    if (networked) drawScores();
    if (configInfo.gameType == 4) drawClock();
}

}  // namespace starwake
