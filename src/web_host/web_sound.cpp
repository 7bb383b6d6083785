// SPDX-License-Identifier: GPL-2.0-or-later
#include "web_host/web_sound.h"

#include <emscripten.h>

#include "devices/mpu401.h"
#include "host/sound/midi_parser.h"
#include "host/sound/mpu401_emulation.h"

namespace starwake::web {

namespace {

// Collects the bytes the emulated MPU-401 sends into whole MIDI messages and hands each one to the
// page. The parser keeps its state between bytes, so a message may arrive over several calls of
// midiOut, which calls the page only when one is complete.
host::MidiParser parser;

EM_JS(void, pageMidiMessage, (int status, int data1, int data2),
      { Module.page.midiMessage(status, data1, data2); });

void midiOut(uint8_t byte) {
    host::MidiMessage message{};
    if (host::midiParseByte(&parser, byte, &message)) {
        pageMidiMessage(message.status, message.data1, message.data2);
    }
}

}  // namespace

void startWebSound() {
    // A restart forgets any half-received message.
    parser = host::MidiParser{};
    soundHooks = host::mpu401Emulation(host::Mpu401Wiring{nullptr, midiOut});
}

}  // namespace starwake::web
