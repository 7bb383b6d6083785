// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/sound/sound.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/host_interface.h"
#include "devices/mpu401.h"
#include "host/sound/alsa_midi.h"
#include "host/sound/audio_output.h"
#include "host/sound/midi_log.h"
#include "host/sound/midi_parser.h"
#include "host/sound/mpu401_emulation.h"
#include "host/sound/wav_capture.h"
#include "host/system/ticks.h"

namespace starwake::host {

namespace {

// The output that plays while the game runs, besides the log and the capture.
enum class LiveOutput { NONE, SYNTHESIZER, EXTERNAL };

// The output startSound chose, which may still be unopened; liveOpen tells whether it really
// plays. Code that sends to an output or closes one tests both.
LiveOutput live = LiveOutput::NONE;
std::string midiPort;
bool liveOpen = false;
bool logOpen = false;
bool captureOpen = false;
// Keeps the state of a half-received message between calls, since MIDI bytes arrive one at a time.
MidiParser parser;
FrameSource frameSource = nullptr;

// Sees bytes for both ports, so the log also holds commands such as 0x3F and 0xFF, which never
// reach midiOut.
void portWritten(bool command, uint8_t byte) {
    if (logOpen) logMidiByte(command, byte, frameSource != nullptr ? frameSource() : 0);
}

// Bytes that do not yet complete a message end at the early return. A complete one goes to at most
// one live output, and to the capture besides, stamped with the tick count at which its last byte
// came.
void midiOut(uint8_t byte) {
    MidiMessage message{};
    if (!midiParseByte(&parser, byte, &message)) return;
    if (liveOpen && live == LiveOutput::SYNTHESIZER) audioOutputMessage(message);
    if (liveOpen && live == LiveOutput::EXTERNAL) alsaOutputMessage(message);
    if (captureOpen) captureMidiMessage(message, ticksTaken());
}

// The two failures are treated differently: without the audio device the game goes on with
// liveOpen false, while a named port that does not open ends the program with exit code 2.
void openLiveOutput() {
    std::string error;
    switch (live) {
        case LiveOutput::NONE: break;
        case LiveOutput::SYNTHESIZER:
            liveOpen = openAudioOutput(&error);
            if (!liveOpen) {
                std::fprintf(stderr, "starwake: no sound: the audio device does not open (%s)\n",
                             error.c_str());
            }
            break;
        case LiveOutput::EXTERNAL:
            liveOpen = openAlsaOutput(midiPort, &error);
            if (!liveOpen) {
                // The player asked for this synthesizer by name: playing on
                // without it would hide the mistake.
                std::fprintf(stderr, "starwake: --midi-port=%s: %s\n", midiPort.c_str(),
                             error.c_str());
                std::fflush(stderr);
                std::exit(2);
            }
            break;
    }
}

// The game's first look at its MIDI interface opens the outputs. The
// interface is there when any output is: the sound card, the external
// synthesizer, the log or the capture.
void connectOutputs() {
    // Must come before the test below, which reads the liveOpen it sets. If the audio device fails
    // but a log is open, the game still finds its interface and the log fills.
    openLiveOutput();
    if (liveOpen || logOpen || captureOpen) {
        parser = MidiParser{};
        soundHooks = mpu401Emulation(Mpu401Wiring{portWritten, midiOut});
    } else {
        soundHooks = noSoundInterface();
    }
}

// This and the next three stand in the hooks until the first port access, whichever port that is.
// connectOutputs replaces all four, so the outputs are opened once, and the call is then passed on
// through the new hooks so that the access is not lost: a first command 0x3F still puts the
// emulation into UART mode.
uint8_t firstStatus() {
    connectOutputs();
    return soundHooks.status();
}
void firstCommand(uint8_t command) {
    connectOutputs();
    soundHooks.command(command);
}
uint8_t firstReadData() {
    connectOutputs();
    return soundHooks.readData();
}
void firstWriteData(uint8_t byte) {
    connectOutputs();
    soundHooks.writeData(byte);
}

// Whether a window can be had. Without a display the game runs headless,
// and then the sound card stays closed unless asked for.
bool displayAvailable() {
    // A variable set to an empty string counts as not set. Any other value is enough; no
    // connection to a display is tried.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return true;
    }
    return false;
}

}  // namespace

void startSound(const SoundSettings& options, FrameSource frame) {
    frameSource = frame;
    if (options.noSound) {
        disableMidi();
        return;
    }
    quietAlsaLibrary();
    std::string error;
    if (!options.midiLog.empty()) {
        // The log and the capture are opened here, before any port access. A failure is reported
        // and leaves the flag false, and the game starts all the same.
        logOpen = openMidiLog(options.midiLog, &error);
        if (!logOpen) std::fprintf(stderr, "starwake: %s\n", error.c_str());
    }
    if (!options.soundCapture.empty()) {
        captureOpen = openSoundCapture(options.soundCapture, &error);
        if (!captureOpen) std::fprintf(stderr, "starwake: %s\n", error.c_str());
    }
    midiPort = options.midiPort;
    // A named port wins even when headless. With no port and no window, live stays NONE, and the
    // log or the capture can still work alone.
    if (!midiPort.empty()) {
        live = LiveOutput::EXTERNAL;
    } else if (!options.headless && displayAvailable()) {
        live = LiveOutput::SYNTHESIZER;
    }
    soundHooks = SoundHooks{firstStatus, firstCommand, firstReadData, firstWriteData};
}

// Each output is closed only if it was opened, so this also works when the game never touched its
// interface. Replacing the hooks keeps a late port access from reaching a closed output or,
// through firstStatus and its fellows, opening one.
void stopSound(uint64_t endTick) {
    if (liveOpen && live == LiveOutput::SYNTHESIZER) closeAudioOutput();
    if (liveOpen && live == LiveOutput::EXTERNAL) closeAlsaOutput();
    liveOpen = false;
    if (captureOpen) closeSoundCapture(endTick);
    if (logOpen) closeMidiLog();
    captureOpen = false;
    logOpen = false;
    soundHooks = noSoundInterface();
}

int listMidiPorts() {
    std::vector<std::string> names;
    std::string error;
    if (!alsaOutputPorts(&names, &error)) {
        std::fprintf(stderr, "starwake: %s\n", error.c_str());
        return 2;
    }
    // An empty list is not a failure: the note goes to standard output and the result is still 0.
    if (names.empty()) std::printf("The ALSA sequencer has no MIDI output ports.\n");
    for (const std::string& name : names) std::printf("%s\n", name.c_str());
    return 0;
}

}  // namespace starwake::host
