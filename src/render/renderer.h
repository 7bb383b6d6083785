// The world renderer: stars, planets, ships and explosions in painter's
// order, radar blips, and the per-page lists of what was drawn so that the
// eraser removes exactly that two frames later.
#pragma once
#include <cstdint>

#include "base/fixed.h"
#include "sim/universe.h"
#include "sim/world.h"

namespace starwake {

// The 3D view on the screen, inclusive bounds; object boxes are clamped
// into it.
constexpr int VIEW_LEFT = 4;
constexpr int VIEW_RIGHT = 315;
constexpr int VIEW_TOP = 4;
constexpr int VIEW_BOTTOM = 159;

extern const uint8_t SLOT_COLOURS[10];

struct starplot {
    int16_t column, row;
};
struct objectbox {
    int16_t x0, y0, x1, y1;
};
struct radarblip {
    int16_t column, row;
    uint8_t savedColour;  // 0: no blip was drawn for this entry
};

constexpr objectbox EMPTY_BOX = {32767, 32767, -32767, -32767};
constexpr int OBJECT_BOX_CAPACITY = NEAR_CAPACITY + 1;  // 137

struct starplotlist {
    int16_t count;
    starplot entry[STAR_COUNT];
};
struct objectboxlist {
    int16_t count;
    objectbox entry[OBJECT_BOX_CAPACITY];
};
struct radarbliplist {
    int16_t count;
    radarblip entry[OBJECT_BOX_CAPACITY];
};

extern starplotlist starPlots[2];
extern objectboxlist objectBoxes[2];
extern radarbliplist radarBlips[2];

// Unit vector from the eye to the centre of the ship being drawn: the light
// direction of the face shading.
extern vec3 objectViewDir;

constexpr int RADAR_ANGLE_ENTRIES = 1025;
extern const fixed radarAngleTable[RADAR_ANGLE_ENTRIES];

// Whether an object of the near list is drawn at all: beyond the near
// distance, with the square of half-side radius around its centre reaching
// into the view.
bool objectInView(const objecthead* rec);

// The box of the object being drawn (entry `count` of this page's list).
objectbox& currentObjectBox();

void drawStarField();
void renderWorld();

}  // namespace starwake
