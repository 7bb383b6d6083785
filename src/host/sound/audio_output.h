// SPDX-License-Identifier: GPL-2.0-or-later
// The built-in synthesizer played live through the sound card (SDL audio):
// small buffers, so that a note sounds within a few milliseconds of the
// frame that sent it.
#pragma once
#include <string>

#include "host/sound/midi_parser.h"

namespace starwake::host {

// Opens the default audio device and starts playing; false with the reason.
bool openAudioOutput(std::string* error);
// Hands a message to the synthesizer between two of the device's buffers.
void audioOutputMessage(const MidiMessage& message);
// Stops playing and closes the device.
void closeAudioOutput();

// The device's buffer in samples and in milliseconds, once it is open.
int audioBufferSamples();
double audioBufferMilliseconds();

}  // namespace starwake::host
