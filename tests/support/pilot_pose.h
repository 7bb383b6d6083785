// SPDX-License-Identifier: GPL-2.0-or-later
// The pilot's pose most tests of the flight start from.
#pragma once

#include "sim/world.h"

namespace starwake::testing {

// The pilot looks along -z with right +x and up +y, so that right = forward x
// up and every product with a basis component is exact.
inline void poseThePilotAlongMinusZ() {
    shipRight = {FIXED_ONE, 0, 0};
    shipUp = {0, FIXED_ONE, 0};
    shipForward = {0, 0, -FIXED_ONE};
}

}  // namespace starwake::testing
