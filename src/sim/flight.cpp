// SPDX-License-Identifier: GPL-2.0-or-later
// The pilot's own ship: turn rates that ramp up while a key is held, a
// velocity rebuilt every frame in the ship's own frame, planet drift, the
// collision response against planets and ships, and the near list that the
// renderer and the laser read.
#include "sim/flight.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "base/percussion_notes.h"
#include "base/state_list.h"
#include "devices/keyboard.h"
#include "devices/midi.h"
#include "sim/world.h"

namespace starwake {

// Turn angles 0.25 degrees x 2^(j/4) for j = 0..19 (0.25 to 6.727 degrees),
// as fixed values of sin, cos and 1 - cos. Turn rates 0..14 use j = 4..18.
// The cosine of entry 14 (2.828 degrees) is one below its rounded value.
//                              j    degrees
const fixed ROTATION_SINE[20] = {
    4685068,    //  0   0.250
    5571508,    //  1   0.297
    6625665,    //  2   0.354
    7879268,    //  3   0.420
    9370046,    //  4   0.500
    11142867,   //  5   0.595
    13251078,   //  6   0.707
    15758111,   //  7   0.841
    18739379,   //  8   1.000
    22284534,   //  9   1.189
    26500138,   // 10   1.414
    31512827,   // 11   1.682
    37473049,   // 12   2.000
    44559468,   // 13   2.378
    52984132,   // 14   2.828
    62998505,   // 15   3.364
    74900443,   // 16   4.000
    89042163,   // 17   4.757
    105839171,  // 18   5.657
    125779958,  // 19   6.727
};

const fixed ROTATION_COSINE[20] = {
    1073731603,  //  0
    1073727369,  //  1
    1073721382,  //  2
    1073712914,  //  3
    1073700939,  //  4
    1073684004,  //  5
    1073660055,  //  6
    1073626186,  //  7
    1073578288,  //  8
    1073510551,  //  9
    1073414760,  // 10
    1073279296,  // 11
    1073087729,  // 12
    1072816834,  // 13
    1072433767,  // 14  (rounded: 1072433768)
    1071892109,  // 15
    1071126243,  // 16
    1070043456,  // 17
    1068512786,  // 18
    1066349336,  // 19
};

const fixed ROTATION_ONE_MINUS_COSINE[20] = {
    10221,    //  0
    14455,    //  1
    20442,    //  2
    28910,    //  3
    40885,    //  4
    57820,    //  5
    81769,    //  6
    115638,   //  7
    163536,   //  8
    231273,   //  9
    327064,   // 10
    462528,   // 11
    654095,   // 12
    924990,   // 13
    1308056,  // 14
    1849715,  // 15
    2615581,  // 16
    3698368,  // 17
    5229038,  // 18
    7392488,  // 19
};

namespace {

constexpr int16_t MAX_TURN_RATE = 14;
constexpr fixed CRUISE_RAISE_BELOW = 0x11BFFFF;
constexpr fixed BOOST_RAISE_BELOW = 0x233FFFF;
constexpr fixed BOOST_LOWER_ABOVE = 0x24BFFFF;
constexpr int32_t SHIP_CONTACT_SQUARED = 0x10000;  // (2 x SHIP_RADIUS) squared
constexpr int16_t BOOST_VELOCITY = 127;

constexpr double TWO_30 = 1073741824.0;
constexpr double TWO_60 = TWO_30 * TWO_30;

// A flight key acts in a frame when its press flag is set; the flag is then
// reloaded from the key's state, so a held key acts every frame and a tap
// between two frames acts once.
bool flightKey(uint8_t code) {
    keyentry& key = keyTable[code];
    if (!key.pressed) return false;
    key.pressed = key.held;
    return true;
}

int16_t rampRate(int16_t rate, int input) {
    if (input > 0) {
        if (rate < 0) return 0;
        return rate < MAX_TURN_RATE ? static_cast<int16_t>(rate + 1) : MAX_TURN_RATE;
    }
    if (input < 0) {
        if (rate > 0) return 0;
        return rate > -MAX_TURN_RATE ? static_cast<int16_t>(rate - 1) : -MAX_TURN_RATE;
    }
    if (rate > 0) return static_cast<int16_t>(rate - 1);
    if (rate < 0) return static_cast<int16_t>(rate + 1);
    return 0;
}

// A double turned back into a 32-bit value: truncated towards zero and then
// wrapped round the universe like every other position. A value the response
// cannot express (not finite) moves nothing.
int32_t truncWrap(double v) {
    if (!std::isfinite(v)) return 0;
    const double wrapped = std::fmod(std::trunc(v), 4294967296.0);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(wrapped)));
}

