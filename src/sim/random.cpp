// SPDX-License-Identifier: GPL-2.0-or-later
// The game's random generator: two 32-bit words stirred by shifts, masks and
// one addition. Every machine builds its universe from this sequence, so it
// must run identically everywhere; all of it is unsigned 32-bit arithmetic.
#include "sim/random.h"

#include "base/state_list.h"

namespace starwake {

namespace {

// Both words start at 0: the pilot's start orientation is drawn before the
// shared seed arrives and is therefore the same in every game.
uint32_t s0 = 0;
uint32_t s1 = 0;
const statelist stateList{{STATE(s0), STATE(s1)}};

}  // namespace

uint32_t gameRandomSeed(uint32_t seed) {
    if (seed == 0) seed = 1;  // a zero seed would give a dead state
    s0 = seed;
    s1 = (((seed & 0xFFFFu) << 10) | ((seed & 0xF0F0u) << 16)) ^ ((seed >> 6) & seed);
    return s1;
}

uint32_t gameRandom() {
    const uint32_t a = s0;
    const uint32_t b = s1;
    uint32_t n = ((b & a) << 10) ^ ((b & 0xF0F0u) << 16);
    n += b ^ (a >> 6);
    if (n == 0) n = 1;  // the generator never returns 0
    s0 = b;
    s1 = n;
    return n;
}

randomstate gameRandomState() { return randomstate{s0, s1}; }

void setGameRandomState(randomstate state) {
    s0 = state.s0;
    s1 = state.s1;
}

}  // namespace starwake
