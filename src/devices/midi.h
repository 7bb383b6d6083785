// Percussion notes on an MPU-401 interface in UART mode, channel 10.
#pragma once
#include <cstdint>

namespace starwake {

int16_t midiDetect();
void midiStart();
void midiNoteOn(int16_t note, int16_t velocity);
void midiNoteOff(int16_t note);
void midiAllNotesOff();
void midiStop();

}  // namespace starwake