// Pushes the own ship out of a body it has run into. `rec` holds the body's
// relative position and squared distance, `otherVel` its velocity, `contact`
// the squared contact distance and `massFactor` how hard the body pushes.
void collisionResponse(const objecthead& rec, const vec3& otherVel, int32_t contact,
                       double massFactor) {
    const double d[3] = {
        static_cast<double>(otherVel.x) - static_cast<double>(shipVelocity.x),
        static_cast<double>(otherVel.y) - static_cast<double>(shipVelocity.y),
        static_cast<double>(otherVel.z) - static_cast<double>(shipVelocity.z),
    };
    const double r[3] = {static_cast<double>(rec.relPos.x), static_cast<double>(rec.relPos.y),
                         static_cast<double>(rec.relPos.z)};
    double o = r[0] * d[0] + r[1] * d[1] + r[2] * d[2];
    double t = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (o == 0.0) o = 1.0;
    if (t == 0.0) t = 1.0;

    // Time back to the first contact.
    const double depth = static_cast<double>(contact) - static_cast<double>(rec.dist);
    const double root = std::sqrt(std::fmax(0.0, o * o + t * depth * TWO_30));
    const double s = (o + root) / t;

    // Unit normal at the contact (length 2^30); none when the ship sat on the
    // body's very centre, where no direction can be told.
    const double c[3] = {r[0] - s * d[0], r[1] - s * d[1], r[2] - s * d[2]};
    const double len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / TWO_30;
    double n[3] = {0.0, 0.0, 0.0};
    if (len > 0.0 && std::isfinite(len)) {
        for (int i = 0; i < 3; ++i) n[i] = c[i] / len;
    }

    // The normal part of the relative velocity is handed to the ship.
    const double k = (n[0] * d[0] + n[1] * d[1] + n[2] * d[2]) / TWO_60;
    const double p[3] = {n[0] * k, n[1] * k, n[2] * k};
    const double shift = massFactor * 4.0 * s;

    shipVelocity.x = wrapAdd(shipVelocity.x, truncWrap(p[0] * massFactor));
    shipVelocity.y = wrapAdd(shipVelocity.y, truncWrap(p[1] * massFactor));
    shipVelocity.z = wrapAdd(shipVelocity.z, truncWrap(p[2] * massFactor));
    shipPosition.x = wrapAdd(shipPosition.x, truncWrap(p[0] * shift));
    shipPosition.y = wrapAdd(shipPosition.y, truncWrap(p[1] * shift));
    shipPosition.z = wrapAdd(shipPosition.z, truncWrap(p[2] * shift));

    // Running into something costs a shield at the next exchange.
    myShip.me.hitBits = playerBit;
}

int ownSlot() { return playerNumber - 1; }

// Where planet i lies from the pilot, and how far squared.
void measurePlanet(planetstruct& planet) {
    vecRelative(&planet.relPos, &planet.pos, &shipPosition);
    planet.dist = vecDot(&planet.relPos, &planet.relPos);
}

// The other ships take their attitude and position from the exchange.
void measureShip(int s) {
    shipstruct& ship = ships[s];
    const netshipstruct& net = netships.ship[s];
    ship.forward = net.forward;
    ship.up = net.up;
    ship.right = net.right;
    vecRelative(&ship.relPos, &net.pos, &shipPosition);
    ship.dist = vecDot(&ship.relPos, &ship.relPos);
}

