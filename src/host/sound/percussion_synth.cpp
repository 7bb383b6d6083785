// SPDX-License-Identifier: GPL-2.0-or-later
// The sounds, one function each, with time t in seconds since the note
// started. The percussive ones have fixed lengths and fade to exactly zero;
// the two gated ones (the warning whistle's beep and the boost engine) move
// their level smoothly towards on or off, so that striking them again while
// they sound never clicks.
#include "host/sound/percussion_synth.h"

#include <algorithm>
#include <cmath>

namespace starwake::host {

namespace {

constexpr float TWO_PI = 6.28318531f;
constexpr float DT = 1.0f / SYNTH_RATE;

// Lengths of the struck sounds.
constexpr float LASER_LENGTH = 0.22f;
constexpr float BLAST_LENGTH = 1.0f;
constexpr float KNOCK_LENGTH = 0.4f;
constexpr float CLICK_LENGTH = 0.03f;
// The warning whistle sounds this long per note: at 30 frames a second the
// game strikes it every 67 ms, so an overheated laser beeps rather than
// drones.
constexpr float WHISTLE_BEEP = 0.045f;
// A gated sound ends when its level has fallen below this (-80 dB).
constexpr float GATED_SILENCE = 1e-4f;

float sine(float phase) { return std::sin(TWO_PI * phase); }

void advance(float* phase, float hz) {
    *phase += hz * DT;
    *phase -= std::floor(*phase);
}

// The voice's own white noise, -1..1: a 32-bit xorshift generator.
float whiteNoise(uint32_t* state) {
    uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return static_cast<float>(static_cast<int32_t>(x)) * (1.0f / 2147483648.0f);
}

// A one-pole low-pass filter. Its coefficient is taken as w / (1 + w), a
// close and cheap stand-in for 1 - exp(-w), since several cutoffs sweep
// and are worked out afresh at every sample.
float lowpass(float* state, float input, float hz) {
    const float w = TWO_PI * hz * DT;
    const float a = w / (1.0f + w);
    *state += a * (input - *state);
    return *state;
}

// Rises from 0 to 1 over the first `attack` seconds.
float onset(float t, float attack) { return std::min(1.0f, t / attack); }

// Falls from 1 to exactly 0 over the last `fade` seconds before `length`.
float tail(float t, float length, float fade) {
    return std::clamp((length - t) / fade, 0.0f, 1.0f);
}

// Moves a level towards target with time constant tau (seconds).
void approach(float* level, float target, float tau) {
    *level += (target - *level) * (1.0f - std::exp(-DT / tau));
}

// 98, the laser shot: a bright zap that drops from about 1.9 kHz to 280 Hz
// within a few hundredths of a second, its edge from a touch of frequency
// modulation that fades with the sweep.
float laserShot(SynthVoice* v, float t) {
    const float sweep = std::exp(-t / 0.04f);
    advance(&v->phase[0], 280.0f + 1600.0f * sweep);
    const float p = v->phase[0];
    const float tone = sine(p + 0.35f * sweep * sine(2.0f * p));
    if (t >= LASER_LENGTH) v->active = false;
    return 0.75f * tone * onset(t, 0.002f) * std::exp(-t / 0.06f) * tail(t, LASER_LENGTH, 0.04f);
}

// 99, a hit or an explosion: a burst of noise whose brightness falls away
// (a low-pass sweeping from 5 kHz down to 150 Hz) over a body of a low
// thud that sinks from 130 to 40 Hz.
float blast(SynthVoice* v, float t) {
    const float cutoff = 150.0f + 5000.0f * std::exp(-t / 0.07f);
    const float n = whiteNoise(&v->noise);
    const float burst = lowpass(&v->filter[1], lowpass(&v->filter[0], n, cutoff), cutoff);
    advance(&v->phase[0], 40.0f + 90.0f * std::exp(-t / 0.12f));
    const float body = sine(v->phase[0]) * onset(t, 0.003f) * std::exp(-t / 0.28f);
    if (t >= BLAST_LENGTH) v->active = false;
    return (0.8f * burst * onset(t, 0.001f) * std::exp(-t / 0.2f) + 0.5f * body) *
           tail(t, BLAST_LENGTH, 0.2f);
}

// 77, the pilot's own ship lost: a deep wooden knock. A short tick of noise
// strikes three inharmonic modes of a thick block (210, 571 and 1250 Hz)
// that ring down quickly, the lowest longest; the pitch sags a little right
// after the strike as a struck block's does.
float woodKnock(SynthVoice* v, float t) {
    constexpr float MODE_HZ[3] = {210.0f, 571.0f, 1250.0f};
    constexpr float MODE_LEVEL[3] = {1.0f, 0.45f, 0.2f};
    constexpr float MODE_DECAY[3] = {0.11f, 0.05f, 0.02f};
    const float sag = 1.0f + 0.12f * std::exp(-t / 0.008f);
    float ring = 0;
    for (int m = 0; m < 3; ++m) {
        advance(&v->phase[m], MODE_HZ[m] * sag);
        ring += MODE_LEVEL[m] * sine(v->phase[m]) * std::exp(-t / MODE_DECAY[m]);
    }
    const float n = whiteNoise(&v->noise);
    const float tick = (n - lowpass(&v->filter[0], n, 2000.0f)) * std::exp(-t / 0.0015f);
    if (t >= KNOCK_LENGTH) v->active = false;
    return (0.5f * ring + 0.35f * tick) * onset(t, 0.0005f) * tail(t, KNOCK_LENGTH, 0.1f);
}

// 71, the overheat warning: a short whistle, a pure tone that rises from
// 2.25 to 2.5 kHz as a blown whistle does, with a breath of noise.
float warningWhistle(SynthVoice* v, float t) {
    if (v->gate && t >= WHISTLE_BEEP) v->gate = false;
    approach(&v->envelope, v->gate ? 1.0f : 0.0f, 0.003f);
    advance(&v->phase[0], 2250.0f + 250.0f * (1.0f - std::exp(-t / 0.015f)));
    const float n = whiteNoise(&v->noise);
    const float breath = n - lowpass(&v->filter[0], n, 3000.0f);
    if (!v->gate && v->envelope < GATED_SILENCE) v->active = false;
    return 0.4f * v->envelope * (sine(v->phase[0]) + 0.06f * breath);
}

// 93, the boost: an engine that spools up while the note is held and winds
// down after its note off. A softly clipped oscillator over its sub-octave
// throbs ten times a second, with the hiss of the exhaust above it; the
// pitch rises from 50 to 90 Hz as the engine spools up, and the tone and
// the hiss open up with it. The clipped oscillator is rich in harmonics, so
// the engine is heard on small speakers too.
float boostEngine(SynthVoice* v) {
    approach(&v->envelope, v->gate ? 1.0f : 0.0f, v->gate ? 0.05f : 0.15f);
    approach(&v->spool, v->gate ? 1.0f : 0.0f, v->gate ? 0.35f : 0.3f);
    const float hz = 50.0f + 40.0f * v->spool;
    advance(&v->phase[0], hz);
    advance(&v->phase[1], hz * 0.5f);
    advance(&v->phase[2], 10.0f);
    const float hum = 0.6f * std::tanh(3.0f * sine(v->phase[0])) + 0.35f * sine(v->phase[1]);
    const float tone = lowpass(&v->filter[0], hum, 400.0f + 1400.0f * v->spool);
    const float n = whiteNoise(&v->noise);
    const float hiss = lowpass(&v->filter[1], n, 2500.0f) - lowpass(&v->filter[2], n, 700.0f);
    const float throb = 1.0f + 0.12f * sine(v->phase[2]);
    if (!v->gate && v->envelope < GATED_SILENCE) v->active = false;
    return v->envelope * throb * (0.2f * tone + (0.03f + 0.1f * v->spool) * hiss);
}

// Any other note: a plain percussive click, a tick of noise and a brief
// ping at 1.6 kHz.
float click(SynthVoice* v, float t) {
    const float n = whiteNoise(&v->noise);
    const float tick = (n - lowpass(&v->filter[0], n, 1500.0f)) * std::exp(-t / 0.003f);
    advance(&v->phase[0], 1600.0f);
    const float ping = sine(v->phase[0]) * std::exp(-t / 0.005f);
    if (t >= CLICK_LENGTH) v->active = false;
    return (0.35f * tick + 0.3f * ping) * tail(t, CLICK_LENGTH, 0.01f);
}

float voiceSample(SynthVoice* v) {
    const float t = static_cast<float>(v->age) * DT;
    switch (v->note) {
        case NOTE_LASER: return laserShot(v, t);
        case NOTE_BLAST: return blast(v, t);
        case NOTE_SHIP_LOST: return woodKnock(v, t);
        case NOTE_OVERHEAT: return warningWhistle(v, t);
        case NOTE_BOOST: return boostEngine(v);
        default: return click(v, t);
    }
}

// The two gated sounds are struck again in their own voice: the boost
// engine picks up from where it was, the whistle beeps anew.
bool restrikesInPlace(uint8_t note) { return note == NOTE_BOOST || note == NOTE_OVERHEAT; }

// Velocity as loudness, on the square law of General MIDI (velocity 64 is
// about 12 dB below 127).
float velocityGain(uint8_t velocity) {
    const float v = static_cast<float>(velocity & 0x7F) / 127.0f;
    return v * v;
}

// A free voice, or else the oldest that is not held, or else the oldest.
SynthVoice* freeVoice(PercussionSynth* synth) {
    SynthVoice* oldest = nullptr;
    SynthVoice* oldestHeld = nullptr;
    for (SynthVoice& v : synth->voices) {
        if (!v.active) return &v;
        SynthVoice** slot = v.gate ? &oldestHeld : &oldest;
        if (*slot == nullptr || v.order < (*slot)->order) *slot = &v;
    }
    return oldest != nullptr ? oldest : oldestHeld;
}

}  // namespace

void synthReset(PercussionSynth* synth) { *synth = PercussionSynth{}; }

void synthNoteOn(PercussionSynth* synth, uint8_t note, uint8_t velocity) {
    note &= 0x7F;
    if ((velocity & 0x7F) == 0) {
        synthNoteOff(synth, note);
        return;
    }
    if (restrikesInPlace(note)) {
        for (SynthVoice& v : synth->voices) {
            if (!v.active || v.note != note) continue;
            v.gain = velocityGain(velocity);
            v.gate = true;
            v.age = 0;
            return;
        }
    }
    SynthVoice* v = freeVoice(synth);
    *v = SynthVoice{};
    v->active = true;
    v->gate = restrikesInPlace(note);
    v->note = note;
    v->gain = velocityGain(velocity);
    v->order = ++synth->notesStarted;
    v->noise = (0x9E3779B9u * v->order) | 1u;  // never 0, different for each note
}

void synthNoteOff(PercussionSynth* synth, uint8_t note) {
    if ((note & 0x7F) != NOTE_BOOST) return;
    for (SynthVoice& v : synth->voices)
        if (v.active && v.note == NOTE_BOOST) v.gate = false;
}

void synthAllNotesOff(PercussionSynth* synth) { synthNoteOff(synth, NOTE_BOOST); }

void synthMessage(PercussionSynth* synth, const MidiMessage& m) {
    if ((m.status & 0x0F) != PERCUSSION_CHANNEL) return;
    switch (m.status & 0xF0) {
        case MIDI_NOTE_ON: synthNoteOn(synth, m.data1, m.data2); break;
        case MIDI_NOTE_OFF: synthNoteOff(synth, m.data1); break;
        case MIDI_CONTROL_CHANGE:
            if (m.data1 == MIDI_ALL_NOTES_OFF) synthAllNotesOff(synth);
            break;
        default: break;
    }
}

void synthRender(PercussionSynth* synth, float* out, std::size_t frames) {
    // The limiter's peak falls back with a time constant of 80 ms; it
    // follows any louder peak at once, so no sample passes the ceiling.
    const float release = std::exp(-1.0f / (0.08f * SYNTH_RATE));
    for (std::size_t i = 0; i < frames; ++i) {
        float mix = 0;
        for (SynthVoice& v : synth->voices) {
            if (!v.active) continue;
            mix += v.gain * voiceSample(&v);
            v.age += 1;
        }
        synth->limiterPeak = std::max(std::fabs(mix), synth->limiterPeak * release);
        const float gain =
            synth->limiterPeak > SYNTH_CEILING ? SYNTH_CEILING / synth->limiterPeak : 1.0f;
        out[i] = mix * gain;
    }
}

bool synthSilent(const PercussionSynth& synth) {
    for (const SynthVoice& v : synth.voices)
        if (v.active) return false;
    return true;
}

}  // namespace starwake::host
