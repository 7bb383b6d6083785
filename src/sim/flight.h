// The pilot's own ship: steering, thrust, planet drift, collisions and the
// near list.
#pragma once
#include <cstdint>

#include "base/fixed.h"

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

// One step of `value` towards `target`: up by `rise` when below target - rise,
// down by `fall` when above target + fall, onto the target otherwise. The
// comparisons are made wide so that no value the game can hold overflows.
// The pilot's speeds and every drone's velocity move this way.
fixed approach(fixed value, int64_t target, int64_t rise, int64_t fall);
// Forward made unit length, right = forward x up made unit length, then up
// squared off as right x forward: a ship's basis after many small turns.
void straightenBasis(vec3* forward, vec3* up, vec3* right);

void rotatePair(vec3* a, vec3* b, const vec3* axis, int16_t rate);
void orthonormalizeBasis();
void steerShip();
void thrustShip();
void driftPlanets();
void proximityPass();
void sortNearList(int lo, int hi);

}  // namespace starwake