// One collision pass; true when the ship ran into something.
bool collisionPass() {
    for (planetstruct& planet : planets) {
        measurePlanet(planet);
        const int32_t contact = fixSquare(planet.radius + SHIP_RADIUS);
        if (planet.dist < contact) {
            const double mass = static_cast<double>(planet.mass);
            collisionResponse(planet, planet.vel, contact, 2.0 * mass / (mass + SHIP_MASS));
            return true;
        }
    }
    for (int s = 0; s < SHIP_SLOTS; ++s) {
        if (s == ownSlot()) continue;
        measureShip(s);
        if (ships[s].dist < SHIP_CONTACT_SQUARED) {
            collisionResponse(ships[s], ships[s].velocity, SHIP_CONTACT_SQUARED, 1.0);
            return true;
        }
    }
    return false;
}

// Records are numbered for the near list's sort: planets first, then ships.
constexpr int RECORD_COUNT = PLANET_COUNT + SHIP_SLOTS;

objecthead* recordOf(int n) {
    if (n < PLANET_COUNT) return &planets[n];
    return &ships[n - PLANET_COUNT];
}

// The near list of the last frame, farthest first, as record numbers.
uint8_t lastOrder[NEAR_CAPACITY];
int16_t lastOrderCount = 0;

const statelist stateList{{STATE(lastOrder), STATE(lastOrderCount)}};

void appendNear(objecthead& rec, int number, uint8_t* numbers) {
    if (rec.dist >= NEAR_LIMIT) return;
    rec.dist = vecLength(&rec.relPos);
    vecRotate(&rec.relPos, &shipBasis);
    numbers[nearCount] = static_cast<uint8_t>(number);
    nearList[nearCount++] = &rec;
}

// The near list farthest first, exactly as the quicksort and the insertion
// sort after it leave it. When no two distances are alike only one order is
// farthest first, however it is reached: then last frame's order, in which
// almost every record is still in place, is put right by an insertion sort
// of a few well-predicted steps per record. Equal distances take the two
// sorts' own path from the list as appended. `numbers` holds the record
// number of each entry as appended.
void orderNearList(const uint8_t* numbers) {
    struct entry {
        int32_t dist;
        uint8_t number;
    };
    entry order[NEAR_CAPACITY];
    int n = 0;
    // Last frame's records that are near again, in last frame's order, then
    // the newcomers in the order they were appended. Each record is taken
    // once, whatever the remembered order holds.
    uint8_t mark[RECORD_COUNT] = {};
    for (int i = 0; i < nearCount; ++i) mark[numbers[i]] = 1;
    for (int k = 0; k < lastOrderCount; ++k) {
        const uint8_t number = lastOrder[k];
        if (number >= RECORD_COUNT || mark[number] != 1) continue;
        mark[number] = 2;
        order[n++] = {recordOf(number)->dist, number};
    }
    for (int i = 0; i < nearCount; ++i) {
        if (mark[numbers[i]] == 1) order[n++] = {nearList[i]->dist, numbers[i]};
    }
    // Inserting a record next to one of equal distance shows a tie: the
    // record before it is the least of those at least as far.
    bool alike = false;
    for (int i = 1; i < n; ++i) {
        const entry e = order[i];
        int j = i;
        for (; j > 0 && order[j - 1].dist < e.dist; --j) order[j] = order[j - 1];
        order[j] = e;
        alike = alike || (j > 0 && order[j - 1].dist == e.dist);
    }
    if (alike) {
        sortNearList(0, nearCount - 1);
        for (int i = 1; i < nearCount; ++i) {
            for (int j = i; j > 0 && nearList[j]->dist > nearList[j - 1]->dist; --j) {
                std::swap(nearList[j], nearList[j - 1]);
            }
        }
    } else {
        for (int i = 0; i < n; ++i) nearList[i] = recordOf(order[i].number);
    }
    // Next frame starts from this order (with ties, from one as good).
    for (int i = 0; i < n; ++i) lastOrder[i] = order[i].number;
    lastOrderCount = static_cast<int16_t>(n);
}

}  // namespace

void driftPlanets() {
    for (planetstruct& planet : planets) {
        planet.pos.x = wrapAdd(planet.pos.x, planet.vel.x);
        planet.pos.y = wrapAdd(planet.pos.y, planet.vel.y);
        planet.pos.z = wrapAdd(planet.pos.z, planet.vel.z);
    }
}

