// SPDX-License-Identifier: GPL-2.0-or-later
// The universe every machine builds for itself from the shared seed: the star
// field, the 128 drifting planets and the nine ship slots. Every machine must
// make the same draws in the same order and use them the same way, so the
// order of the steps below is part of the game and must never change.
#include "sim/universe.h"

#include <cstdlib>
#include <new>

#include "base/state_list.h"
#include "sim/lasers.h"
#include "sim/random.h"
#include "sim/world.h"

namespace starwake {

namespace {

// The star buffers this file made (a test may point starDirections and
// starColours at buffers of its own).
vec3* madeStarDirections = nullptr;
uint8_t* madeStarColours = nullptr;
// The registry keeps these pointers themselves: NOLINTNEXTLINE(bugprone-sizeof-expression)
// A reset gives the buffers back before the pointers forget them.
const statelist stateList{{STATE(madeStarDirections), STATE(madeStarColours)}, releaseStarBuffers};

constexpr fixed UNIT_MIN_LENGTH = 0x8000;      // shorter draws give a poor direction
constexpr fixed UNIT_MAX_LENGTH = 0x20000000;  // outside the ball the directions bunch up
constexpr fixed BASIS_MIN_CROSS = 0x8000000;   // forward and up at least ~7.2 degrees apart
constexpr fixed START_SPEED = 0x400000;
constexpr int16_t START_STAR_DENSITY = 81;
constexpr fixed PLANET_MIN_RADIUS = 0x200000;
constexpr fixed PLANET_MAX_SPEED = 0x400000;

// One draw as a signed value, shifted right arithmetically.
fixed signedDraw(int shift) { return static_cast<fixed>(gameRandom()) >> shift; }

// One draw shifted right logically.
uint32_t unsignedDraw(int shift) { return gameRandom() >> shift; }

// A right-handed orthonormal basis around a random forward direction: up is
// drawn until it is far enough from forward, right = forward x up, and up is
// then squared off as right x forward.
void randomBasis(vec3* forward, vec3* up, vec3* right) {
    randomUnit(forward);
    fixed length;
    do {
        randomUnit(up);
        vecCross(right, forward, up);
        length = vecLength(right);
    } while (length < BASIS_MIN_CROSS);
    right->x = fixDiv(right->x, length);
    right->y = fixDiv(right->y, length);
    right->z = fixDiv(right->z, length);
    vecCross(up, right, forward);
}

// The star buffers are made once and kept for the whole program; without
// them there is no game, and the program leaves quietly with status 1.
void allocateStarBuffers() {
    if (starDirections == nullptr) {
        starDirections = new (std::nothrow) vec3[STAR_COUNT];
        if (starDirections == nullptr) std::exit(1);
        delete[] madeStarDirections;
        madeStarDirections = starDirections;
    }
    if (starColours == nullptr) {
        starColours = new (std::nothrow) uint8_t[STAR_COUNT];
        if (starColours == nullptr) std::exit(1);
        delete[] madeStarColours;
        madeStarColours = starColours;
    }
}

// Eight blocks of directions, one per octant, the all-negative octant first.
// Points are drawn in the positive octant inside a ball (so the directions
// are uniform), normalised and then mirrored into the block's octant.
void generateStars() {
    vec3* star = starDirections;
    for (int octant = 7; octant >= 0; --octant) {
        for (int k = 0; k < STARS_PER_OCTANT; ++k, ++star) {
            vec3 p;
            fixed length;
            do {
                p.x = static_cast<fixed>(unsignedDraw(3));
                p.y = static_cast<fixed>(unsignedDraw(3));
                p.z = static_cast<fixed>(unsignedDraw(3));
                length = vecLength(&p);
            } while (length < UNIT_MIN_LENGTH || length > UNIT_MAX_LENGTH);
            star->x = fixDiv(p.x, length);
            star->y = fixDiv(p.y, length);
            star->z = fixDiv(p.z, length);
            if (octant & 1) star->x = -star->x;
            if (octant & 2) star->y = -star->y;
            if (octant & 4) star->z = -star->z;
        }
    }
    // Brightness grows with the square of a uniform draw, so most stars are
    // dim. The buffer is filled from its last byte. The very brightest draws
    // (the top 1023 of 2^18) round up to 64 and give colour 40.
    for (int i = STAR_COUNT - 1; i >= 0; --i) {
        const fixed a = static_cast<fixed>(unsignedDraw(14));
        starColours[i] = static_cast<uint8_t>(8 + ((fixSquare(a) >> 1) & 0xFF));
    }
    starsChanged();
}

}  // namespace

void starsChanged() { ++starsGeneration; }

namespace {

void generatePlanets() {
    for (planetstruct& planet : planets) {
        planet.kind = KIND_PLANET;
        randomPosition(&planet.pos);
        planet.radius = static_cast<int32_t>(unsignedDraw(7)) + PLANET_MIN_RADIUS;
        do {
            planet.vel.x = signedDraw(10);
            planet.vel.y = signedDraw(10);
            planet.vel.z = signedDraw(10);
        } while (vecLength(&planet.vel) > PLANET_MAX_SPEED);
        planet.mass = fixMul(fixSquare(planet.radius), planet.radius);
    }
}

// The player count and the pilot's number come from the server. The ship
// table has nine slots whatever they say, so a count beyond nine fills the
// nine and a player number outside 1..9 leaves the start position alone.
int humanSlotCount() {
    if (numPlayers < 0) return 0;
    return numPlayers > SHIP_SLOTS ? SHIP_SLOTS : numPlayers;
}

void generateShips() {
    const int humans = humanSlotCount();
    for (int s = 0; s < humans; ++s) {
        shipstruct& ship = ships[s];
        ship.kind = KIND_HUMAN;
        randomPosition(&ship.pos);
        ship.velocity = vec3{0, 0, 0};
        ship.radius = SHIP_RADIUS;
        ship.shields = configInfo.humanShield;
    }
    if (playerNumber >= 1 && playerNumber <= SHIP_SLOTS) {
        shipPosition = ships[playerNumber - 1].pos;
    }
    for (int s = humans; s < SHIP_SLOTS; ++s) {
        shipstruct& drone = ships[s];
        drone.kind = KIND_DRONE;
        randomPosition(&drone.pos);
        randomBasis(&drone.forward, &drone.up, &drone.right);
        drone.cruiseSpeed = static_cast<int32_t>(unsignedDraw(8));
        vecScaleTo(&drone.velocity, &drone.forward, drone.cruiseSpeed);
        drone.pitchRate = 0;
        drone.yawRate = 0;
        drone.rollRate = 0;
        drone.shields = configInfo.droneShield;
        drone.radius = SHIP_RADIUS;
    }
}

}  // namespace

void releaseStarBuffers() {
    if (starDirections == madeStarDirections) starDirections = nullptr;
    if (starColours == madeStarColours) starColours = nullptr;
    delete[] madeStarDirections;
    delete[] madeStarColours;
    madeStarDirections = nullptr;
    madeStarColours = nullptr;
}

void randomPosition(vec3* pos) {
    pos->x = static_cast<fixed>(gameRandom());
    pos->y = static_cast<fixed>(gameRandom());
    pos->z = static_cast<fixed>(gameRandom());
}

void randomUnit(vec3* v) {
    fixed length;
    do {
        v->x = signedDraw(3);
        v->y = signedDraw(3);
        v->z = signedDraw(3);
        length = vecLength(v);
    } while (length < UNIT_MIN_LENGTH || length > UNIT_MAX_LENGTH);
    v->x = fixDiv(v->x, length);
    v->y = fixDiv(v->y, length);
    v->z = fixDiv(v->z, length);
}

// Drawn before the shared seed is known, from the generator's zero start
// state: every pilot starts every game facing the same way.
void initOwnShip() {
    randomBasis(&shipForward, &shipUp, &shipRight);
    cruiseSpeed = START_SPEED;
    shipSpeed = START_SPEED;
    vecScaleTo(&shipVelocity, &shipForward, START_SPEED);
    laserFlashDrawn = 0;
    hitMarkerShown = 0;
    clearViewRequest[0] = 0;
    clearViewRequest[1] = 1;  // page 1's view is cleared once at the start
}

void generateUniverse() {
    gameRandomSeed(universeSeed);
    allocateStarBuffers();
    starDensity = START_STAR_DENSITY;
    generateStars();
    generatePlanets();
    generateShips();
}

}  // namespace starwake
