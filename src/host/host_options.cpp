#include "host/host_options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/printable.h"
#include "host/screenshot.h"

namespace starwake::host {

namespace {

// A whole decimal number within 0..limit (no sign, no blanks).
bool parseDecimal(const std::string& text, long limit, long* value) {
    if (text.empty() || text.size() > 10) return false;
    long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > limit) return false;
    *value = v;
    return true;
}

// Makes sure a file (a screenshot, a log...) can be written later: creates
// the file now and removes it again if it was not there before.
bool checkWritable(const std::string& path, const char* what, std::string* error) {
    struct stat st {};
    const bool existed = ::stat(path.c_str(), &st) == 0;
    if (existed && S_ISDIR(st.st_mode)) {
        *error = std::string("cannot write the ") + what + " \"" + printable(path) +
                 "\": it is a directory";
        return false;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) {
        *error = std::string("cannot write the ") + what + " \"" + printable(path) + "\": " +
                 std::strerror(errno);
        return false;
    }
    ::close(fd);
    if (!existed) ::unlink(path.c_str());
    return true;
}

struct OptionName {
    const char* name;
    bool takesValue;
};

constexpr OptionName HOST_OPTION_NAMES[] = {
    {"help", false},          {"version", false},   {"headless", false},
    {"fullscreen", false},    {"scale", true},      {"fps", true},
    {"ticks-per-frame", true}, {"keys", true},       {"screenshot", true},
    {"hold-last-frame", true}, {"port-base", true},
    {"no-sound", false},      {"midi-list", false}, {"midi-port", true},
    {"midi-log", true},       {"sound-capture", true},
};

// A whole number from least to limit; the message names the range taken.
bool numberOption(const std::string& name, const std::string& value, long least, long limit,
                  int* out, std::string* error) {
    long v = 0;
    if (!parseDecimal(value, limit, &v) || v < least) {
        *error = "--" + name + "=" + printable(value) + ": the value must be a whole number from " +
                 std::to_string(least) + " to " + std::to_string(limit);
        return false;
    }
    *out = static_cast<int>(v);
    return true;
}

bool applyOption(const std::string& name, const std::string& value, HostOptions* o,
                 std::string* error) {
    if (name == "help") {
        o->help = true;
    } else if (name == "version") {
        o->version = true;
    } else if (name == "headless") {
        o->headless = true;
    } else if (name == "fullscreen") {
        o->fullscreen = true;
    } else if (name == "scale") {
        if (!numberOption(name, value, 1, SCALE_MAX, &o->scale, error)) return false;
    } else if (name == "fps") {
        if (!numberOption(name, value, 0, FPS_MAX, &o->fps, error)) return false;
        o->fpsGiven = true;
    } else if (name == "ticks-per-frame") {
        if (!numberOption(name, value, 0, TICKS_PER_FRAME_MAX, &o->ticksPerFrame, error)) return false;
    } else if (name == "hold-last-frame") {
        if (!numberOption(name, value, 0, HOLD_MAX_MS, &o->holdLastFrameMs, error)) return false;
    } else if (name == "port-base") {
        if (!numberOption(name, value, 1, PORT_BASE_MAX, &o->portBase, error)) return false;
    } else if (name == "keys") {
        if (value.empty()) {
            *error = "--keys= needs a file name";
            return false;
        }
        o->keysFile = value;
        if (!loadKeyScript(value, &o->keys, error)) return false;
    } else if (name == "screenshot") {
        const std::size_t colon = value.find(':');
        long frame = 0;
        if (colon == std::string::npos || colon + 1 == value.size() ||
            !parseDecimal(value.substr(0, colon), UINT32_MAX, &frame)) {
            *error = "--screenshot=" + printable(value) + ": expected --screenshot=FRAME:FILE";
            return false;
        }
        const std::string path = value.substr(colon + 1);
        std::string why;
        if (!checkScreenshotTarget(path, &why)) {
            *error = "cannot write the screenshot file \"" + printable(path) + "\": " + why;
            return false;
        }
        o->screenshots.push_back({static_cast<uint32_t>(frame), path});
    } else if (name == "no-sound") {
        o->noSound = true;
    } else if (name == "midi-list") {
        o->midiList = true;
    } else if (name == "midi-port") {
        if (value.empty()) {
            *error = "--midi-port= needs a port name (--midi-list shows them)";
            return false;
        }
        o->midiPort = value;
    } else if (name == "midi-log" || name == "sound-capture") {
        if (value.empty()) {
            *error = "--" + name + "= needs a file name";
            return false;
        }
        const bool log = name == "midi-log";
        if (!checkWritable(value, log ? "MIDI log" : "sound capture", error)) return false;
        (log ? o->midiLog : o->soundCapture) = value;
    }
    return true;
}

// Switching the sound off and asking for it in the same breath is a mistake
// worth a word rather than a guess.
bool checkSoundOptions(const HostOptions& o, std::string* error) {
    if (!o.noSound) return true;
    for (const auto& [given, name] : {std::pair{!o.midiPort.empty(), "--midi-port"},
                                      std::pair{!o.midiLog.empty(), "--midi-log"},
                                      std::pair{!o.soundCapture.empty(), "--sound-capture"}}) {
        if (given) {
            *error = std::string("--no-sound and ") + name + " contradict each other";
            return false;
        }
    }
    return true;
}

}  // namespace

