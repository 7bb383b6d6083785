// SPDX-License-Identifier: GPL-2.0-or-later
// The MIDI bytes the game sends, caught by a stand-in for the MPU-401 that is
// always ready to take a byte. While a capture lives the sound hooks lead to
// the silent interface until start(); it puts the silent interface back when
// it goes.
#pragma once

#include <cstdint>
#include <vector>

#include "devices/midi.h"
#include "devices/mpu401.h"

namespace starwake::testing {

class MidiCapture {
public:
    MidiCapture() { soundHooks = noSoundInterface(); }
    ~MidiCapture() {
        soundHooks = noSoundInterface();
        if (current() == this) current() = nullptr;
    }
    MidiCapture(const MidiCapture&) = delete;
    MidiCapture& operator=(const MidiCapture&) = delete;

    // The interface is found and started: from now on every note is sent,
    // and caught in bytes.
    void start() {
        current() = this;
        soundHooks.status = ready;
        soundHooks.writeData = record;
        midiState = 1;
    }

    std::vector<uint8_t> bytes;

private:
    static MidiCapture*& current() {
        static MidiCapture* capture = nullptr;
        return capture;
    }
    static uint8_t ready() { return 0; }
    static void record(uint8_t byte) {
        if (current() != nullptr) current()->bytes.push_back(byte);
    }
};

}  // namespace starwake::testing
