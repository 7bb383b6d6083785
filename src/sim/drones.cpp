// The drones: computer ships in the slots no pilot takes. They never fire,
// aim or dodge; each wanders by a random walk of its three turn rates and
// flies at its own cruise speed along its nose. Only the server flies them.
#include "sim/drones.h"

#include <cmath>
#include <cstdint>

#include "sim/flight.h"
#include "sim/frame_view.h"
#include "sim/random.h"
#include "sim/universe.h"
#include "sim/world.h"

namespace starwake {

//                                   0   1   2   3  4  5  6  7  8
const int16_t DRONE_TURN_STEPS[9] = {-6, -5, -4, -2, 0, 2, 4, 5, 6};

// One random step of a turn rate. The draw's low 16 bits taken modulo 4
// with truncation give -3..3, 0 twice as often as the rest; a turning drone
// drifts back towards straight flight by 1.625 a frame on average.
int16_t droneRateStep(int16_t rate) {
    const auto v = static_cast<int16_t>(gameRandom() & 0xFFFF);
    const int m = v % 4;
    int base = 4;
    if (rate < 0) base = 5;
    if (rate > 0) base = 3;
    return static_cast<int16_t>(rate + DRONE_TURN_STEPS[base + m]);
}

namespace {

// Half the universe away on every axis: the point farthest from a position.
constexpr int32_t FARTHEST_OFFSET = 0x7FFFFFFF;

// A drone's cruise speed is below this (the universe's own drones draw it
// from 0 to 2^24).
constexpr double CRUISE_SPEED_LIMIT = 0xFFFFFF;

bool flownAsDrone(int s) { return s >= numPlayers || (takenOverSlots & (1u << s)) != 0; }

void flyDrone(int s) {
    shipstruct& d = ships[s];
    // A pilot's ship taken over keeps a pilot's shields: the merged events
    // respawn it, so it is never parked.
    if (d.shields == 0 && s >= numPlayers) {
        // A drone without shields waits at the far side of the universe.
        d.pos.x = wrapAdd(shipPosition.x, FARTHEST_OFFSET);
        d.pos.y = wrapAdd(shipPosition.y, FARTHEST_OFFSET);
        d.pos.z = wrapAdd(shipPosition.z, FARTHEST_OFFSET);
        d.shields = configInfo.droneShield;
        return;
    }

    d.rollRate = droneRateStep(d.rollRate);
    rotatePair(&d.up, &d.right, &d.forward, d.rollRate);
    d.pitchRate = droneRateStep(d.pitchRate);
    rotatePair(&d.forward, &d.up, &d.right, d.pitchRate);
    d.yawRate = droneRateStep(d.yawRate);
    rotatePair(&d.forward, &d.right, &d.up, d.yawRate);

    // Each drone straightens its basis every ninth frame, in its own frame.
    if (frameCount % 9 == static_cast<uint32_t>(s)) straightenBasis(&d.forward, &d.up, &d.right);

    vec3 target;
    vecScaleTo(&target, &d.forward, d.cruiseSpeed);
    d.velocity.x = approach(d.velocity.x, target.x, DRONE_ACCEL, DRONE_ACCEL);
    d.velocity.y = approach(d.velocity.y, target.y, DRONE_ACCEL, DRONE_ACCEL);
    d.velocity.z = approach(d.velocity.z, target.z, DRONE_ACCEL, DRONE_ACCEL);

    d.pos.x = wrapAdd(d.pos.x, d.velocity.x);
    d.pos.y = wrapAdd(d.pos.y, d.velocity.y);
    d.pos.z = wrapAdd(d.pos.z, d.velocity.z);
}

}  // namespace

void flyDrones() {
    for (int s = 0; s < SHIP_SLOTS; ++s) {
        if (flownAsDrone(s)) flyDrone(s);
    }
}

void respawnDrones() {
    for (int s = numPlayers; s < SHIP_SLOTS; ++s) {
        if (!(netships.killBits & (1u << s))) continue;
        shipstruct& d = ships[s];
        randomPosition(&d.pos);
        d.shields = configInfo.droneShield;
    }
}

void takeOverSlot(int s, const netshipstruct& pose, const vec3& lastMove) {
    if (s < 0 || s >= SHIP_SLOTS) return;
    takenOverSlots = static_cast<uint16_t>(takenOverSlots | (1u << s));
    shipstruct& d = ships[s];
    d.pos = pose.pos;
    d.forward = pose.forward;
    d.up = pose.up;
    d.right = pose.right;
    const double x = lastMove.x;
    const double y = lastMove.y;
    const double z = lastMove.z;
    const double speed = std::sqrt(x * x + y * y + z * z);
    d.cruiseSpeed = static_cast<int32_t>(std::fmin(speed, CRUISE_SPEED_LIMIT));
    vecScaleTo(&d.velocity, &d.forward, d.cruiseSpeed);
    d.pitchRate = 0;
    d.yawRate = 0;
    d.rollRate = 0;
}

}  // namespace starwake
