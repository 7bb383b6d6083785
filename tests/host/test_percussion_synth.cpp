// SPDX-License-Identifier: GPL-2.0-or-later
// The built-in percussion synthesizer, rendered offline: every note of the
// game sounds and dies away, the five sounds differ clearly, the boost holds
// until its note off, and no crowd of notes gets past full scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "host/sound/percussion_synth.h"

namespace starwake::host {
namespace {

using Samples = std::vector<float>;

constexpr std::size_t samples(double seconds) {
    return static_cast<std::size_t>(seconds * SYNTH_RATE);
}

void render(PercussionSynth* synth, Samples* out, double seconds) {
    const std::size_t start = out->size();
    out->resize(start + samples(seconds));
    synthRender(synth, out->data() + start, out->size() - start);
}

// One note as the game plays it, rendered for `seconds`; the boost is held
// for `hold` seconds first.
Samples play(uint8_t note, uint8_t velocity, double seconds, double hold = 0.5) {
    PercussionSynth synth;
    synthReset(&synth);
    synthNoteOn(&synth, note, velocity);
    Samples out;
    if (note == NOTE_BOOST) {
        render(&synth, &out, hold);
        synthNoteOff(&synth, note);
    }
    render(&synth, &out, seconds - static_cast<double>(out.size()) / SYNTH_RATE);
    return out;
}

float peak(const Samples& s, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    float p = 0;
    for (std::size_t i = from; i < std::min(to, s.size()); ++i) p = std::max(p, std::fabs(s[i]));
    return p;
}

double rms(const Samples& s, std::size_t from, std::size_t to) {
    double sum = 0;
    to = std::min(to, s.size());
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

// Seconds after which every sample is exactly zero.
double soundingFor(const Samples& s) {
    std::size_t last = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] != 0.0f) last = i + 1;
    return static_cast<double>(last) / SYNTH_RATE;
}

struct GameNote {
    const char* event;
    uint8_t note;
    uint8_t velocity;
    double length;  // seconds the sound may last at most (the boost: after its note off)
};

// The notes of the game at the velocities it plays them.
const GameNote GAME_NOTES[] = {
    {"laser shot", NOTE_LASER, 96, 0.25},
    {"hit or explosion", NOTE_BLAST, 127, 1.05},
    {"own ship lost", NOTE_SHIP_LOST, 127, 0.45},
    {"overheat warning", NOTE_OVERHEAT, 112, 0.1},
    {"boost", NOTE_BOOST, 127, 2.0},
};

TEST(PercussionSynth, EveryGameNoteSoundsAndThenFallsSilent) {
    for (const GameNote& n : GAME_NOTES) {
        SCOPED_TRACE(n.event);
        const Samples s = play(n.note, n.velocity, 3.0);
        EXPECT_GT(peak(s, 0, samples(0.05)), 0.05f) << "heard at once";
        EXPECT_GT(peak(s), 0.2f);
        EXPECT_GT(rms(s, 0, samples(0.1)), 0.02);
        const double end = n.note == NOTE_BOOST ? 0.5 + n.length : n.length;
        EXPECT_LT(soundingFor(s), end) << "silent once it has died away";
        EXPECT_GT(soundingFor(s), end / 4);
    }
    // Any other note is a plain click.
    const Samples click = play(60, 100, 1.0);
    EXPECT_GT(peak(click), 0.1f);
    EXPECT_LT(soundingFor(click), 0.05);
}

TEST(PercussionSynth, VoicesEndAndTheSynthesizerKnowsIt) {
    PercussionSynth synth;
    synthReset(&synth);
    EXPECT_TRUE(synthSilent(synth));
    for (const GameNote& n : GAME_NOTES) synthNoteOn(&synth, n.note, n.velocity);
    synthNoteOff(&synth, NOTE_BOOST);
    EXPECT_FALSE(synthSilent(synth));
    Samples s;
    render(&synth, &s, 2.5);
    EXPECT_TRUE(synthSilent(synth));
    Samples after;
    render(&synth, &after, 0.5);
    EXPECT_EQ(peak(after), 0.0f);
}

// The power spectrum of the first `window` seconds, in 10 Hz steps up to
// 8 kHz.
std::vector<double> spectrum(const Samples& s, double window) {
    const std::size_t n = std::min(samples(window), s.size());
    std::vector<double> power;
    for (int hz = 10; hz <= 8000; hz += 10) {
        std::complex<double> sum = 0;
        const double w = 2 * M_PI * hz / SYNTH_RATE;
        for (std::size_t i = 0; i < n; ++i) sum += std::polar(static_cast<double>(s[i]), -w * i);
        power.push_back(std::norm(sum));
    }
    return power;
}

// 1 for spectra of the same shape, 0 for spectra with nothing in common.
double similarity(const std::vector<double>& a, const std::vector<double>& b) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    return ab / std::sqrt(aa * bb);
}

