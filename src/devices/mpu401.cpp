// SPDX-License-Identifier: GPL-2.0-or-later
#include "devices/mpu401.h"

namespace starwake {

namespace {

// Bit 0x40 stays set, so midiDetect uses up its 10000 reads and returns 0.
uint8_t floatingStatus() { return 0xFF; }
void ignoredCommand(uint8_t) {}
uint8_t floatingData() { return 0xFF; }
void ignoredData(uint8_t) {}

}  // namespace

SoundHooks noSoundInterface() {
    return SoundHooks{floatingStatus, ignoredCommand, floatingData, ignoredData};
}

// All four pointers start non-null, because callers call through them untested.
SoundHooks soundHooks = noSoundInterface();

}  // namespace starwake
