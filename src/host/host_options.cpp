// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/host_options.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/printable.h"
#include "core/host_interface.h"
#include "host/system/config_paths.h"
#include "host/system/file_writer.h"
#include "host/window/screenshot.h"

namespace starwake::host {

namespace {

// Every host option. Help texts are plain sentences: --help wraps them in a
// column and the man page generator sets them as paragraphs.
constexpr HostOptionInfo HOST_OPTIONS[] = {
    {"help", nullptr, "Print this list and exit.", false},
    {"version", nullptr, "Print the version and exit.", false},
    {"headless", nullptr,
     "No window: play runs unseen (tests, servers, time demos), and unheard unless a sound "
     "option below asks for an output.",
     false},
    {"fullscreen", nullptr,
     "Start in full screen (Alt+Enter toggles during play); --fullscreen=no starts in a window.",
     true},
    {"scale", "N",
     "A window of N x 320 by N x 240 pixels, N from 1 to 16 (default: the largest that fits "
     "the desktop).",
     true},
    {"fps", "N",
     "At most N frames a second (default 30; 0: unlocked, as on the original machine). A frame "
     "test (-*n) runs unlocked unless --fps is given on the command line.",
     true},
    {"ticks-per-frame", "K",
     "Exactly K timer ticks at each frame instead of the clock (18.2 ticks are a second of "
     "play): timed games and statistics become exact.",
     false},
    {"keys", "FILE",
     "Scripted keys: lines \"FRAME BYTE BYTE ...\" of PC set-1 scan-code bytes (decimal or 0x "
     "hex), fed to the game before that frame; frames count from 1; # starts a comment.",
     false},
    {"screenshot", "N:FILE",
     "Write the page shown by frame N as a paletted PNG (N = 0: the page shown before frame 1). "
     "May be repeated.",
     false},
    {"hold-last-frame", "MS", "Keep the last frame on screen MS milliseconds when the game ends.",
     false},
    {"port-base", "N",
     "TCP port of the lobby (default 300); the play ports are N + 2 to N + 9. Every machine of "
     "a game uses the same base; ports below 1024 need root on Linux.",
     false},
    {"find", nullptr,
     "List the games on the local network (their servers answer on the UDP port of the "
     "lobby's number, so give the same --port-base as they use) and exit; status 1 when none "
     "answers within a second.",
     false},
    {"keep-playing", nullptr,
     "As the server, play on when a pilot is lost during play (his machine closes the "
     "connection, breaks it, or stays silent for a second and a half): a drone flies his ship "
     "on from where it was, every other machine says that he left, and the final scores show "
     "that he did not report. Without it the loss of a pilot ends the game for everyone. "
     "Clients need no option for it.",
     true},
    {"lead", "auto|N",
     "How far a client runs ahead of the server's answers over a slow link, in frames: auto "
     "(the default) measures the round trip during play and runs just far enough ahead to keep "
     "the frame rate, and not at all when the round trip is under half a frame (a LAN, this "
     "machine); N from 0 to 30 fixes it; 0 is strict lock-step. Every server block is still "
     "applied once and in order, only later; nothing on the wire changes, and the server needs "
     "no option for it.",
     true},
    {"web", "[ADDRESS:]PORT",
     "Also serve the web build on TCP port PORT: a browser opening http://this-machine:PORT/ "
     "joins this game as a pilot. Without ADDRESS every interface of the machine serves it "
     "(every network it is on can reach the page and the game's ports behind it); with one "
     "(127.0.0.1, a LAN address, or an IPv6 address in brackets) only that one does.",
     false},
    {"web-origin", "ORIGINS",
     "With --web, also let pages from these origins (scheme://host[:port], separated by "
     "commas) join the game, as when the page is served by another web server; by default "
     "only the page served by --web itself may.",
     false},
    {"no-sound", nullptr,
     "No sound at all: the game looks for no MIDI interface (its -M switches the sound off as "
     "well). By default a window plays the game's MIDI percussion on the built-in synthesizer "
     "through the sound card; headless plays none.",
     true},
    {"midi-port", "NAME",
     "Play on an external synthesizer: the ALSA sequencer port called NAME, or the first whose "
     "name contains it.",
     true},
    {"midi-list", nullptr, "Print the ALSA sequencer's MIDI output ports and exit.", false},
    {"midi-log", "FILE",
     "Write every byte the game sends to the MIDI interface, with its frame, as text (also "
     "headless).",
     false},
    {"sound-capture", "FILE",
     "Render the built-in synthesizer in game time into a WAV file (also headless; the same "
     "file every time with --ticks-per-frame).",
     false},
    {"laptop-keys", nullptr,
     "Extra keys for a keyboard without a keypad: = raises the cruise speed (keypad +) and \\ "
     "sets it to the present speed (keypad 5). No key of the game is taken away.",
     true},
    {"bindings", "FILE",
     "Read key and gamepad bindings from FILE instead of bindings.conf in the configuration "
     "directory.",
     true},
    {"save-settings", nullptr,
     "Save the settings in force (those from settings.conf and this command line) to "
     "settings.conf in the configuration directory, then play.",
     false},
    {"record", "FILE",
     "Record a demo of this game into FILE: the game's settings and seed, then every frame's "
     "ticks and keys (in a network game also what the network delivered).",
     false},
    {"menu", nullptr,
     "Open the menu in the game's window instead of starting a game: fly alone, host a game, "
     "join one found on the local network or at an address, change the settings and the key "
     "bindings. Each game it starts is this program with the options of that choice; when the "
     "game ends the menu is back.",
     false},
    {"name", "NAME",
     "The pilot's name: a network game's name prompt is answered with it instead of asking "
     "(the menu keeps it as a setting).",
     true},
    {"play", "FILE",
     "Replay the demo FILE: the same frames, pictures and statistics, with no keyboard, clock "
     "or network. With --fps=0 it runs unlocked and prints its frame rate (a time demo).",
     false},
};

// A whole decimal number within 0..limit (no sign, no blanks).
bool parseDecimal(const std::string& text, long limit, long* value) {
    // The length test comes before any arithmetic. Ten characters are enough for 4294967295, the
    // largest limit used here, and keep the sum under ten thousand million, which a 64-bit long
    // holds. Leading zeros count towards the ten, so "00000000001" is refused.
    if (text.empty() || text.size() > 10) return false;
    long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    // The limit is tested once, on the finished number. Until this point *value is untouched, so a
    // refused text leaves the caller's variable as it was.
    if (v > limit) return false;
    *value = v;
    return true;
}

// Makes sure a file can be written later: path is a regular file or
// nothing (never a link, a device or a pipe), and a new file can be made
// beside it.
bool checkWritable(const std::string& path, const char* what, std::string* error) {
    std::string why;
    // checkReplaceable supplies the reason, and this function only puts the kind of file and the
    // path in front of it. The path is quoted through printable because it is the user's own text
    // going into a message.
    if (checkReplaceable(path, &why)) return true;
    *error = std::string("cannot write the ") + what + " \"" + printable(path) + "\": " + why;
    return false;
}

// A path a setting keeps means the same file from any directory.
std::string absolutePath(const std::string& path) {
    // An empty path has nothing to anchor and an absolute one already means the same everywhere,
    // so both come back unchanged.
    if (path.empty() || path[0] == '/') return path;
    char here[4096];
    // When the current directory cannot be had, for instance because its name does not fit the
    // buffer, the relative path is kept rather than refusing the option.
    if (::getcwd(here, sizeof here) == nullptr) return path;
    // The two parts are only joined: "../b.conf" given in /home/x becomes "/home/x/../b.conf",
    // with no links or dots resolved.
    return std::string(here) + "/" + path;
}

// A whole number from least to limit; the message names the range taken.
bool numberOption(const std::string& name, const std::string& value, long least, long limit,
                  int* out, std::string* error) {
    long v = 0;
    // parseDecimal checks the upper end and the digits, and the second test adds the lower end.
    // For --scale=0 the parse succeeds with 0, then 0 < 1 refuses it. *out is written only on
    // success, and limit must fit an int because of the cast below.
    if (!parseDecimal(value, limit, &v) || v < least) {
        *error = "--" + name + "=" + printable(value) + ": the value must be a whole number from " +
                 std::to_string(least) + " to " + std::to_string(limit);
        return false;
    }
    *out = static_cast<int>(v);
    return true;
}

// --web=[ADDRESS:]PORT: the port, and the address when one is given (an
// IPv6 address in brackets).
bool webOption(const std::string& value, HostOptions* o, std::string* error) {
    // The last colon parts address and port, since an IPv6 address has colons of its own:
    // "[::1]:8080" gives "[::1]" and "8080". Without a colon the whole value is the port and the
    // address stays empty.
    const std::size_t colon = value.rfind(':');
    std::string port = value;
    std::string address;
    if (colon != std::string::npos) {
        address = value.substr(0, colon);
        port = value.substr(colon + 1);
        // The brackets belong to the notation, not to the address, and inet_pton does not accept
        // them, so they are taken off before the check.
        if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
            address = address.substr(1, address.size() - 2);
        }
        // Only a target for inet_pton, whose result is thrown away. An in6_addr has room for
        // either family, so one variable serves both.
        in6_addr probe{};
        // A colon left in the address part marks it as IPv6. Such an address must have come in
        // brackets: "::1:80" could be read with or without a port, so it is refused by the test of
        // the value's first character.
        const bool v6 = address.find(':') != std::string::npos;
        if (address.empty() || ::inet_pton(v6 ? AF_INET6 : AF_INET, address.c_str(), &probe) != 1 ||
            (v6 && value.front() != '[')) {
            *error = "--web=" + printable(value) +
                     ": expected --web=PORT or --web=ADDRESS:PORT with an IPv4 address or an IPv6 "
                     "address in brackets";
            return false;
        }
    }
    if (!numberOption("web", port, 1, 65535, &o->webPort, error)) return false;
    o->webAddress = address;
    return true;
}

// Stores a file name and refuses only the empty one. Whether the file can be read or written is
// left to the caller, which is why the record and keys branches of applyValue follow it with a
// check or a load.
bool fileOption(const std::string& name, const std::string& value, std::string* out,
                std::string* error) {
    if (value.empty()) {
        *error = "--" + name + "= needs a file name";
        return false;
    }
    *out = value;
    return true;
}

// Names must match exactly, in case and in full; abbreviations are not tried. The pointer leads
// into the static table, so it stays valid and must not be freed. nullptr means the name is
// unknown.
const HostOptionInfo* findOption(const std::string& name) {
    for (const auto& option : HOST_OPTIONS) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

// Remembers a setting for --save-settings: a later value replaces an
// earlier one in its place.
void noteSetting(const std::string& name, const std::string& value, HostOptions* o) {
    // Keeps at most one entry for a name. With fps=30 and scale=2 noted, a later fps=60 changes
    // the first entry and leaves the order fps, scale.
    for (auto& entry : o->settings) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    o->settings.emplace_back(name, value);
}

// Carries out one option that applyHostOption has already found in the table and checked for a
// missing or unwanted value. A name with no branch here falls through to true, so a new row in
// HOST_OPTIONS needs its branch too, or it is accepted without effect. "on" matters only to the
// switches marked as settings; for the others it is true whenever they get here.
bool applyValue(const std::string& name, const std::string& value, bool on, HostOptions* o,
                std::string* error) {
    if (name == "help") {
        o->help = true;
    } else if (name == "version") {
        o->version = true;
    } else if (name == "headless") {
        o->headless = true;
    } else if (name == "fullscreen") {
        o->fullscreen = on;
    } else if (name == "laptop-keys") {
        o->laptopKeys = on;
    } else if (name == "save-settings") {
        o->saveSettings = true;
    } else if (name == "scale") {
        if (!numberOption(name, value, 1, SCALE_MAX, &o->scale, error)) return false;
    } else if (name == "fps") {
        if (!numberOption(name, value, 0, FPS_MAX, &o->fps, error)) return false;
        // The number alone cannot tell a default of 30 from a 30 that was asked for. effectiveFps
        // needs that difference for frame tests.
        o->fpsGiven = true;
    } else if (name == "ticks-per-frame") {
        if (!numberOption(name, value, 0, TICKS_PER_FRAME_MAX, &o->ticksPerFrame, error))
            return false;
    } else if (name == "hold-last-frame") {
        if (!numberOption(name, value, 0, HOLD_MAX_MS, &o->holdLastFrameMs, error)) return false;
    } else if (name == "port-base") {
        if (!numberOption(name, value, 1, PORT_BASE_MAX, &o->portBase, error)) return false;
    } else if (name == "lead") {
        // One int holds both forms: -1 stands for auto, which no typed number can produce because
        // parseDecimal takes no sign. --lead=0 is therefore a real choice, distinct from auto.
        long frames = 0;
        if (value == "auto") {
            o->lead = -1;
        } else if (parseDecimal(value, LEAD_MAX, &frames)) {
            o->lead = static_cast<int>(frames);
        } else {
            *error = "--lead=" + printable(value) + ": expected auto or a whole number of frames " +
                     "from 0 to " + std::to_string(LEAD_MAX);
            return false;
        }
    } else if (name == "web") {
        if (!webOption(value, o, error)) return false;
    } else if (name == "web-origin") {
        // A repeated --web-origin replaces the earlier list instead of adding to it, unlike
        // --screenshot, which collects.
        o->webOrigins.clear();
        std::size_t at = 0;
        // Cuts the value at its commas and drops empty pieces. For "a,,b", at is 0, then 2, then
        // 3, and "a" and "b" are kept. min turns "no further comma" into the end of the text, so
        // the last step sets at to size + 1 and the loop ends.
        while (at <= value.size()) {
            const std::size_t comma = std::min(value.find(',', at), value.size());
            if (comma > at) o->webOrigins.push_back(value.substr(at, comma - at));
            at = comma + 1;
        }
        // Reached with nothing collected when the value is empty or only commas.
        if (o->webOrigins.empty()) {
            *error = "--web-origin= needs an origin such as https://example.org";
            return false;
        }
    } else if (name == "no-sound") {
        o->noSound = on;
    } else if (name == "keep-playing") {
        o->keepPlaying = on;
    } else if (name == "find") {
        o->find = true;
    } else if (name == "menu") {
        o->menu = true;
    } else if (name == "name") {
        if (value.empty()) {
            *error = "--name= needs the pilot's name";
            return false;
        }
        o->pilotName = value;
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
        // Both options share this branch. The flag picks the wording of the message and, further
        // down, the field that receives the name.
        const bool log = name == "midi-log";
        // Tested while the options are being read, so an unusable path is reported at once and not
        // after a game has been played. The field is set only once the test has passed.
        if (!checkWritable(value, log ? "MIDI log" : "sound capture", error)) return false;
        (log ? o->midiLog : o->soundCapture) = value;
    } else if (name == "keys") {
        // The name is stored first so that an empty one gets the plain "needs a file name" message
        // before loadKeyScript is tried. checkHostOptionCombination later looks at keysFile to see
        // that a script was given.
        if (!fileOption(name, value, &o->keysFile, error)) return false;
        // The script is loaded during option parsing, so a failure to load it stops the start like
        // any other bad option.
        if (!loadKeyScript(value, &o->keys, error)) return false;
    } else if (name == "bindings") {
        if (!fileOption(name, value, &o->bindingsFile, error)) return false;
    } else if (name == "record") {
        if (!fileOption(name, value, &o->recordFile, error)) return false;
        if (!checkWritable(value, "demo file", error)) return false;
    } else if (name == "play") {
        if (!fileOption(name, value, &o->playFile, error)) return false;
    } else if (name == "screenshot") {
        // The first colon ends the frame number, so the file name may contain more of them:
        // "0:a:b.png" is frame 0 and file "a:b.png".
        const std::size_t colon = value.find(':');
        long frame = 0;
        // Refuses a missing colon, an empty file name ("5:") and, through parseDecimal, an empty
        // or non-decimal frame (":x.png"). The limit is UINT32_MAX so that the cast to uint32_t
        // below loses nothing.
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
        // Appended, not assigned: each --screenshot adds a request, and two for the same frame are
        // both kept.
        o->screenshots.push_back({static_cast<uint32_t>(frame), path});
    }
    return true;
}

// Switching the sound off and asking for it in the same breath is a mistake
// worth a word rather than a guess.
bool checkSoundOptions(const HostOptions& o, std::string* error) {
    // Looks at the final state of the options, so --no-sound followed by --no-sound=no raises no
    // complaint. If several outputs were asked for, the first in the list below is the one named.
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

// The span refers to the static table itself, so it can be kept for the whole run.
std::span<const HostOptionInfo> hostOptionTable() { return HOST_OPTIONS; }

// Applies one option in fixed steps: look it up, check that a value is there or absent as the
// table says, carry it out with applyValue, then note it if it is a setting. Each step returns
// false with *error filled, so only an accepted value is ever noted. hasValue is separate from
// value because "--headless" and "--headless=" both carry empty text but are treated differently.
bool applyHostOption(const std::string& name, const std::string& value, bool hasValue,
                     HostOptions* options, std::string* error) {
    const HostOptionInfo* known = findOption(name);
    if (known == nullptr) {
        *error =
            "unknown option \"" + printable("--" + name + (hasValue ? "=" + value : "")) + "\"";
        return false;
    }
    // In the table a null value name marks a switch.
    const bool isSwitch = known->value == nullptr;
    if (!isSwitch && !hasValue) {
        *error = "--" + name + " needs a value, given in the same word: --" + name + "=...";
        return false;
    }
    // A bare switch means yes; only an explicit "=no" on a switch marked as a setting changes
    // this.
    bool on = true;
    if (isSwitch && hasValue) {
        // A switch kept in the settings file can be turned off again from
        // the command line; the others take no value at all.
        if (!known->setting) {
            *error = "--" + name + " takes no value";
            return false;
        }
        if (value == "no") {
            on = false;
        } else if (value != "yes") {
            *error = "--" + name + "=" + printable(value) + ": the value must be yes or no";
            return false;
        }
    }
    if (!applyValue(name, value, on, options, error)) return false;
    // A path is kept as the absolute path it stood for.
    const std::string kept = name == "bindings" ? absolutePath(value) : value;
    // A switch is noted as yes or no even when it was typed bare, so --fullscreen is kept as
    // "yes". For bindings the absolute path goes into the settings, while bindingsFile keeps the
    // word as typed.
    if (known->setting) noteSetting(name, isSwitch ? (on ? "yes" : "no") : kept, options);
    return true;
}

// Takes the host's words out of argv in place and leaves the rest in order: "starwake --fps=60 -R5
// --headless server" becomes "starwake -R5 server" with *argc 3. On failure *argc is unchanged but
// words may already have moved, so the array should not be parsed again.
bool parseHostOptions(int* argc, char** argv, HostOptions* options, std::string* error) {
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const char* word = argv[i];
        // Two dashes mark a host option; one dash or none belongs to the game. A lone "--" is no
        // end marker here: it has an empty name and is refused as unknown.
        if (std::strncmp(word, "--", 2) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        const std::string text = word + 2;
        // The first equals sign ends the name, so a value may contain others: "--name=a=b" gives
        // the value "a=b". Without one, substr up to npos takes the whole word as the name.
        const std::size_t eq = text.find('=');
        const std::string name = text.substr(0, eq);
        const bool hasValue = eq != std::string::npos;
        const std::string value = hasValue ? text.substr(eq + 1) : std::string();
        if (!applyHostOption(name, value, hasValue, options, error)) return false;
    }
    // Done after the loop, because either side of a contradiction may come first on the command
    // line.
    if (!checkSoundOptions(*options, error)) return false;
    *argc = kept;
    // Restores the closing null pointer that argv ends with, now after the last word kept.
    argv[kept] = nullptr;
    return true;
}

bool checkHostOptionCombination(const HostOptions& o, int gameWords, std::string* error) {
    // The only conflicts tested here are with a replay, so without --play there is nothing to look
    // at.
    if (o.playFile.empty()) return true;
    // The first conflict found is the one reported. A ticksPerFrame of 0 or more counts as given,
    // so --ticks-per-frame=0 conflicts as well.
    if (!o.recordFile.empty()) {
        *error = "--play and --record cannot go together";
    } else if (!o.keysFile.empty()) {
        *error = "--keys cannot go with --play: a replay takes its keys from the demo";
    } else if (o.ticksPerFrame >= 0) {
        *error = "--ticks-per-frame cannot go with --play: a replay takes its ticks from the demo";
    } else if (gameWords > 0) {
        *error = "the game's own options cannot go with --play: a replay takes them from the demo";
    } else {
        return true;
    }
    return false;
}

int effectiveFps(const HostOptions& options, bool frameTest) {
    // A frame test with the default of 30 yields 0, unlocked; with fpsGiven set, a requested 30
    // stays 30 even in the test.
    if (frameTest && !options.fpsGiven) return 0;
    return options.fps;
}

namespace {

// Words of text wrapped into lines of at most width characters.
std::vector<std::string> wrapWords(const std::string& text, std::size_t width) {
    // Fills each line with as many words as fit. Runs of blanks shrink to one, and a word longer
    // than width gets a line to itself, never cut. Empty text gives no lines at all.
    std::vector<std::string> lines;
    std::string line;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        std::size_t j = i;
        while (j < text.size() && text[j] != ' ') ++j;
        // No word begins here, which happens only when blanks ended the text.
        if (j == i) break;
        const std::string word = text.substr(i, j - i);
        // The 1 is the blank between words. At width 54, a line of 50 takes a word of 3 (54) but
        // not one of 4 (55).
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        i = j;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

void printHostHelp(std::FILE* out) {
    // Help texts start after this many characters, which leaves 79 - 25 = 54 for each line of
    // them.
    constexpr std::size_t HELP_COLUMN = 25;
    constexpr std::size_t LINE_WIDTH = 79;
    std::fputs(
        "Usage: starwake [host options] [game options] [server]\n"
        "\n"
        "Host options (each one word; values follow an equals sign):\n",
        out);
    for (const auto& option : HOST_OPTIONS) {
        std::string head = std::string("  --") + option.name;
        if (option.value != nullptr) head += std::string("=") + option.value;
        const auto lines = wrapWords(option.help, LINE_WIDTH - HELP_COLUMN);
        // At least one blank must separate the head from its text. A head of 24 characters still
        // shares the line; one of 25 is printed alone and cleared, so the text begins on the next
        // line.
        if (head.size() + 1 > HELP_COLUMN) {
            std::fprintf(out, "%s\n", head.c_str());
            head.clear();
        }
        for (const auto& line : lines) {
            // The head is padded to the column width, and clearing it after the first line turns
            // the padding into plain indentation for the rest. The head appears only along with a
            // line of text, so a table row needs a help text that is not empty.
            std::fprintf(out, "%-*s%s\n", static_cast<int>(HELP_COLUMN), head.c_str(),
                         line.c_str());
            head.clear();
        }
    }
    std::string settings;
    // Built from the table's setting flag, so the printed list follows the table without a second
    // list to maintain.
    for (const auto& option : HOST_OPTIONS) {
        if (!option.setting) continue;
        settings += (settings.empty() ? "" : ", ") + std::string("--") + option.name;
    }
    std::string settingsFile = settingsFilePath();
    std::string bindingsFile = bindingsFilePath();
    // With no path to show, the help prints the general form; the variable name is literal text
    // and is not expanded.
    if (settingsFile.empty()) settingsFile = "$XDG_CONFIG_HOME/starwake/settings.conf";
    if (bindingsFile.empty()) bindingsFile = "$XDG_CONFIG_HOME/starwake/bindings.conf";
    std::fprintf(out,
                 "\n"
                 "Settings (%s) can be kept in\n"
                 "%s; the command line overrides them.\n"
                 "Key and gamepad bindings are read from %s.\n"
                 "\n"
                 "F12 during play writes a screenshot starwake-NNNN.png into the current\n"
                 "directory; Alt+Enter toggles full screen.\n",
                 settings.c_str(), settingsFile.c_str(), bindingsFile.c_str());
    // The game's own options, from the table its -? prints.
    std::fputs(
        "\nGame options (one \"-\", the letter in either case, the number in the same\n"
        "word):\n",
        out);
    // -? has no line for -S (the game's own text never had one); here it
    // stands in its place after -R.
    for (const char* line : gameOptionLines()) {
        std::fprintf(out, "  %s\n", line);
        // Compares the first four characters, blank included. The -S line depends on this match:
        // if the game's table loses or rewords its "-Rn " line, -S disappears from the help too.
        if (std::strncmp(line, "-Rn ", 4) == 0) {
            std::fprintf(out, "  -Sn      : Shield strength of pilots' ships (default 10 hits)\n");
        }
    }
}

}  // namespace starwake::host
