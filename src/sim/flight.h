// The pilot's own ship: steering, thrust, planet drift, collisions and the
// near list.
#pragma once
#include <cstdint>

#include "render/fixed.h"

namespace starwake {

constexpr fixed CRUISE_MAX = 0x11FFFFF;
constexpr fixed CRUISE_STEP = 0x40000;
constexpr fixed LATERAL_DAMP = 0x40000;
constexpr fixed ACCEL_STEP = 0x80000;
constexpr fixed DECEL_STEP = 0x60000;
constexpr fixed BOOST_SPEED = 0x23FFFFF;
constexpr fixed BOOST_STEP = 0xC0000;
constexpr int SHIP_MASS = 64;
constexpr fixed NEAR_LIMIT = 0x9000000;
constexpr int MAX_COLLISION_PASSES = 4;

extern int16_t invertPitch;
extern int16_t boostSoundOn;

extern const fixed ROTATION_SINE[20];
extern const fixed ROTATION_COSINE[20];
extern const fixed ROTATION_ONE_MINUS_COSINE[20];

void rotatePair(vec3* a, vec3* b, const vec3* axis, int16_t rate);
void orthonormalizeBasis();
void steerShip();
void thrustShip();
void driftPlanets();
void proximityPass();
void sortNearList(int lo, int hi);

}  // namespace starwake
