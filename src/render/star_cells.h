// The background stars grouped by the part of the sky they lie in, so that a
// frame turns only the stars of the cells that reach into the view instead
// of every star of the half sky. Which stars are plotted, in which order and
// where, stays exactly what turning every star gives: a cell is passed over
// only when none of its stars can pass the view test, with room to spare for
// the rounding of the fixed-point turn.
#pragma once
#include <cstdint>

#include "render/fixed.h"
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

// Sets in `candidates` the bit of every star n < perBlock of octant block k
// that may be in view; every other star of the block surely is not.
void markStarCandidates(const starview& view, int block, int perBlock,
                        uint64_t candidates[STAR_BLOCK_WORDS]);

}  // namespace starwake
