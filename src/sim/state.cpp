// SPDX-License-Identifier: GPL-2.0-or-later
// The state of the simulation with its starting values: the world and the
// pilot's ship (empty until the universe is made), the player's place in the
// game (the server of a one-player game), the statistics, the laser, the
// flight switches and the star buffers.
#include "base/state_list.h"
#include "sim/drones.h"
#include "sim/flight.h"
#include "sim/frame_view.h"
#include "sim/lasers.h"
#include "sim/universe.h"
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

uint16_t takenOverSlots = 0;

int16_t laserHeat = 0;
int16_t laserOverheated = 0;
int16_t coolFrameCounter = 0;
int16_t laserFlashDrawn = 0;
int16_t hitMarkerShown = 0;
int16_t clearViewRequest[2] = {0, 0};

int16_t invertPitch = 0;
int16_t boostSoundOn = 0;

vec3* starDirections = nullptr;
uint8_t* starColours = nullptr;
int16_t starDensity = 0;
uint32_t starsGeneration = 0;

int16_t viewDirection = 0;
uint32_t frameCount = 0;

namespace {

const statelist stateList{
    {STATE(planets), STATE(ships), STATE(shipPosition), STATE(shipVelocity), STATE(shipBasis),
     STATE(shipSpeed), STATE(cruiseSpeed), STATE(pitchRate), STATE(yawRate), STATE(rollRate),
     STATE(myShip), STATE(netships), STATE(configInfo), STATE(playerNumber), STATE(numPlayers),
     STATE(playerBit), STATE(universeSeed), STATE(playerNames), STATE(nearList), STATE(nearCount),
     STATE(lastNearCount), STATE(shotsFired), STATE(shipHits), STATE(planetHits), STATE(humanKills),
     STATE(droneKills), STATE(deaths), STATE(totalKills), STATE(laserHeat), STATE(laserOverheated),
     STATE(coolFrameCounter), STATE(laserFlashDrawn), STATE(hitMarkerShown),
     STATE(clearViewRequest), STATE(invertPitch), STATE(boostSoundOn),
     // the registry keeps these pointers themselves: NOLINTNEXTLINE(bugprone-sizeof-expression)
     STATE(starDirections), STATE(starColours), STATE(starDensity), STATE(starsGeneration),
     STATE(takenOverSlots), STATE(viewDirection), STATE(frameCount)}};

}  // namespace

}  // namespace starwake