// Seconds until 90 % of the sound's energy has sounded.
double mostEnergyBy(const Samples& s) {
    double energy = 0;
    for (float x : s) energy += static_cast<double>(x) * x;
    double running = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        running += static_cast<double>(s[i]) * s[i];
        if (running >= energy * 0.9) return static_cast<double>(i) / SYNTH_RATE;
    }
    return 0;
}

TEST(PercussionSynth, TheFiveSoundsDifferClearly) {
    // Two sounds differ clearly when their spectra have little in common, or
    // when one lasts half as long again as the other.
    std::vector<std::vector<double>> spectra;
    std::vector<double> lengths;
    for (const GameNote& n : GAME_NOTES) {
        const Samples s = play(n.note, n.velocity, 3.0, 1.0);
        spectra.push_back(spectrum(s, 0.2));
        lengths.push_back(mostEnergyBy(s));
    }
    for (std::size_t i = 0; i < spectra.size(); ++i) {
        for (std::size_t j = i + 1; j < spectra.size(); ++j) {
            const double alike = similarity(spectra[i], spectra[j]);
            const double longer =
                std::max(lengths[i], lengths[j]) / std::min(lengths[i], lengths[j]);
            EXPECT_TRUE(alike < 0.3 || longer >= 1.5)
                << GAME_NOTES[i].event << " and " << GAME_NOTES[j].event << ": spectra alike "
                << alike << ", lengths " << lengths[i] << " s and " << lengths[j] << " s";
        }
    }
}

TEST(PercussionSynth, TheBoostHoldsUntilItsNoteOffThenDiesAway) {
    PercussionSynth synth;
    synthReset(&synth);
    synthNoteOn(&synth, NOTE_BOOST, 127);
    Samples s;
    render(&synth, &s, 3.0);
    // Neither another note's note off nor the boost struck again ends it.
    synthNoteOn(&synth, NOTE_LASER, 96);
    synthNoteOff(&synth, NOTE_LASER);
    synthNoteOn(&synth, NOTE_BOOST, 127);
    render(&synth, &s, 1.0);
    int boostVoices = 0;
    for (const SynthVoice& v : synth.voices) boostVoices += v.active && v.note == NOTE_BOOST;
    EXPECT_EQ(boostVoices, 1) << "struck again, the engine runs on in its own voice";
    synthNoteOff(&synth, NOTE_BOOST);
    render(&synth, &s, 3.0);

    // Steady from the end of the run-up to the note off, 100 ms at a time
    // (but for the laser shot's quarter of a second).
    const double steady = rms(s, samples(1.0), samples(1.1));
    EXPECT_GT(steady, 0.05);
    for (double t = 1.0; t < 3.9; t += 0.1) {
        if (t > 2.95 && t < 3.25) continue;
        const double level = rms(s, samples(t), samples(t + 0.1));
        EXPECT_NEAR(level, steady, steady * 0.25) << "at " << t << " s";
    }
    // Then it dies away: quieter and quieter, then nothing.
    const double after = rms(s, samples(4.1), samples(4.2));
    EXPECT_LT(after, steady * 0.6);
    EXPECT_LT(rms(s, samples(4.5), samples(4.6)), after);
    EXPECT_LT(soundingFor(s), 6.0);
    EXPECT_GT(soundingFor(s), 4.2);
}

