// SPDX-License-Identifier: GPL-2.0-or-later
// The sound service: the four operations of an MPU-401 MIDI interface's
// ports, which the host fills with its own outputs (a synthesizer, an
// external MIDI port, a log). The defaults are an empty slot: the status
// port floats high, so no interface is ever found.
#pragma once
#include <cstdint>

namespace starwake {

struct SoundHooks {
    uint8_t (*status)();               // read port 0x331
    void (*command)(uint8_t command);  // write port 0x331
    uint8_t (*readData)();             // read port 0x330
    void (*writeData)(uint8_t byte);   // write port 0x330
};

extern SoundHooks soundHooks;

SoundHooks noSoundInterface();

}  // namespace starwake
