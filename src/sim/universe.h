// The universe each machine builds for itself from the shared seed: stars,
// planets and the nine ship slots.
#pragma once
#include <cstdint>

#include "base/fixed.h"

namespace starwake {

constexpr int STARS_PER_OCTANT = 640;
constexpr int STAR_COUNT = 8 * STARS_PER_OCTANT;

extern vec3* starDirections;  // 5120 unit vectors, eight octant blocks
extern uint8_t* starColours;  // 5120 colour indices, 8..40 (40 is rare)
extern int16_t starDensity;   // stars drawn per octant
// Counts the writes of the star directions: what is worked out from them is
// kept only while the count stays. Code that writes them calls starsChanged().
extern uint32_t starsGeneration;
void starsChanged();

// Gives back the star buffers generateUniverse made (the reset of the game).
void releaseStarBuffers();

// A place anywhere in the universe: three draws, x, y, z.
void randomPosition(vec3* pos);
void randomUnit(vec3* v);
void initOwnShip();
void generateUniverse();

}  // namespace starwake
