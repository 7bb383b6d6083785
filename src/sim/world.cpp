#include "sim/world.h"

namespace starwake {

planetstruct planets[PLANET_COUNT];
shipstruct ships[SHIP_SLOTS];

vec3 shipPosition;
vec3 shipVelocity;
mat3 shipBasis;
int32_t shipSpeed;
int32_t cruiseSpeed;
int16_t pitchRate;
int16_t yawRate;
int16_t rollRate;

myshipstruct myShip;
netshipsstruct netships;
configstruct configInfo;

int16_t playerNumber = 1;
int16_t numPlayers = 1;
uint16_t playerBit = 1;
uint32_t universeSeed = 0;
char playerNames[10][NAME_SLOT_SIZE];

objecthead* nearList[NEAR_CAPACITY];
int16_t nearCount;
int16_t lastNearCount;

int16_t shotsFired;
int16_t shipHits;
int16_t planetHits;
int16_t humanKills;
int16_t droneKills;
int16_t deaths;
int16_t totalKills;

int shipSlotOf(const objecthead* rec) {
    for (int s = 0; s < SHIP_SLOTS; ++s) {
        if (rec == &ships[s]) return s;
    }
    return -1;
}

}  // namespace starwake
