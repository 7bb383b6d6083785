// The computer-flown ships in the slots no pilot takes.
#pragma once
#include <cstdint>

#include "render/fixed.h"

namespace starwake {

extern const int16_t DRONE_TURN_STEPS[9];
constexpr fixed DRONE_ACCEL = 0x40000;

void flyDrones();
void respawnDrones();

}  // namespace starwake
