// SPDX-License-Identifier: GPL-2.0-or-later
// The host's sound: an MPU-401 in UART mode in place of the MIDI card, and
// behind it the outputs the options choose. The game's bytes are the same
// for every output.
#pragma once
#include <cstdint>
#include <string>

namespace starwake::host {

// The sound's part of the host options.
struct SoundSettings {
    bool noSound = false;
    bool headless = false;  // no window: no built-in synthesizer unless a port is named
    std::string midiPort;   // empty: the built-in synthesizer
    std::string midiLog;
    std::string soundCapture;
};

// The frame under way, for the MIDI log's lines: the host's frame count.
using FrameSource = uint32_t (*)();

// Puts the interface in the game's sound hooks. Nothing is opened yet: the
// outputs open when the game first looks for its MIDI interface, so that
// with -M (which may come from an option file) nothing ever is. With
// --no-sound the game is told to look for none. frame numbers the MIDI
// log's lines (none: every line is of frame 0).
void startSound(const SoundSettings& options, FrameSource frame);

// Closes every output: the live one stops, the capture gets its tail, the
// log its last line. endTick is the game's tick count at the end.
void stopSound(uint64_t endTick);

// --midi-list: prints the ports on standard output and returns 0, or says
// why there are none and returns 2.
int listMidiPorts();

}  // namespace starwake::host
