// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/sound/midi_parser.h"

namespace starwake::host {

namespace {

// Data bytes a channel message of this status carries.
uint8_t dataBytesOf(uint8_t status) {
    const uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

}  // namespace

bool midiParseByte(MidiParser* p, uint8_t byte, MidiMessage* out) {
    if (byte >= 0xF8) return false;  // real-time: clock, start, stop, reset...
    if (byte >= 0xF0) {
        // System exclusive and system common messages carry nothing a
        // synthesizer of percussion acts on; their data bytes are skipped
        // until the next status byte, and they end running status.
        p->runningStatus = 0;
        p->count = 0;
        p->inSystemMessage = byte != 0xF7;
        return false;
    }
    if (byte >= 0x80) {
        p->runningStatus = byte;
        p->count = 0;
        p->inSystemMessage = false;
        return false;
    }
    if (p->inSystemMessage || p->runningStatus == 0) return false;
    p->data[p->count++] = byte;
    const uint8_t needed = dataBytesOf(p->runningStatus);
    if (p->count < needed) return false;
    p->count = 0;
    *out = MidiMessage{p->runningStatus, p->data[0], needed == 2 ? p->data[1] : uint8_t{0},
                       static_cast<uint8_t>(needed + 1)};
    return true;
}

}  // namespace starwake::host