fixed approach(fixed value, int64_t target, int64_t rise, int64_t fall) {
    if (value < target - rise) return static_cast<fixed>(value + rise);
    if (value > target + fall) return static_cast<fixed>(value - fall);
    return static_cast<fixed>(target);
}

void straightenBasis(vec3* forward, vec3* up, vec3* right) {
    vecNormalize(forward);
    vecCross(right, forward, up);
    vecNormalize(right);
    vecCross(up, right, forward);
}

void orthonormalizeBasis() { straightenBasis(&shipForward, &shipUp, &shipRight); }

void rotatePair(vec3* a, vec3* b, const vec3* axis, int16_t rate) {
    // A rate of 0 turns by -0.5 degrees: only the drones pass it.
    int j;
    fixed s;
    if (rate > 0) {
        j = std::min<int>(rate, MAX_TURN_RATE) + 4;
        s = ROTATION_SINE[j];
    } else {
        j = std::min<int>(-rate, MAX_TURN_RATE) + 4;
        s = -ROTATION_SINE[j];
    }
    const fixed c = ROTATION_COSINE[j];
    const fixed k = ROTATION_ONE_MINUS_COSINE[j];
    const fixed ax = axis->x;
    const fixed ay = axis->y;
    const fixed az = axis->z;

    const fixed xy = fixMul(fixMul(ax, ay), k);
    const fixed xz = fixMul(fixMul(ax, az), k);
    const fixed yz = fixMul(fixMul(ay, az), k);
    vec3 sv;
    vecScaleTo(&sv, axis, s);

    mat3 m;
    m.row[0] = {wrapAdd(c, fixMul(fixSquare(ax), k)), wrapSub(xy, sv.z), wrapAdd(xz, sv.y)};
    m.row[1] = {wrapAdd(xy, sv.z), wrapAdd(c, fixMul(fixSquare(ay), k)), wrapSub(yz, sv.x)};
    m.row[2] = {wrapSub(xz, sv.y), wrapAdd(yz, sv.x), wrapAdd(c, fixMul(fixSquare(az), k))};
    vecRotate(a, &m);
    vecRotate(b, &m);
}

void steerShip() {
    struct turnkey {
        uint8_t code;
        int8_t pitch, yaw, roll;
    };
    static constexpr turnkey TURN_KEYS[] = {
        // key             p   y   r
        {SC_KP7, -1, +1, 0},  // keypad 7 / Home
        {SC_KP8, -1, 0, 0},   // keypad 8 / Up
        {SC_KP9, -1, -1, 0},  // keypad 9 / PgUp
        {SC_KP4, 0, +1, 0},   // keypad 4 / Left
        {SC_KP6, 0, -1, 0},   // keypad 6 / Right
        {SC_KP1, +1, +1, 0},  // keypad 1 / End
        {SC_KP2, +1, 0, 0},   // keypad 2 / Down
        {SC_KP3, +1, -1, 0},  // keypad 3 / PgDn
        {SC_PERIOD, 0, 0, +1}, {SC_COMMA, 0, 0, -1},
    };
    int p = 0;
    int y = 0;
    int r = 0;
    for (const turnkey& key : TURN_KEYS) {
        if (!flightKey(key.code)) continue;
        p += key.pitch;
        y += key.yaw;
        r += key.roll;
    }
    if (invertPitch) p = -p;

    pitchRate = rampRate(pitchRate, p);
    yawRate = rampRate(yawRate, y);
    rollRate = rampRate(rollRate, r);

    // Up lowers the nose, Left turns it left, period rolls to the right.
    if (pitchRate > 0) rotatePair(&shipUp, &shipForward, &shipRight, pitchRate);
    if (yawRate != 0) rotatePair(&shipRight, &shipForward, &shipUp, yawRate);
    if (pitchRate < 0) rotatePair(&shipUp, &shipForward, &shipRight, pitchRate);
    if (rollRate != 0) rotatePair(&shipRight, &shipUp, &shipForward, rollRate);
}