TEST(PercussionSynth, NotesOffAndVelocityZeroLetTheBoostGo) {
    struct Case {
        const char* what;
        MidiMessage stop;
        bool stops;
    };
    const Case cases[] = {
        {"note off", {0x89, NOTE_BOOST, 0, 3}, true},
        {"note on at velocity 0", {0x99, NOTE_BOOST, 0, 3}, true},
        {"all notes off", {0xB9, 123, 0, 3}, true},
        {"note off on another channel", {0x88, NOTE_BOOST, 0, 3}, false},
        {"another controller", {0xB9, 7, 0, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PercussionSynth synth;
        synthReset(&synth);
        synthMessage(&synth, MidiMessage{0x99, NOTE_BOOST, 127, 3});
        Samples s;
        render(&synth, &s, 0.5);
        synthMessage(&synth, c.stop);
        render(&synth, &s, 3.0);
        EXPECT_EQ(synthSilent(synth), c.stops);
    }
    // Notes on other channels are not for a percussion synthesizer.
    PercussionSynth synth;
    synthReset(&synth);
    synthMessage(&synth, MidiMessage{0x90, NOTE_LASER, 127, 3});
    EXPECT_TRUE(synthSilent(synth));
}

TEST(PercussionSynth, VelocityIsLoudness) {
    for (const GameNote& n : GAME_NOTES) {
        SCOPED_TRACE(n.event);
        const double loud = rms(play(n.note, 127, 1.0), 0, samples(0.3));
        const double medium = rms(play(n.note, 96, 1.0), 0, samples(0.3));
        const double soft = rms(play(n.note, 32, 1.0), 0, samples(0.3));
        EXPECT_GT(loud, medium * 1.4);
        EXPECT_GT(medium, soft * 4);
        EXPECT_GT(soft, 0.0);
    }
}

TEST(PercussionSynth, ManyNotesAtOnceStayWithinFullScale) {
    // Sixteen notes struck together, the loudest of the game's, then forty
    // more than the voices can hold.
    for (int notes : {16, 56}) {
        SCOPED_TRACE(notes);
        PercussionSynth synth;
        synthReset(&synth);
        for (int i = 0; i < notes; ++i) {
            const GameNote& n = GAME_NOTES[i % 5];
            synthNoteOn(&synth, n.note, 127);
        }
        Samples s;
        render(&synth, &s, 2.0);
        EXPECT_LE(peak(s), SYNTH_CEILING + 1e-6f);
        EXPECT_LT(peak(s), 1.0f) << "within full scale";
        EXPECT_GT(peak(s), 0.5f) << "loud, not muted";
        for (float x : s) ASSERT_TRUE(std::isfinite(x));
    }
}

TEST(PercussionSynth, TheWarningBeepsWithoutPilingUp) {
    // Every second frame at 30 frames a second, for two seconds.
    PercussionSynth synth;
    synthReset(&synth);
    Samples s;
    for (int i = 0; i < 30; ++i) {
        synthNoteOn(&synth, NOTE_OVERHEAT, 112);
        render(&synth, &s, 2.0 / 30);
        int voices = 0;
        for (const SynthVoice& v : synth.voices) voices += v.active;
        EXPECT_LE(voices, 1);
    }
    // Each beep stops before the next: a gap of near silence between them.
    const std::size_t period = samples(2.0 / 30);
    for (std::size_t beep = 0; beep + 1 < 30; ++beep) {
        const std::size_t start = beep * period;
        EXPECT_GT(rms(s, start, start + samples(0.03)), 0.1);
        EXPECT_LT(peak(s, start + samples(0.060), start + period), 0.01f);
    }
}

TEST(PercussionSynth, TheSameNotesGiveTheSameSamples) {
    auto scene = [] {
        PercussionSynth synth;
        synthReset(&synth);
        Samples s;
        for (int i = 0; i < 10; ++i) {
            synthNoteOn(&synth, NOTE_LASER, 96);
            if (i % 3 == 0) synthNoteOn(&synth, NOTE_BLAST, 127);
            if (i == 2) synthNoteOn(&synth, NOTE_BOOST, 127);
            render(&synth, &s, 0.11);
        }
        synthNoteOff(&synth, NOTE_BOOST);
        render(&synth, &s, 1.0);
        return s;
    };
    EXPECT_EQ(scene(), scene());
}

}  // namespace
}  // namespace starwake::host
