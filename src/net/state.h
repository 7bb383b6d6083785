// SPDX-License-Identifier: GPL-2.0-or-later
// The state of the network game.
#pragma once

namespace starwake {

// Every global of this subsystem back to its starting value.
void resetNetState();

}  // namespace starwake
