// The view through the canopy: the background stars, then every object of
// the near list farthest first (painter's order, no depth buffer), with one
// radar blip per object. Everything drawn on a page is listed for that page,
// so that two frames later the eraser removes just that instead of clearing
// the whole view.
#include "render/renderer.h"

#include <algorithm>

#include "base/percussion_notes.h"
#include "devices/midi.h"
#include "render/models.h"
#include "render/planet_discs.h"
#include "render/star_cells.h"
#include "render/star_turn.h"
#include "render/view_switches.h"
#include "video/video.h"

namespace starwake {

const uint8_t SLOT_COLOURS[10] = {95, 159, 127, 191, 95, 127, 191, 95, 159, 127};

namespace {

constexpr uint8_t PLANET_TOP = 63;        // white
constexpr uint8_t DRONE_TOP = 223;        // yellow
constexpr uint8_t EXPLOSION_OUTER = 159;  // red
constexpr uint8_t EXPLOSION_INNER = 223;  // yellow
constexpr int16_t EXPLOSION_VELOCITY = 127;

// Nothing nearer than this is drawn (ships are 0x400000 in radius).
constexpr fixed NEAR_OBJECT_Z = 0x400000;
constexpr fixed EXPLOSION_RADIUS = 0x800000;
constexpr int DRONE_SLOT = 10;

// The radar disc: 143 times these fixed values are its centre, column 159.5
// and row 201.5; an angle of pi from the view axis reaches 35.75 pixels out.
constexpr fixed RADAR_CENTRE_X = 0x47627627;
constexpr fixed RADAR_CENTRE_Y = 0x5A2E8BA3;
constexpr fixed RADAR_SCALE = 143;

int page() { return drawPage & 1; }

fixed absFixed(fixed v) { return v < 0 ? wrapNeg(v) : v; }

// The radar position of an object: the angle from the view axis, looked up
// from its cosine cz / dist, laid off from the radar centre towards (cx, -cy).
void radarPosition(fixed cx, fixed cy, fixed cz, fixed dist, int16_t* column, int16_t* row) {
    const fixed h = fixSqrt(wrapAdd(fixSquare(cy), fixSquare(cx)));
    fixed offsetX = 0;
    fixed offsetY = 0;
    // An object on the view axis (h = 0) has no direction on the radar.
    // Ahead of the eye, or at it (dist = 0), its blip sits at the centre.
    // Behind it, its place is anywhere on the rim: it goes to the rim's
    // lowest point, where a pilot looks for what is at his back, and never
    // to the centre, which would read as dead ahead. Rounding can also make
    // |cz| exceed dist by a hair, so the table index is kept in range.
    if (h == 0 && cz < 0) {
        offsetY = wrapNeg(radarAngleTable[RADAR_ANGLE_ENTRIES - 1]);
    } else if (h > 0 && dist > 0) {
        int index = 512 - fixShiftRight(fixDiv(cz, dist), 21);
        index = std::clamp<int>(index, 0, RADAR_ANGLE_ENTRIES - 1);
        const fixed angle = radarAngleTable[index];
        offsetX = fixMul(fixDiv(cx, h), angle);
        offsetY = fixMul(fixDiv(cy, h), angle);
    }
    *column = static_cast<int16_t>(fixMul(wrapAdd(offsetX, RADAR_CENTRE_X), RADAR_SCALE));
    *row = static_cast<int16_t>(fixMul(wrapSub(RADAR_CENTRE_Y, offsetY), RADAR_SCALE));
}

// The current box covers a disc of radius rad, clamped to the viewport.
void setDiscBox(int column, int row, int rad) {
    objectbox& box = currentObjectBox();
    box.x0 = static_cast<int16_t>(std::clamp<int>(column - rad, VIEW_LEFT, VIEW_RIGHT));
    box.y0 = static_cast<int16_t>(std::clamp<int>(row - rad, VIEW_TOP, VIEW_BOTTOM));
    box.x1 = static_cast<int16_t>(std::clamp<int>(column + rad, VIEW_LEFT, VIEW_RIGHT));
    box.y1 = static_cast<int16_t>(std::clamp<int>(row + rad, VIEW_TOP, VIEW_BOTTOM));
}

// A planet: what shows of its disc, and a box around the whole disc, exactly
// as if every disc had been drawn, so that the eraser does the same.
void drawPlanet(int i, const objecthead* rec, uint8_t shade) {
    shade = static_cast<uint8_t>(shade - (rec->dist >> 25));
    paintPlanet(i, shade);
    const planetdisc& disc = planetDisc(i);
    setDiscBox(disc.column, disc.row, static_cast<int16_t>(disc.rad));
}

// A ship destroyed in this frame: a red ball with a yellow core, sized by
// its distance, and a crash on the percussion channel.
void drawExplosion(const objecthead* rec) {
    const int column = projectX(rec->relPos.x, rec->relPos.z);
    const int row = projectY(rec->relPos.y, rec->relPos.z);
    const int rad = fixMul(fixDiv(EXPLOSION_RADIUS, rec->dist), 156);
    fillCircle(column, row, rad, EXPLOSION_OUTER);
    fillCircle(column, row, rad >> 1, EXPLOSION_INNER);
    playNote(NOTE_BLAST, EXPLOSION_VELOCITY);
    setDiscBox(column, row, rad);
}

void drawShip(const objecthead* rec, int slot, uint8_t shade) {
    const shipstruct& ship = ships[slot];
    shade = static_cast<uint8_t>(shade - (rec->dist >> 26));

    // The ship's axes in camera space, scaled so that one model unit is 2^20.
    vec3 f = ship.forward;
    vec3 u = ship.up;
    vec3 r;
    vecRotate(&f, &shipBasis);
    vecRotate(&u, &shipBasis);
    vecCross(&r, &f, &u);
    vecShiftRight(&f, 10);
    vecShiftRight(&u, 10);
    vecShiftRight(&r, 10);

    objectViewDir = rec->relPos;
    vecNormalize(&objectViewDir);

    int type;
    int16_t modelSlot;
    if (rec->kind == KIND_DRONE) {
        type = slot % 7 + 1;
        modelSlot = DRONE_SLOT;
    } else {
        type = configInfo.shipTypes[slot + 1];
        modelSlot = static_cast<int16_t>(slot);
    }
    modelForType(type)(modelSlot, &f, &r, &u, shade, rec->relPos.x, rec->relPos.y, rec->relPos.z);
}

}  // namespace

// Drawn only beyond the near distance and when the square of half-side r
// around the centre reaches into the view.
bool objectInView(const objecthead* rec) {
    const fixed cx = rec->relPos.x;
    const fixed cy = rec->relPos.y;
    const fixed cz = rec->relPos.z;
    const fixed r = rec->radius;
    const fixed halfZ = cz >> 1;
    return cz > NEAR_OBJECT_Z && wrapSub(cx, r) < cz && wrapSub(cy, r) < halfZ &&
           wrapAdd(cx, r) > wrapNeg(cz) && wrapAdd(cy, r) > wrapNeg(halfZ);
}

objectbox& currentObjectBox() {
    objectboxlist& boxes = objectBoxes[page()];
    return boxes.entry[boxes.count];
}

void drawStarField() {
    const vec3& f = shipBasis.row[2];
    const fixed ax = absFixed(f.x);
    const fixed ay = absFixed(f.y);
    const fixed az = absFixed(f.z);

    // Only the half of the sky around the dominant axis of the view can be
    // seen; ties go to y over x and to z over both.
    unsigned mask;
    if (ax > ay && ax > az)
        mask = f.x > 0 ? 0xAA : 0x55;
    else if (ay >= ax && ay > az)
        mask = f.y > 0 ? 0xCC : 0x33;
    else
        mask = f.z > 0 ? 0xF0 : 0x0F;

    starplotlist& plots = starPlots[page()];
    plots.count = 0;
    const int perBlock = std::clamp<int>(starDensity, 0, STARS_PER_OCTANT);
    const starview view = starViewOf(shipBasis);
    for (int k = 7; k >= 0; --k) {
        if (((mask >> k) & 1) == 0) continue;
        // Directions only: the stars are infinitely far and never move.
        // Only the stars of the sky cells that reach into the view are
        // turned; those that show are plotted in their order in the block.
        starrun runs[STAR_RUN_ROOM];
        const int runCount = starRunsInView(view, k, perBlock, runs);
        shownstars shown;
        turnStars(shipBasis, starsInCellOrder(k), runs, runCount, &shown);
        const uint8_t* colour = &starColours[STARS_PER_OCTANT * k];
        for (int w = 0; w < STAR_BLOCK_WORDS; ++w) {
            for (uint64_t bits = shown.bits[w]; bits != 0; bits &= bits - 1) {
                const int n = w * 64 + __builtin_ctzll(bits);
                plots.entry[plots.count] = {shown.column[n], shown.row[n]};
                plots.count++;
                putPixel(shown.column[n], shown.row[n], colour[n]);
            }
        }
    }
}

void renderWorld() {
    drawStarField();

    objectboxlist& boxes = objectBoxes[page()];
    radarbliplist& blips = radarBlips[page()];
    preparePlanets();
    boxes.count = 0;
    boxes.entry[0] = EMPTY_BOX;
    blips.count = nearCount;

    for (int i = 0; i < nearCount; ++i) {
        const objecthead* rec = nearList[i];
        const fixed cx = rec->relPos.x;
        const fixed cy = rec->relPos.y;
        const fixed cz = rec->relPos.z;
        const fixed dist = rec->dist;

        radarblip& blip = blips.entry[i];
        radarPosition(cx, cy, cz, dist, &blip.column, &blip.row);

        const int slot = rec->kind == KIND_PLANET ? -1 : shipSlotOf(rec);
        if (rec->kind != KIND_PLANET && slot < 0) {  // not a record of ours
            blip.savedColour = 0;
            continue;
        }

        uint8_t shade;
        if (rec->kind == KIND_PLANET)
            shade = static_cast<uint8_t>(PLANET_TOP - (dist >> 23));
        else if (rec->kind == KIND_DRONE)
            shade = static_cast<uint8_t>(DRONE_TOP - (dist >> 24));
        else
            shade = SLOT_COLOURS[slot];

        // The blip, unless the credits roll over the panel. With F2 on, a
        // pilot's blip keeps the undarkened colour of the slot.
        if (creditsOn == 0) {
            if (rec->kind == KIND_PLANET && displaySwitchF3 == 0) {
                blip.savedColour = 0;
            } else if (rec->kind == KIND_HUMAN) {
                if (displaySwitchF2 != 0) {
                    blip.savedColour = exchangePixel(blip.column, blip.row, shade);
                    shade = static_cast<uint8_t>(shade - (dist >> 24));
                } else {
                    shade = static_cast<uint8_t>(shade - (dist >> 24));
                    blip.savedColour = exchangePixel(blip.column, blip.row, shade);
                }
            } else {
                blip.savedColour = exchangePixel(blip.column, blip.row, shade);
            }
        }

        if (rec->kind == KIND_PLANET) {
            if (!planetShown(i)) continue;
            drawPlanet(i, rec, shade);
        } else if (!objectInView(rec)) {
            continue;
        } else if (slot < 16 && ((netships.killBits >> slot) & 1) != 0)
            drawExplosion(rec);
        else
            drawShip(rec, slot, shade);

        boxes.count++;
        boxes.entry[boxes.count] = EMPTY_BOX;
    }
}

}  // namespace starwake
