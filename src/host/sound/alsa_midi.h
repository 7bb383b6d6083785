// SPDX-License-Identifier: GPL-2.0-or-later
// An external synthesizer through the ALSA sequencer (RtMidi): the game's
// MIDI messages go out as they are to the port the player names, and
// --midi-list shows which ports there are.
#pragma once
#include <string>
#include <vector>

#include "host/sound/midi_parser.h"

namespace starwake::host {

// The sequencer's MIDI output ports; false (and why) when there is no ALSA
// sequencer on this machine.
bool alsaOutputPorts(std::vector<std::string>* names, std::string* error);

// The port that `wanted` names: the one called exactly that, or else the
// first whose name contains it, letter case aside (so "fluid" finds
// "FLUID Synth (1234):Synth input port (1234:0) 128:0"); -1 when none does.
int choosePort(const std::vector<std::string>& names, const std::string& wanted);

// Connects to the port that `wanted` names; false with a message that says
// why (no sequencer, no such port).
bool openAlsaOutput(const std::string& wanted, std::string* error);
void alsaOutputMessage(const MidiMessage& message);
// Lets a held note go (all notes off on the percussion channel), then
// disconnects.
void closeAlsaOutput();

// Keeps the ALSA library's own error lines off the console: where a device
// is missing, the host says so once, in its own words.
void quietAlsaLibrary();

}  // namespace starwake::host
