// The host's own command-line options: GNU-style long options, each one word
// ("--name" or "--name=value"). They are taken out of argv before the game
// reads its own options.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/key_script.h"

namespace starwake::host {

constexpr const char* HOST_VERSION_TEXT = "Starwake 1.3";

struct ScreenshotRequest {
    uint32_t frame;  // 0: the page shown before frame 1
    std::string path;
};

struct HostOptions {
    bool help = false;
    bool version = false;
    bool headless = false;
    bool fullscreen = false;
    int scale = 0;            // 0: the largest that fits the desktop
    int fps = 30;             // 0: unlocked
    bool fpsGiven = false;
    int ticksPerFrame = -1;   // -1: ticks from the clock
    int holdLastFrameMs = 0;  // keep the last frame on screen this long at the end
    int portBase = 300;       // TCP port of the lobby; the play ports follow it
    std::string keysFile;
    KeyScript keys;
    std::vector<ScreenshotRequest> screenshots;
    // Sound: the game's MIDI bytes go to the built-in synthesizer in a
    // window, to an ALSA sequencer port, to a log and to a WAV capture.
    bool noSound = false;
    bool midiList = false;
    std::string midiPort;      // empty: the built-in synthesizer
    std::string midiLog;
    std::string soundCapture;
};

constexpr int SCALE_MAX = 16;
constexpr int FPS_MAX = 1000;
constexpr int TICKS_PER_FRAME_MAX = 1000000;
constexpr int HOLD_MAX_MS = 600000;
constexpr int PORT_BASE_MAX = 65526;  // the last play port, base + 9, is 65535

// Takes every word that starts with "--" out of argv (argc shrinks, argv
// stays null-terminated) and fills options. Returns false with a message on
// the first malformed one: unknown name, missing or bad value, unreadable or
// malformed keys file, screenshot file that cannot be created.
bool parseHostOptions(int* argc, char** argv, HostOptions* options, std::string* error);

// The frame cap in force: a frame test runs unlocked unless --fps was given.
int effectiveFps(const HostOptions& options, bool frameTest);

void printHostHelp(std::FILE* out);

}  // namespace starwake::host
