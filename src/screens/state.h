// SPDX-License-Identifier: GPL-2.0-or-later
// The state of the screens: the game palette and its fades, the
// instruments' memory and the credits.
#pragma once

namespace starwake {

// Every global of this subsystem back to its starting value.
void resetScreensState();

}  // namespace starwake