bool parseHostOptions(int* argc, char** argv, HostOptions* options, std::string* error) {
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const char* word = argv[i];
        if (std::strncmp(word, "--", 2) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        const std::string text = word + 2;
        const std::size_t eq = text.find('=');
        const std::string name = text.substr(0, eq);
        const OptionName* known = nullptr;
        for (const auto& option : HOST_OPTION_NAMES) {
            if (name == option.name) known = &option;
        }
        if (known == nullptr) {
            *error = "unknown option \"" + printable(word) + "\"";
            return false;
        }
        if (known->takesValue && eq == std::string::npos) {
            *error = "--" + name + " needs a value, given in the same word: --" + name + "=...";
            return false;
        }
        if (!known->takesValue && eq != std::string::npos) {
            *error = "--" + name + " takes no value";
            return false;
        }
        const std::string value = eq == std::string::npos ? std::string() : text.substr(eq + 1);
        if (!applyOption(name, value, options, error)) return false;
    }
    if (!checkSoundOptions(*options, error)) return false;
    *argc = kept;
    argv[kept] = nullptr;
    return true;
}

int effectiveFps(const HostOptions& options, bool frameTest) {
    if (frameTest && !options.fpsGiven) return 0;
    return options.fps;
}

void printHostHelp(std::FILE* out) {
    std::fputs(
        "Usage: starwake [host options] [game options] [server]\n"
        "\n"
        "Host options (each one word; values follow an equals sign):\n"
        "  --help                 print this list and exit\n"
        "  --version              print the version and exit\n"
        "  --headless             no window: play runs unseen (and unheard, unless\n"
        "                         a sound option below asks for an output)\n"
        "  --fullscreen           start in full screen (Alt+Enter toggles)\n"
        "  --scale=N              window of N x 320 by N x 240 pixels (1 to 16;\n"
        "                         default: the largest that fits the desktop)\n"
        "  --fps=N                at most N frames a second (default 30; 0 unlocked;\n"
        "                         a frame test -*n runs unlocked unless --fps is given)\n"
        "  --ticks-per-frame=K    exactly K timer ticks at each frame instead of the\n"
        "                         clock (18.2 ticks are a second of play)\n"
        "  --keys=FILE            scripted keys: lines \"FRAME BYTE BYTE ...\" of set-1\n"
        "                         scan-code bytes (decimal or 0x hex), fed before that\n"
        "                         frame; frames count from 1; # starts a comment\n"
        "  --screenshot=N:FILE    write the page shown by frame N as a paletted PNG\n"
        "                         (N = 0: the page shown before frame 1); repeatable\n"
        "  --hold-last-frame=MS   keep the last frame on screen MS milliseconds\n"
        "                         when the game ends\n"
        "  --port-base=N          TCP port of the lobby (default 300); the play ports\n"
        "                         are N + 2 to N + 9. Every machine of a game uses the\n"
        "                         same base; ports below 1024 need root on Linux\n"
        "\n"
        "Sound (the game's MIDI percussion; -M switches it off as well):\n"
        "  (default)              in a window, the built-in percussion synthesizer\n"
        "                         through the sound card; headless, none\n"
        "  --no-sound             no sound at all: the game looks for no MIDI interface\n"
        "  --midi-port=NAME       play on an external synthesizer: the ALSA sequencer\n"
        "                         port called NAME, or the first whose name contains it\n"
        "  --midi-list            print the ALSA sequencer's MIDI output ports and exit\n"
        "  --midi-log=FILE        write every byte the game sends to the MIDI interface,\n"
        "                         with its frame, as text (also headless)\n"
        "  --sound-capture=FILE   render the built-in synthesizer in game time into a\n"
        "                         WAV file (also headless; the same file every time\n"
        "                         with --ticks-per-frame)\n"
        "\n"
        "F12 during play writes a screenshot starwake-NNNN.png into the current\n"
        "directory. The game's own options are listed by -?.\n",
        out);
}

}  // namespace starwake::host
