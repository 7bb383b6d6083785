// SPDX-License-Identifier: GPL-2.0-or-later
// The MIDI byte stream taken apart into whole channel messages, the way a
// synthesizer listening on a MIDI cable does: status bytes start messages,
// data bytes after a message reuse its status (running status), real-time
// bytes may fall anywhere and are passed over, and system messages are
// skipped.
#pragma once
#include <cstdint>

namespace starwake::host {

struct MidiMessage {
    uint8_t status;  // 0x80..0xEF: kind in the high nibble, channel 0..15 in the low
    uint8_t data1;
    uint8_t data2;   // 0 for the one-data-byte kinds (program change, channel pressure)
    uint8_t length;  // 2 or 3 bytes on the wire
};

struct MidiParser {
    uint8_t runningStatus = 0;  // 0: none (data bytes are dropped)
    uint8_t data[2] = {0, 0};
    uint8_t count = 0;             // data bytes gathered for the current message
    bool inSystemMessage = false;  // skipping a system exclusive or common message
};

// Takes one byte; true when it completed a channel message, given in *out.
bool midiParseByte(MidiParser* parser, uint8_t byte, MidiMessage* out);

// MIDI's own names for what the synthesizers act on.
constexpr uint8_t MIDI_NOTE_OFF = 0x80;
constexpr uint8_t MIDI_NOTE_ON = 0x90;
constexpr uint8_t MIDI_CONTROL_CHANGE = 0xB0;
constexpr uint8_t MIDI_ALL_NOTES_OFF = 123;
constexpr uint8_t PERCUSSION_CHANNEL = 9;  // channel 10 counted from 1

}  // namespace starwake::host
