// SPDX-License-Identifier: GPL-2.0-or-later
// How much of the sound card's time the built-in synthesizer takes: seconds
// of sound rendered per second of computing, with one note sounding and
// with every voice busy (the game's loudest moments), beside a plain sine
// oscillator rendered the same way as a yardstick, just before and just
// after each case.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench_common.h"
#include "host/sound/percussion_synth.h"

using namespace starwake;
using namespace starwake::host;

namespace {

using clock_type = std::chrono::steady_clock;

constexpr std::size_t BUFFER = 256;  // the live output's buffer
constexpr double SECONDS = 20.0;

volatile float sink;

// Renders SECONDS of sound buffer by buffer, calling strike before each
// buffer; returns the seconds it took.
template <typename Strike>
double timeRendering(PercussionSynth* synth, Strike&& strike) {
    std::vector<float> out(BUFFER);
    const auto buffers = static_cast<std::size_t>(SECONDS * SYNTH_RATE / BUFFER);
    const auto start = clock_type::now();
    for (std::size_t b = 0; b < buffers; ++b) {
        strike(b);
        synthRender(synth, out.data(), BUFFER);
        sink = out[BUFFER - 1];
    }
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

void report(const char* name, double seconds) {
    std::printf("%-44s %8.0f x real time, %5.2f %% of each buffer\n", name, SECONDS / seconds,
                100.0 * seconds / SECONDS);
}

// The yardstick: one sine oscillator, as plain as it gets; the seconds it
// takes to render SECONDS of sound.
double sineSeconds() {
    std::vector<float> out(BUFFER);
    float phase = 0;
    const auto buffers = static_cast<std::size_t>(SECONDS * SYNTH_RATE / BUFFER);
    const auto start = clock_type::now();
    for (std::size_t b = 0; b < buffers; ++b) {
        for (float& x : out) {
            x = std::sin(6.2831853f * phase);
            phase += 440.0f / SYNTH_RATE;
            phase -= std::floor(phase);
        }
        sink = out[BUFFER - 1];
    }
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// A case between two measures of the yardstick.
template <typename Case>
void between(const char* name, Case&& run) {
    const double before = sineSeconds();
    const double seconds = run();
    const double after = sineSeconds();
    report(name, seconds);
    std::printf("%-44s %8.2f sine oscillators\n", "", 2 * seconds / (before + after));
}

}  // namespace

int main() {
    starwake::bench::printMachine();
    report("one plain sine oscillator (yardstick)", sineSeconds());

    PercussionSynth synth;
    between("the boost engine alone", [&] {
        synthReset(&synth);
        return timeRendering(&synth, [&](std::size_t b) {
            if (b == 0) synthNoteOn(&synth, NOTE_BOOST, 127);
        });
    });

    // Every voice busy: a shot and a blast struck at every buffer that finds
    // a voice free, the boost held throughout.
    const uint8_t notes[] = {NOTE_LASER, NOTE_BLAST, NOTE_SHIP_LOST, NOTE_OVERHEAT};
    between("all 16 voices busy", [&] {
        synthReset(&synth);
        return timeRendering(&synth, [&](std::size_t b) {
            if (b == 0) synthNoteOn(&synth, NOTE_BOOST, 127);
            for (const SynthVoice& v : synth.voices) {
                if (!v.active) synthNoteOn(&synth, notes[b % 4], 127);
            }
        });
    });
}
