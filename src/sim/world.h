// The world every machine holds a full copy of: planets, the nine ship slots,
// the pilot's own ship, the near list, the settings block and the per-frame
// network records. Plain global data with a single owner, the frame loop.
#pragma once
#include <cstdint>

#include "base/fixed.h"

namespace starwake {

constexpr int16_t KIND_PLANET = 1;
constexpr int16_t KIND_DRONE = 2;
constexpr int16_t KIND_HUMAN = 3;

constexpr int PLANET_COUNT = 128;
constexpr int SHIP_SLOTS = 9;
constexpr int MAX_PLAYERS = 9;
constexpr int NEAR_CAPACITY = PLANET_COUNT + SHIP_SLOTS - 1;  // 136
constexpr fixed SHIP_RADIUS = 0x400000;
constexpr int NAME_SLOT_SIZE = 15;  // bytes per name slot, terminator included

// The head shared by planets and ships, so that a near-list entry can point to
// either and the renderer, the hit test and the sort read them alike.
struct objecthead {
    int16_t kind;
    int32_t dist;    // squared distance during collisions, then the distance
    int32_t radius;  // relative units
    vec3 relPos;     // relative to the pilot; camera space on the near list
};

struct planetstruct : objecthead {
    vec3 pos;
    vec3 vel;
    int32_t mass;  // radius cubed, for the collision response only
};

struct shipstruct : objecthead {
    vec3 pos;
    vec3 forward;
    vec3 up;
    vec3 right;
    vec3 velocity;
    int32_t cruiseSpeed;
    int16_t pitchRate;
    int16_t yawRate;
    int16_t rollRate;
    int16_t shields;
};

// One ship as exchanged between machines (54 bytes on the wire).
struct netshipstruct {
    int16_t kind;
    uint16_t hitBits;
    vec3 pos;
    vec3 forward;
    vec3 up;
    vec3 right;
    int16_t score;
};

// What a pilot contributes each frame (60 bytes on the wire).
struct myshipstruct {
    uint16_t regenBits;
    uint16_t killBits;
    uint16_t fireBits;
    netshipstruct me;
};

// What the server distributes each frame (494 bytes on the wire).
struct netshipsstruct {
    uint16_t regenBits;
    uint16_t hitBits;
    uint16_t killBits;
    uint16_t fireBits;
    netshipstruct ship[SHIP_SLOTS];
};

// The game settings the server sends every client (186 bytes on the wire).
struct configstruct {
    int16_t playerCount;
    uint32_t randomSeed;
    int16_t laserOverheat;
    int16_t humanShield;
    int16_t droneShield;
    int16_t gameType;
    int16_t gameLimit;
    char names[10][NAME_SLOT_SIZE];  // by player number; slot 0 unused
    int16_t shipTypes[10];           // by player number; slot 0 unused
};

extern planetstruct planets[PLANET_COUNT];
extern shipstruct ships[SHIP_SLOTS];

// The pilot's own ship. The basis is kept as one mat3 (rows right, up,
// forward: the camera basis) with the three rows also reachable by name.
extern vec3 shipPosition;
extern vec3 shipVelocity;
extern mat3 shipBasis;
inline vec3& shipRight = shipBasis.row[0];
inline vec3& shipUp = shipBasis.row[1];
inline vec3& shipForward = shipBasis.row[2];
extern int32_t shipSpeed;
extern int32_t cruiseSpeed;
extern int16_t pitchRate;
extern int16_t yawRate;
extern int16_t rollRate;

extern myshipstruct myShip;
extern netshipsstruct netships;
extern configstruct configInfo;

extern int16_t playerNumber;  // 1 is the server and the single-player case
extern int16_t numPlayers;
extern uint16_t playerBit;  // 1 << (playerNumber - 1)
extern uint32_t universeSeed;
extern char playerNames[10][NAME_SLOT_SIZE];

extern objecthead* nearList[NEAR_CAPACITY];
extern int16_t nearCount;
extern int16_t lastNearCount;

// Pilot statistics.
extern int16_t shotsFired;
extern int16_t shipHits;
extern int16_t planetHits;
extern int16_t humanKills;
extern int16_t droneKills;
extern int16_t deaths;
extern int16_t totalKills;

// The slot of a ship record, or -1 when the record is not a ship of `ships`.
int shipSlotOf(const objecthead* rec);

}  // namespace starwake