void thrustShip() {
    if (flightKey(SC_KP_PLUS)) {
        cruiseSpeed = cruiseSpeed < CRUISE_RAISE_BELOW ? cruiseSpeed + CRUISE_STEP : CRUISE_MAX;
    }
    if (flightKey(SC_ENTER)) {
        cruiseSpeed = cruiseSpeed > CRUISE_STEP ? cruiseSpeed - CRUISE_STEP : 0;
    }

    // The velocity in the ship's own frame: right, up, forward.
    vec3 local;
    vecRotateTo(&local, &shipVelocity, &shipBasis);
    local.x = approach(local.x, 0, LATERAL_DAMP, LATERAL_DAMP);
    local.y = approach(local.y, 0, LATERAL_DAMP, LATERAL_DAMP);

    if (flightKey(SC_KP0)) {
        if (boostSoundOn == 0 && midiStarted()) {
            playNote(NOTE_BOOST, BOOST_VELOCITY);
            boostSoundOn = 1;
        }
        if (local.z < BOOST_RAISE_BELOW) {
            local.z += BOOST_STEP;
        } else if (local.z > BOOST_LOWER_ABOVE) {
            local.z -= BOOST_STEP;
        } else {
            local.z = BOOST_SPEED;
        }
    } else {
        if (boostSoundOn == 1 && midiStarted()) {
            stopNote(NOTE_BOOST);
            boostSoundOn = 0;
        }
        local.z = approach(local.z, cruiseSpeed, ACCEL_STEP, DECEL_STEP);
    }

    shipVelocity.x = wrapAdd(wrapAdd(fixMul(local.z, shipForward.x), fixMul(local.y, shipUp.x)),
                             fixMul(local.x, shipRight.x));
    shipVelocity.y = wrapAdd(wrapAdd(fixMul(local.z, shipForward.y), fixMul(local.y, shipUp.y)),
                             fixMul(local.x, shipRight.y));
    shipVelocity.z = wrapAdd(wrapAdd(fixMul(local.z, shipForward.z), fixMul(local.y, shipUp.z)),
                             fixMul(local.x, shipRight.z));

    // Match speed: cruise at the speed the ship has now.
    if (flightKey(SC_KP5)) cruiseSpeed = shipSpeed > CRUISE_MAX ? CRUISE_MAX : shipSpeed;

    shipPosition.x = wrapAdd(shipPosition.x, shipVelocity.x);
    shipPosition.y = wrapAdd(shipPosition.y, shipVelocity.y);
    shipPosition.z = wrapAdd(shipPosition.z, shipVelocity.z);
}

void sortNearList(int lo, int hi) {
    // Largest distance first; ranges of three or fewer are left to the
    // insertion sort that follows.
    if (hi - lo <= 2) return;
    const int32_t pivot = nearList[hi]->dist;
    int i = lo - 1;
    int j = hi;
    for (;;) {
        do ++i;
        while (nearList[i]->dist > pivot);
        do --j;
        while (nearList[j]->dist < pivot && j != lo);
        if (i >= j) break;
        std::swap(nearList[i], nearList[j]);
    }
    std::swap(nearList[i], nearList[hi]);
    sortNearList(lo, i - 1);
    sortNearList(i + 1, hi);
}

void proximityPass() {
    // Collisions: each pass measures every body afresh from where the last
    // response left the ship, up to four responses a frame.
    bool collided = false;
    for (int pass = 0; pass < MAX_COLLISION_PASSES; ++pass) {
        collided = collisionPass();
        if (!collided) break;
    }
    // Still touching after the last response: the bodies after the one hit
    // were measured from an older position, so measure them all again from
    // where the ship now is (and give every ship its attitude of this frame).
    if (collided) {
        for (planetstruct& planet : planets) measurePlanet(planet);
        for (int s = 0; s < SHIP_SLOTS; ++s) {
            if (s != ownSlot()) measureShip(s);
        }
    }

    // The near list, in camera space, farthest first.
    nearCount = 0;
    uint8_t numbers[NEAR_CAPACITY];
    for (int p = 0; p < PLANET_COUNT; ++p) appendNear(planets[p], p, numbers);
    for (int s = 0; s < SHIP_SLOTS; ++s) {
        if (s != ownSlot()) appendNear(ships[s], PLANET_COUNT + s, numbers);
    }
    lastNearCount = nearCount;
    orderNearList(numbers);
}

}  // namespace starwake
