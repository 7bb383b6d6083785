// Turning the candidate stars of one octant block into the view: each is
// turned by the ship's basis, tested against the four sides of the view and,
// when inside, projected to its pixel. The stars that show come out in the
// order they went in. Two ways give the very same figures: four stars at a
// time with the processor's wide integer instructions where it has them,
// and one at a time otherwise.
#pragma once
#include <cstdint>

#include "render/fixed.h"
#include "sim/universe.h"

namespace starwake {

// Room for a whole block and the padding of the last group of four.
constexpr int STAR_BATCH_ROOM = STARS_PER_OCTANT + 4;

// The candidates of one block, their directions by component.
struct starbatch {
    int count;
    int32_t x[STAR_BATCH_ROOM];
    int32_t y[STAR_BATCH_ROOM];
    int32_t z[STAR_BATCH_ROOM];
    uint16_t number[STAR_BATCH_ROOM];  // the star's index in its block
};

// The candidates that show: where, and which star.
struct shownstars {
    int count;
    int16_t column[STAR_BATCH_ROOM];
    int16_t row[STAR_BATCH_ROOM];
    uint16_t number[STAR_BATCH_ROOM];
};

// Which way turnStars goes: the widest the processor has, or one star at a
// time (the tests compare both).
enum class starturnway : uint8_t { widest, single };
extern starturnway starTurnWay;

void turnStars(const mat3& basis, starbatch* batch, shownstars* shown);

}  // namespace starwake
