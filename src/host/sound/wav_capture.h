// SPDX-License-Identifier: GPL-2.0-or-later
// --sound-capture=FILE.wav: the built-in synthesizer rendered in game time
// into a WAV file (48 kHz, mono, 16-bit). Each note starts at the sample of
// the game's tick count when it was sent, so with a simulated clock
// (--ticks-per-frame) a game writes the same file every time.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "host/sound/midi_parser.h"

namespace starwake::host {

// Creates the file with a header for no samples yet.
bool openSoundCapture(const std::string& path, std::string* error);
// Renders up to the start of `tick`, then lets the synthesizer act on the message.
void captureMidiMessage(const MidiMessage& message, uint64_t tick);
// Renders up to the end of the game at `endTick`, lets held notes go and
// renders until every sound has died away; then fixes the header's sizes.
void closeSoundCapture(uint64_t endTick);

// The first sample of a tick: ticks come 1193182 / 65536 times a second.
uint64_t captureSampleOfTick(uint64_t tick);

// The 44-byte header of a WAV file of `samples` mono 16-bit samples at the
// synthesizer's rate.
std::array<uint8_t, 44> wavHeader(uint32_t samples);

}  // namespace starwake::host
