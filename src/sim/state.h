// SPDX-License-Identifier: GPL-2.0-or-later
// The state of the simulation: the world, the pilot's ship, the laser,
// the universe's buffers and the random generator.
#pragma once

namespace starwake {

// Every global of this subsystem back to its starting value.
void resetSimState();

}  // namespace starwake
