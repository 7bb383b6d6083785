// SPDX-License-Identifier: GPL-2.0-or-later
// An MPU-401 MIDI interface in UART mode, in software: the two ports the
// game's MIDI code talks to, answering as the card does, with what the game
// writes handed on to the host's sound outputs.
#pragma once
#include <cstdint>

#include "devices/mpu401.h"

namespace starwake::host {

constexpr uint8_t MPU_ACKNOWLEDGE = 0xFE;

// Where the interface's output goes.
struct Mpu401Wiring {
    // Every byte the game writes, to the command port (command true) or the
    // data port, in order: for the MIDI log. May be null.
    void (*portWritten)(bool command, uint8_t byte);
    // The bytes that leave on the MIDI OUT: data bytes written in UART mode.
    void (*midiOut)(uint8_t byte);
};

// Powers the interface up (intelligent mode, nothing to read) with its
// output wired as given, and returns its ports for soundHooks.
SoundHooks mpu401Emulation(const Mpu401Wiring& wiring);

// For tests: whether the interface is in UART mode, and how many bytes wait
// to be read from its data port.
bool mpu401UartMode();
int mpu401BytesWaiting();

}  // namespace starwake::host
