// SPDX-License-Identifier: GPL-2.0-or-later
// The host's own command-line options: GNU-style long options, each one word
// ("--name" or "--name=value"). They are taken out of argv before the game
// reads its own options. One table lists them all: the parser, --help, the
// settings file and the man page are made from it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/demo/key_script.h"
#include "host/system/version.h"

namespace starwake::host {

struct ScreenshotRequest {
    uint32_t frame;  // 0: the page shown before frame 1
    std::string path;
};

struct HostOptions {
    bool help = false;
    bool version = false;
    bool headless = false;
    bool fullscreen = false;
    int scale = 0;                        // 0: the largest that fits the desktop
    int fps = 30;                         // 0: unlocked
    bool fpsGiven = false;                // on the command line (a frame test then keeps the cap)
    int ticksPerFrame = -1;               // -1: ticks from the clock
    int holdLastFrameMs = 0;              // keep the last frame on screen this long at the end
    int portBase = 300;                   // TCP port of the lobby; the play ports follow it
    bool find = false;                    // list the games on the LAN and exit
    bool keepPlaying = false;             // a server's game goes on when a pilot is lost
    int webPort = 0;                      // --web: serve the web build on this TCP port (0: not)
    std::string webAddress;               // --web=ADDRESS:PORT: only there; empty: every interface
    std::vector<std::string> webOrigins;  // --web-origin: other pages let in
    int lead = -1;                        // --lead: frames a client runs ahead (-1: auto)
    std::string keysFile;
    KeyScript keys;
    std::vector<ScreenshotRequest> screenshots;
    // Sound: the game's MIDI bytes go to the built-in synthesizer in a
    // window, to an ALSA sequencer port, to a log and to a WAV capture.
    bool noSound = false;
    bool midiList = false;
    std::string midiPort;  // empty: the built-in synthesizer
    std::string midiLog;
    std::string soundCapture;

    bool laptopKeys = false;   // extra keys for keypad + and keypad 5
    std::string bindingsFile;  // "": the one in the configuration directory, if any
    bool saveSettings = false;
    std::string recordFile;  // --record: write a demo of this game
    std::string playFile;    // --play: replay a demo
    bool menu = false;       // --menu: the front end instead of a game
    std::string pilotName;   // answers the name prompt when given (a setting)

    // The settings given so far (settings file, then command line), by
    // name in first-given order, each with its latest value: what
    // --save-settings writes.
    std::vector<std::pair<std::string, std::string>> settings;
};

constexpr int SCALE_MAX = 16;
constexpr int FPS_MAX = 1000;
constexpr int TICKS_PER_FRAME_MAX = 1000000;
constexpr int HOLD_MAX_MS = 600000;
constexpr int LEAD_MAX = 30;          // frames a client may run ahead of the server
constexpr int PORT_BASE_MAX = 65526;  // the last play port, base + 9, is 65535

// One host option as the player sees it.
struct HostOptionInfo {
    const char* name;   // without the leading "--"
    const char* value;  // what follows "=" in the help ("N", "FILE"); nullptr: a switch
    const char* help;   // one paragraph of plain text
    bool setting;       // may be kept in the settings file; such a switch also takes =yes or =no
};

// Every host option, in the order --help and the man page list them.
std::span<const HostOptionInfo> hostOptionTable();

// Takes every word that starts with "--" out of argv (argc shrinks, argv
// stays null-terminated) and fills options, on top of what they already
// hold (the settings file). Returns false with a message on the first
// malformed one: unknown name, missing or bad value, unreadable or malformed
// keys file, screenshot file that cannot be created.
bool parseHostOptions(int* argc, char** argv, HostOptions* options, std::string* error);

// One option by name and value as the command line gives it (hasValue
// false for a bare switch). False with a message when it is unknown or
// malformed.
bool applyHostOption(const std::string& name, const std::string& value, bool hasValue,
                     HostOptions* options, std::string* error);

// Options that cannot go together (a replay takes its keys, its clock and
// the game's options from the demo): false with a message. gameWords is the
// number of words left for the game.
bool checkHostOptionCombination(const HostOptions& options, int gameWords, std::string* error);

// The frame cap in force: a frame test runs unlocked unless --fps was given.
int effectiveFps(const HostOptions& options, bool frameTest);

// The host options' help: the usage line, the table, and the host's keys.
void printHostHelp(std::FILE* out);

}  // namespace starwake::host
