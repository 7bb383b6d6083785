// The background stars grouped by the part of the sky they lie in, so that a
// frame turns only the stars of the cells that reach into the view instead
// of every star of the half sky. Which stars are plotted, in which order and
// where, stays exactly what turning every star gives: a cell is passed over
// only when none of its stars can pass the view test, with room to spare for
// the rounding of the fixed-point turn.
#pragma once
#include <cstdint>

#include "base/fixed.h"
#include "sim/universe.h"

namespace starwake {

constexpr int STAR_BLOCK_WORDS = (STARS_PER_OCTANT + 63) / 64;

// The four sides of the view for one attitude.
struct starview {
    bool usable;  // false: the attitude is not one the cells can answer for
    double normal[4][3];
    double length[4];
};

starview starViewOf(const mat3& basis);

// The stars of one block below the density drawn, in the order of their
// cells (within a cell, lowest star number first), by component, with their
// numbers in the block. Four entries of padding follow the last star, so
// that the stars can be read four at a time.
struct cellorderedstars {
    int32_t x[STARS_PER_OCTANT + 4];
    int32_t y[STARS_PER_OCTANT + 4];
    int32_t z[STARS_PER_OCTANT + 4];
    uint16_t number[STARS_PER_OCTANT + 4];
};

// A run of stars in cell order that may be in view.
struct starrun {
    uint16_t first, count;
};
constexpr int STAR_RUN_ROOM = STARS_PER_OCTANT;

// The drawn stars of block k, in cell order, as the last call of
// starRunsInView left them.
const cellorderedstars& starsInCellOrder(int block);

// The runs of stars n < perBlock of block k that may be in view, in cell
// order; every other star of the block surely is not. Returns their number.
int starRunsInView(const starview& view, int block, int perBlock, starrun runs[STAR_RUN_ROOM]);

}  // namespace starwake
