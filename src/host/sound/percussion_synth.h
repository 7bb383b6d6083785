// SPDX-License-Identifier: GPL-2.0-or-later
// The built-in percussion synthesizer: the game's notes on MIDI channel 10
// made into sound by code, with no sample set and no soundfont. Each note
// the game plays has a sound designed for its event; any other note is a
// plain click. It renders into a buffer, so the same notes at the same
// sample positions always give the same samples: the live output plays it
// through the sound card, the capture writes it to a file, the tests look
// at it directly.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/percussion_notes.h"
#include "host/sound/midi_parser.h"

namespace starwake::host {

constexpr int SYNTH_RATE = 48000;  // samples a second, mono
constexpr int SYNTH_VOICES = 16;
// The limiter keeps the mix at or below this, however many notes sound.
constexpr float SYNTH_CEILING = 0.89f;  // about -1 dB of full scale

struct SynthVoice {
    bool active = false;
    bool gate = false;  // held (the boost until its note off, the whistle's beep)
    uint8_t note = 0;
    float gain = 0;               // loudness from the velocity
    uint32_t age = 0;             // samples since the note started (or was struck again)
    uint32_t order = 0;           // start order, so the oldest voice can be taken
    float envelope = 0;           // the gated sounds' level, moving smoothly
    float spool = 0;              // the boost engine's run-up, 0..1
    float phase[3] = {0, 0, 0};   // oscillator phases, in cycles
    float filter[3] = {0, 0, 0};  // one-pole filter states
    uint32_t noise = 1;           // the voice's own noise generator
};

struct PercussionSynth {
    std::array<SynthVoice, SYNTH_VOICES> voices{};
    uint32_t notesStarted = 0;
    float limiterPeak = 0;
};

// Every voice silent, the limiter at rest.
void synthReset(PercussionSynth* synth);

// Starts a note; velocity 0 stops it, as in MIDI.
void synthNoteOn(PercussionSynth* synth, uint8_t note, uint8_t velocity);
// Only the sustained boost note listens; the others die away on their own.
void synthNoteOff(PercussionSynth* synth, uint8_t note);
// Lets every held note die away.
void synthAllNotesOff(PercussionSynth* synth);

// Acts on a message on the percussion channel; others are not for it.
void synthMessage(PercussionSynth* synth, const MidiMessage& message);

// Renders the next frames samples into out (mono, -1..1).
void synthRender(PercussionSynth* synth, float* out, std::size_t frames);

// Whether nothing sounds: the voices have all died away.
bool synthSilent(const PercussionSynth& synth);

}  // namespace starwake::host
