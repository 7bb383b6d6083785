// SPDX-License-Identifier: GPL-2.0-or-later
// The state of the devices with its starting values: every key up, the tick
// count at zero with a full second and a full minute to go, no MIDI yet.
#include "base/state_list.h"
#include "devices/keyboard.h"
#include "devices/midi.h"

namespace starwake {

keyentry keyTable[128];
tickcounterstruct tickCounters = {0, 0, 182, 60};
int16_t midiState = 0;

namespace {

const statelist stateList{{STATE(keyTable), STATE(tickCounters), STATE(midiState)}};

}  // namespace

}  // namespace starwake
