// SPDX-License-Identifier: GPL-2.0-or-later
// The cockpit panel around the view and its instruments.
#pragma once
#include <cstdint>

namespace starwake {

// The version the panel shows and the options print.
constexpr const char* GAME_VERSION = "1.3 ";

extern const uint8_t NAME_COLOURS[11];  // by player number 1..10; entry 0 unused

// What the instruments last drew on one video page, so that each frame only
// repaints what changed there. -1 means nothing drawn yet.
struct hudmemory {
    int16_t heat;
    int16_t overheated;
    int16_t shieldHeight;
    int16_t lamp[3];
    int16_t viewDirection;
    int16_t speedRow;   // top row of the speed bar
    int16_t cruiseRow;  // row of the cruise marks
};
constexpr hudmemory HUD_MEMORY_START = {-1, 0, -1, {-1, -1, -1}, -1, -1, -1};
extern hudmemory hudMemory[2];  // by drawPage

// The two rings and eight spokes of the radar, one octant of offsets.
constexpr int RADAR_DOT_COUNT = 49;
struct radardot {
    int8_t a, b;
};
extern const radardot RADAR_DOTS[RADAR_DOT_COUNT];

void drawCockpit();
void drawRadarPanel();
void erasePage();
// The instruments of this frame; the scores only in a networked game.
void drawHud(bool networked);
// The four corner marks of the gunsight around the screen centre (drawn in
// colour 0 to erase them).
void drawGunsight(uint8_t colour);

}  // namespace starwake
