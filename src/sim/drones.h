// The computer-flown ships in the slots no pilot takes.
#pragma once
#include <cstdint>

#include "base/fixed.h"
#include "sim/world.h"

namespace starwake {

extern const int16_t DRONE_TURN_STEPS[9];
constexpr fixed DRONE_ACCEL = 0x40000;

// One random step of a drone's turn rate (one draw of the generator).
int16_t droneRateStep(int16_t rate);

void flyDrones();
void respawnDrones();

// Pilot slots (below numPlayers) whose pilot was lost during play and that
// a drone flies from then on, bit s for slot s. The server flies them; a
// client only notes them. Their shields, destruction and respawn stay those
// of a pilot's ship, decided on every machine from the merged events.
extern uint16_t takenOverSlots;

// Hands slot s, a pilot's until now, to a drone that flies on from the
// ship's present pose: its last position and attitude, at the speed of its
// last move (lastMove, the step between its last two positions, within the
// drones' cruise speeds) along its nose, turning at first by no rate.
void takeOverSlot(int s, const netshipstruct& pose, const vec3& lastMove);

}  // namespace starwake
