// SPDX-License-Identifier: GPL-2.0-or-later
// The percussion synthesizer on its own, for the page's audio worklet: one
// synthesizer, fed MIDI messages, rendering blocks into a buffer the worklet
// reads from the module's memory.
#include <emscripten.h>

#include <cstdint>

#include "host/sound/midi_parser.h"
#include "host/sound/percussion_synth.h"

namespace {

constexpr std::size_t BLOCK_MAX = 1024;  // the worklet asks for 128 at a time

starwake::host::PercussionSynth synth;
float block[BLOCK_MAX];

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void synth_start() { starwake::host::synthReset(&synth); }

EMSCRIPTEN_KEEPALIVE void synth_message(int status, int data1, int data2) {
    starwake::host::MidiMessage message{};
    message.status = static_cast<uint8_t>(status);
    message.data1 = static_cast<uint8_t>(data1 & 0x7F);
    message.data2 = static_cast<uint8_t>(data2 & 0x7F);
    message.length = 3;
    starwake::host::synthMessage(&synth, message);
}

// Renders frames samples (at most BLOCK_MAX) and returns where they are.
EMSCRIPTEN_KEEPALIVE float* synth_render(int frames) {
    std::size_t n = frames < 0 ? 0 : static_cast<std::size_t>(frames);
    if (n > BLOCK_MAX) n = BLOCK_MAX;
    starwake::host::synthRender(&synth, block, n);
    return block;
}
}
