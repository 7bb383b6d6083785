// Turning the stars of one octant block that may be in view: each is
// turned by the ship's basis, tested against the four sides of the view and,
// when inside, projected to its pixel. The stars that show come out in the
// order of their numbers. Two ways give the very same figures: four stars at a
// time with the processor's wide integer instructions where it has them,
// and one at a time otherwise.
#pragma once
#include <cstdint>

#include "base/fixed.h"
#include "render/star_cells.h"
#include "sim/universe.h"

namespace starwake {

// The stars of a block that show, by their number in the block: a bit each,
// and where each one lands.
struct shownstars {
    uint64_t bits[STAR_BLOCK_WORDS];
    // One more place, where the turn writes what it throws away.
    int16_t column[STARS_PER_OCTANT + 1];
    int16_t row[STARS_PER_OCTANT + 1];
};

// Which way turnStars goes: the widest the processor has, or one star at a
// time (the tests compare both).
enum class starturnway : uint8_t { widest, single };
extern starturnway starTurnWay;

// Turns the stars of the runs and marks those that show.
void turnStars(const mat3& basis, const cellorderedstars& stars, const starrun* runs, int runCount,
               shownstars* shown);

}  // namespace starwake
