/*
 * Turns timed MIDI messages into a WAV file by running a private synthesizer on game time. The
 * number of samples written serves as the clock: a message first has the sound rendered up to its
 * own tick and only then changes the synthesizer, so its effect begins at that sample. The file
 * opens with a header for zero samples, and closing renders the tail and writes the header again
 * with the real sizes. Messages and closing do nothing while no file is open.
 */
#include "host/sound/wav_capture.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/printable.h"
#include "host/sound/percussion_synth.h"
#include "host/system/file_writer.h"
#include "host/system/ticks.h"

namespace starwake::host {

namespace {

constexpr uint32_t HEADER_BYTES = 44;
// A WAV file counts its bytes in 32 bits: about 12 hours of this format.
constexpr uint64_t MAX_SAMPLES = (0xFFFFFFFFull - HEADER_BYTES) / 2;
// However long a sound would ring on, the capture ends this long after the game.
constexpr uint64_t MAX_TAIL_SAMPLES = 10ull * SYNTH_RATE;

std::FILE* wavFile = nullptr;
std::string wavPath;
PercussionSynth synth;
uint64_t samplesWritten = 0;
// Set once the size limit is reached, so that the notice is printed once and the tail loop in
// closeSoundCapture can end.
bool full = false;

// Low byte first, as WAV wants it, whatever the machine's own order: 0x1234 is stored as 34 12.
void put16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
}

// Renders and writes samples until `until` (or the file's limit).
void renderUntil(uint64_t until) {
    constexpr std::size_t CHUNK = 1024;
    float samples[CHUNK];
    uint8_t bytes[2 * CHUNK];
    until = std::min(until, MAX_SAMPLES);
    // A target already reached writes nothing, so several messages in one tick all take effect at
    // the same sample.
    while (samplesWritten < until) {
        const auto n = static_cast<std::size_t>(std::min<uint64_t>(CHUNK, until - samplesWritten));
        synthRender(&synth, samples, n);
        for (std::size_t i = 0; i < n; ++i) {
            // Scaling by 32767 keeps both ends within 16 bits: 1.0 gives 32767 and -1.0 gives
            // -32767, stored as 0x8001.
            const long s = std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f);
            put16(&bytes[2 * i], static_cast<uint32_t>(s) & 0xFFFF);
        }
        std::fwrite(bytes, 2, n, wavFile);
        samplesWritten += n;
    }
    if (samplesWritten >= MAX_SAMPLES && !full) {
        full = true;
        std::fprintf(stderr, "starwake: the sound capture %s is full (12 hours); it stops here\n",
                     wavPath.c_str());
    }
}

}  // namespace

// Multiplies before dividing, from tick 0 each time, so rounding never adds up: tick 1 starts at
// sample 2636 and tick 2 at 5272, both rounded down.
uint64_t captureSampleOfTick(uint64_t tick) { return tick * (SYNTH_RATE * PIT_DIVISOR) / PIT_HZ; }

std::array<uint8_t, 44> wavHeader(uint32_t samples) {
    std::array<uint8_t, 44> h{};
    const uint32_t dataBytes = samples * 2;
    std::memcpy(&h[0], "RIFF", 4);
    // The size of all that follows this field, which is the 44 bytes less the first 8, plus the
    // data: 48000 samples make 96000 data bytes and 96036 here.
    put32(&h[4], 36 + dataBytes);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    put32(&h[16], 16);              // size of the format block
    put16(&h[20], 1);               // PCM
    put16(&h[22], 1);               // mono
    put32(&h[24], SYNTH_RATE);      // samples a second
    put32(&h[28], SYNTH_RATE * 2);  // bytes a second
    put16(&h[32], 2);               // bytes a sample
    put16(&h[34], 16);              // bits a sample
    std::memcpy(&h[36], "data", 4);
    put32(&h[40], dataBytes);
    return h;
}

bool openSoundCapture(const std::string& path, std::string* error) {
    std::string why;
    wavFile = openLogFile(path, &why);
    if (wavFile == nullptr) {
        *error = "cannot write the sound capture \"" + printable(path) + "\": " + why;
        return false;
    }
    wavPath = path;
    synthReset(&synth);
    samplesWritten = 0;
    full = false;
    const auto header = wavHeader(0);
    std::fwrite(header.data(), 1, header.size(), wavFile);
    return true;
}

void captureMidiMessage(const MidiMessage& message, uint64_t tick) {
    if (wavFile == nullptr) return;
    renderUntil(captureSampleOfTick(tick));
    synthMessage(&synth, message);
}

void closeSoundCapture(uint64_t endTick) {
    if (wavFile == nullptr) return;
    renderUntil(captureSampleOfTick(endTick));
    // Only after the game's last tick is rendered, or a held boost would wind down too early.
    synthAllNotesOff(&synth);
    const uint64_t last = samplesWritten + MAX_TAIL_SAMPLES;
    // Goes in steps of 4800 samples and looks for silence between them, so up to a tenth of a
    // second of silence may end the file. The test of full is needed because renderUntil stops
    // advancing at the limit, and a voice still sounding would keep this loop running forever.
    while (!synthSilent(synth) && samplesWritten < last && !full)
        renderUntil(std::min(last, samplesWritten + SYNTH_RATE / 10));
    const auto header = wavHeader(static_cast<uint32_t>(samplesWritten));
    std::fseek(wavFile, 0, SEEK_SET);
    std::fwrite(header.data(), 1, header.size(), wavFile);
    if (std::fclose(wavFile) != 0)
        std::fprintf(stderr, "starwake: the sound capture %s was not written completely\n",
                     wavPath.c_str());
    wavFile = nullptr;
}

}  // namespace starwake::host
