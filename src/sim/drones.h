// The computer-flown ships in the slots no pilot takes.
#pragma once
#include <cstdint>

#include "render/fixed.h"

namespace starwake {

extern const int16_t DRONE_TURN_STEPS[9];
constexpr fixed DRONE_ACCEL = 0x40000;

// One random step of a drone's turn rate (one draw of the generator).
int16_t droneRateStep(int16_t rate);

void flyDrones();
void respawnDrones();

}  // namespace starwake
