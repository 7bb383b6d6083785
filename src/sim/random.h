// SPDX-License-Identifier: GPL-2.0-or-later
// The game's own 32-bit shift-and-xor generator: every machine must draw the
// same sequence from the same seed.
#pragma once
#include <cstdint>

namespace starwake {

uint32_t gameRandomSeed(uint32_t seed);
uint32_t gameRandom();

// The two state words, for tests and for saving the state.
struct randomstate {
    uint32_t s0, s1;
};
randomstate gameRandomState();
void setGameRandomState(randomstate state);

}  // namespace starwake
