// SPDX-License-Identifier: GPL-2.0-or-later
// Percussion notes on an MPU-401 interface in UART mode, channel 10.
#pragma once
#include <cstdint>

namespace starwake {

// -1 off by option, 0 no interface found, 1 started: notes sound only at 1.
extern int16_t midiState;

// Whether notes sound: the interface was found and started.
bool midiStarted();
// A percussion note on, or off, when the MIDI interface has been started;
// nothing otherwise. Every sound of the game goes through these two.
void playNote(int16_t note, int16_t velocity);
void stopNote(int16_t note);

int16_t midiDetect();
void midiStart();
void midiNoteOn(int16_t note, int16_t velocity);
void midiNoteOff(int16_t note);
void midiAllNotesOff();
void midiStop();

}  // namespace starwake
