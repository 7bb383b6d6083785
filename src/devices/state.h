// SPDX-License-Identifier: GPL-2.0-or-later
// The state of the devices: the key table, the tick counters, the handlers
// in force and the MIDI state.
#pragma once

namespace starwake {

// Every global of this subsystem back to its starting value.
void resetDevicesState();

}  // namespace starwake
