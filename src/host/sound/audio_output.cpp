// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/sound/audio_output.h"

#include <SDL.h>

#include "host/sound/percussion_synth.h"

namespace starwake::host {

namespace {

// 256 samples at 48 kHz are 5.3 ms: with the sound server's own buffering
// a note is heard well within 20 ms of being sent.
constexpr int BUFFER_SAMPLES = 256;

SDL_AudioDeviceID device = 0;
SDL_AudioSpec obtained{};
PercussionSynth synth;  // touched by the audio thread, and by the game only under the device lock

void fill(void*, Uint8* stream, int length) {
    synthRender(&synth, reinterpret_cast<float*>(stream),
                static_cast<std::size_t>(length) / sizeof(float));
}

}  // namespace

bool openAudioOutput(std::string* error) {
    // The host handles Ctrl+C itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *error = SDL_GetError();
        return false;
    }
    synthReset(&synth);
    SDL_AudioSpec wanted{};
    wanted.freq = SYNTH_RATE;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = BUFFER_SAMPLES;
    wanted.callback = fill;
    // SDL converts to whatever rate and format the device wants; the buffer
    // is the device's own, so that its length is the latency it adds.
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device == 0) {
        *error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void audioOutputMessage(const MidiMessage& message) {
    if (device == 0) return;
    SDL_LockAudioDevice(device);
    synthMessage(&synth, message);
    SDL_UnlockAudioDevice(device);
}

void closeAudioOutput() {
    if (device == 0) return;
    SDL_CloseAudioDevice(device);
    device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int audioBufferSamples() { return device != 0 ? obtained.samples : 0; }

double audioBufferMilliseconds() {
    return device != 0 ? 1000.0 * obtained.samples / obtained.freq : 0.0;
}

}  // namespace starwake::host
