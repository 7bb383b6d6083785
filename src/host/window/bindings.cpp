/*
 * Translates between key or gamepad control names and their codes, reads the player's bindings
 * file and builds the tables that say which PC key each host key or control sends. loadBindings
 * opens the file, parseBindings turns its text into a list of checked lines, and bindingsInForce
 * lays these over the defaults and the laptop keys. The result goes only to the caller: it takes
 * effect once handed to setActiveBindings, which replaces the one shared table that activeBindings
 * returns.
 */
#include "host/window/bindings.h"

#include <cstring>

#include "base/printable.h"
#include "host/system/config_paths.h"

namespace starwake::host {

namespace {

// One row of a table searched in both directions. Names in it must be lower case, since keyOfName
// lowers the text it is given but not the table's.
struct KeyName {
    const char* name;
    SDL_Scancode key;
};

// The names of the keys of a 105-key PC keyboard, by position, as the
// bindings file writes them.
// clang-format off
constexpr KeyName KEY_NAMES[] = {
    {"a", SDL_SCANCODE_A}, {"b", SDL_SCANCODE_B}, {"c", SDL_SCANCODE_C}, {"d", SDL_SCANCODE_D},
    {"e", SDL_SCANCODE_E}, {"f", SDL_SCANCODE_F}, {"g", SDL_SCANCODE_G}, {"h", SDL_SCANCODE_H},
    {"i", SDL_SCANCODE_I}, {"j", SDL_SCANCODE_J}, {"k", SDL_SCANCODE_K}, {"l", SDL_SCANCODE_L},
    {"m", SDL_SCANCODE_M}, {"n", SDL_SCANCODE_N}, {"o", SDL_SCANCODE_O}, {"p", SDL_SCANCODE_P},
    {"q", SDL_SCANCODE_Q}, {"r", SDL_SCANCODE_R}, {"s", SDL_SCANCODE_S}, {"t", SDL_SCANCODE_T},
    {"u", SDL_SCANCODE_U}, {"v", SDL_SCANCODE_V}, {"w", SDL_SCANCODE_W}, {"x", SDL_SCANCODE_X},
    {"y", SDL_SCANCODE_Y}, {"z", SDL_SCANCODE_Z},

    {"1", SDL_SCANCODE_1}, {"2", SDL_SCANCODE_2}, {"3", SDL_SCANCODE_3}, {"4", SDL_SCANCODE_4},
    {"5", SDL_SCANCODE_5}, {"6", SDL_SCANCODE_6}, {"7", SDL_SCANCODE_7}, {"8", SDL_SCANCODE_8},
    {"9", SDL_SCANCODE_9}, {"0", SDL_SCANCODE_0},

    {"esc", SDL_SCANCODE_ESCAPE},          {"enter", SDL_SCANCODE_RETURN},
    {"backspace", SDL_SCANCODE_BACKSPACE}, {"tab", SDL_SCANCODE_TAB},
    {"space", SDL_SCANCODE_SPACE},         {"minus", SDL_SCANCODE_MINUS},
    {"equals", SDL_SCANCODE_EQUALS},       {"lbracket", SDL_SCANCODE_LEFTBRACKET},
    {"rbracket", SDL_SCANCODE_RIGHTBRACKET}, {"backslash", SDL_SCANCODE_BACKSLASH},
    {"nonushash", SDL_SCANCODE_NONUSHASH}, {"semicolon", SDL_SCANCODE_SEMICOLON},
    {"apostrophe", SDL_SCANCODE_APOSTROPHE}, {"grave", SDL_SCANCODE_GRAVE},
    {"comma", SDL_SCANCODE_COMMA},         {"period", SDL_SCANCODE_PERIOD},
    {"slash", SDL_SCANCODE_SLASH},         {"capslock", SDL_SCANCODE_CAPSLOCK},
    {"nonusbackslash", SDL_SCANCODE_NONUSBACKSLASH},

    {"f1", SDL_SCANCODE_F1},   {"f2", SDL_SCANCODE_F2},   {"f3", SDL_SCANCODE_F3},
    {"f4", SDL_SCANCODE_F4},   {"f5", SDL_SCANCODE_F5},   {"f6", SDL_SCANCODE_F6},
    {"f7", SDL_SCANCODE_F7},   {"f8", SDL_SCANCODE_F8},   {"f9", SDL_SCANCODE_F9},
    {"f10", SDL_SCANCODE_F10}, {"f11", SDL_SCANCODE_F11}, {"f12", SDL_SCANCODE_F12},

    {"printscreen", SDL_SCANCODE_PRINTSCREEN}, {"scrolllock", SDL_SCANCODE_SCROLLLOCK},
    {"pause", SDL_SCANCODE_PAUSE},             {"insert", SDL_SCANCODE_INSERT},
    {"home", SDL_SCANCODE_HOME},               {"pageup", SDL_SCANCODE_PAGEUP},
    {"delete", SDL_SCANCODE_DELETE},           {"end", SDL_SCANCODE_END},
    {"pagedown", SDL_SCANCODE_PAGEDOWN},       {"right", SDL_SCANCODE_RIGHT},
    {"left", SDL_SCANCODE_LEFT},               {"down", SDL_SCANCODE_DOWN},
    {"up", SDL_SCANCODE_UP},

    {"numlock", SDL_SCANCODE_NUMLOCKCLEAR}, {"kp/", SDL_SCANCODE_KP_DIVIDE},
    {"kp*", SDL_SCANCODE_KP_MULTIPLY},      {"kp-", SDL_SCANCODE_KP_MINUS},
    {"kp+", SDL_SCANCODE_KP_PLUS},          {"kpenter", SDL_SCANCODE_KP_ENTER},
    {"kp1", SDL_SCANCODE_KP_1}, {"kp2", SDL_SCANCODE_KP_2}, {"kp3", SDL_SCANCODE_KP_3},
    {"kp4", SDL_SCANCODE_KP_4}, {"kp5", SDL_SCANCODE_KP_5}, {"kp6", SDL_SCANCODE_KP_6},
    {"kp7", SDL_SCANCODE_KP_7}, {"kp8", SDL_SCANCODE_KP_8}, {"kp9", SDL_SCANCODE_KP_9},
    {"kp0", SDL_SCANCODE_KP_0}, {"kp.", SDL_SCANCODE_KP_PERIOD},

    {"lctrl", SDL_SCANCODE_LCTRL}, {"lshift", SDL_SCANCODE_LSHIFT}, {"lalt", SDL_SCANCODE_LALT},
    {"lgui", SDL_SCANCODE_LGUI},   {"rctrl", SDL_SCANCODE_RCTRL},   {"rshift", SDL_SCANCODE_RSHIFT},
    {"ralt", SDL_SCANCODE_RALT},   {"rgui", SDL_SCANCODE_RGUI},     {"menu", SDL_SCANCODE_APPLICATION},
};
// clang-format on

// The gamepad controls by number (see PadAxisControl), named as SDL names
// the buttons and axes, with the direction of a stick after its axis.
// clang-format off
constexpr const char* PAD_NAMES[PAD_CONTROLS] = {
    "a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick", "leftshoulder",
    "rightshoulder", "dpup", "dpdown", "dpleft", "dpright", "misc1", "paddle1", "paddle2",
    "paddle3", "paddle4", "touchpad",
    "leftx-", "leftx+", "lefty-", "lefty+", "rightx-", "rightx+", "righty-", "righty+",
    "lefttrigger", "righttrigger",
};
// clang-format on

constexpr const char* PAD_PREFIX = "pad.";

// Starts as the defaults, so activeBindings has a usable answer before any file is loaded.
Bindings activeTable = defaultBindings();

// Changes ASCII letters only, so the result doesn't depend on the locale and the bytes of other
// characters pass unchanged.
std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Also strips the carriage return, so a file with CR LF line ends reads the same. Text of blanks
// alone gives an empty string; "  kp+ " has its first character at 2 and its last at 4, so three
// characters are kept.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

SDL_Scancode keyOfName(const std::string& name) {
    const std::string key = lowered(name);
    for (const auto& entry : KEY_NAMES) {
        if (key == entry.name) return entry.key;
    }
    // No row of the table holds this value, so it can only mean that the name was not found.
    return SDL_SCANCODE_UNKNOWN;
}

const char* nameOfKey(SDL_Scancode key) {
    for (const auto& entry : KEY_NAMES) {
        if (entry.key == key) return entry.name;
    }
    return nullptr;
}

// The prefix keeps the two sets of names apart: "a" is a keyboard key, "pad.a" a button.
// "Pad.LeftX-" is lowered, loses its four-character prefix and matches entry 21 of PAD_NAMES,
// whose position is the control's number; the table must therefore stay in the order of the
// control numbers.
int padControlOfName(const std::string& name) {
    const std::string control = lowered(name);
    const std::size_t prefix = std::strlen(PAD_PREFIX);
    if (control.compare(0, prefix, PAD_PREFIX) != 0) return -1;
    for (int i = 0; i < PAD_CONTROLS; ++i) {
        if (control.compare(prefix, std::string::npos, PAD_NAMES[i]) == 0) return i;
    }
    return -1;
}

const char* nameOfPadControl(int control) {
    // The number is used as an array index, so one out of range, such as the -1 of
    // padControlOfName, gives nullptr instead.
    if (control < 0 || control >= PAD_CONTROLS) return nullptr;
    return PAD_NAMES[control];
}

Bindings defaultBindings() {
    Bindings b{};
    for (int k = 0; k < SDL_NUM_SCANCODES; ++k) b.key[k] = static_cast<SDL_Scancode>(k);
    // Controls not set below send nothing, among them B, Back, Start and the whole right stick.
    b.pad.fill(SDL_SCANCODE_UNKNOWN);
    // Stick and d-pad as the keypad's arrows: away from the player is
    // keypad 8 (nose down), as on the keypad and as a pilot's stick.
    b.pad[PAD_LEFT_Y_MINUS] = SDL_SCANCODE_KP_8;
    b.pad[PAD_LEFT_Y_PLUS] = SDL_SCANCODE_KP_2;
    b.pad[PAD_LEFT_X_MINUS] = SDL_SCANCODE_KP_4;
    b.pad[PAD_LEFT_X_PLUS] = SDL_SCANCODE_KP_6;
    // The d-pad sends the same four keys as the left stick, so either one steers.
    b.pad[SDL_CONTROLLER_BUTTON_DPAD_UP] = SDL_SCANCODE_KP_8;
    b.pad[SDL_CONTROLLER_BUTTON_DPAD_DOWN] = SDL_SCANCODE_KP_2;
    b.pad[SDL_CONTROLLER_BUTTON_DPAD_LEFT] = SDL_SCANCODE_KP_4;
    b.pad[SDL_CONTROLLER_BUTTON_DPAD_RIGHT] = SDL_SCANCODE_KP_6;
    b.pad[SDL_CONTROLLER_BUTTON_LEFTSHOULDER] = SDL_SCANCODE_COMMA;    // roll anticlockwise
    b.pad[SDL_CONTROLLER_BUTTON_RIGHTSHOULDER] = SDL_SCANCODE_PERIOD;  // roll clockwise
    b.pad[PAD_RIGHT_TRIGGER] = SDL_SCANCODE_SPACE;                     // fire
    b.pad[PAD_LEFT_TRIGGER] = SDL_SCANCODE_KP_0;                       // boost
    b.pad[SDL_CONTROLLER_BUTTON_Y] = SDL_SCANCODE_KP_PLUS;             // cruise speed up
    b.pad[SDL_CONTROLLER_BUTTON_A] = SDL_SCANCODE_RETURN;              // cruise speed down
    b.pad[SDL_CONTROLLER_BUTTON_X] = SDL_SCANCODE_KP_5;                // match the speed
    return b;
}

// Overwrites only these three host keys. The keypad's own + and 5 go on sending themselves, as
// several host keys may send the same PC key.
void addLaptopKeys(Bindings* bindings) {
    bindings->key[SDL_SCANCODE_EQUALS] = SDL_SCANCODE_KP_PLUS;
    bindings->key[SDL_SCANCODE_BACKSLASH] = SDL_SCANCODE_KP_5;
    bindings->key[SDL_SCANCODE_NONUSHASH] = SDL_SCANCODE_KP_5;
}

// Collects everything in a local result and hands it over at the end, so a file with one bad line
// leaves *file as it was. Reading stops at the first error.
bool parseBindings(FileReader& in, BindingsFile* file, std::string* error) {
    BindingsFile result;
    std::string line;
    for (;;) {
        const FileReader::Line got = in.nextLine(&line);
        if (got == FileReader::Line::end) break;
        if (got == FileReader::Line::failed) {
            *error = "line " + std::to_string(in.lineNumber() + 1) + ": " + in.why();
            return false;
        }
        const int number = in.lineNumber();
        // The comment is cut off before the line is split, so no name can contain "#"; that key is
        // written "nonushash".
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        const std::string content = trimmed(line);
        if (content.empty()) continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        // The first "=" divides the line, which is why the key itself is called "equals". A second
        // one stays in the right half, where "a = =" fails as an unknown key name.
        const std::size_t eq = content.find('=');
        if (eq == std::string::npos) {
            *error = where + "expected \"HOST-KEY = PC-KEY\"";
            return false;
        }
        const std::string left = lowered(trimmed(content.substr(0, eq)));
        const std::string right = lowered(trimmed(content.substr(eq + 1)));
        if (left == "laptop-keys") {
            if (right != "yes" && right != "no") {
                *error = where + "laptop-keys is yes or no, not \"" + printable(right) + "\"";
                return false;
            }
            // If the setting appears more than once, the last one counts.
            result.laptopKeys = right == "yes" ? 1 : 0;
            continue;
        }
        BindingsFile::Line binding{};
        // left is already in lower case, so "PAD.A" is recognised too. Once the prefix is there
        // the name must be a gamepad control; it is not tried as a key.
        if (left.compare(0, std::strlen(PAD_PREFIX), PAD_PREFIX) == 0) {
            binding.pad = true;
            binding.from = padControlOfName(left);
            // Control 0 is a real button (A), so failure is a negative number here, while for keys
            // it is SDL_SCANCODE_UNKNOWN.
            if (binding.from < 0) {
                *error = where + quotedText(left) + " is not a gamepad control";
                return false;
            }
        } else {
            binding.from = keyOfName(left);
            if (binding.from == SDL_SCANCODE_UNKNOWN) {
                *error = where + quotedText(left) + " is not a key name";
                return false;
            }
        }
        // "none" has to be tested before the lookup, because keyOfName answers a misspelt name
        // with the same SDL_SCANCODE_UNKNOWN that stands for "send nothing". It is accepted on the
        // right side only.
        if (right == "none") {
            binding.to = SDL_SCANCODE_UNKNOWN;
        } else {
            binding.to = keyOfName(right);
            if (binding.to == SDL_SCANCODE_UNKNOWN) {
                *error = where + quotedText(right) + " is not a key name (or none)";
                return false;
            }
        }
        // Repeated bindings of one key are all kept in file order; the last wins when
        // bindingsInForce applies them.
        result.lines.push_back(binding);
    }
    *file = std::move(result);
    return true;
}

// Runs text in memory through the same reader and the same size limits as a file. If the reader
// refuses the text at the start, the error carries no line number.
bool parseBindings(const std::string& text, BindingsFile* file, std::string* error) {
    FileReader in;
    if (!in.openText(text, BINDINGS_FILE_SIZE_MAX, BINDINGS_LINE_MAX)) {
        *error = in.why();
        return false;
    }
    return parseBindings(in, file, error);
}

Bindings bindingsInForce(const BindingsFile& file, int laptopKeysOption) {
    Bindings b = defaultBindings();
    // An option of 0 thus turns the laptop keys off even where the file says yes; a negative one
    // leaves the choice to the file, and if that is silent too (-1) they stay off.
    const int laptop = laptopKeysOption >= 0 ? laptopKeysOption : file.laptopKeys;
    if (laptop == 1) addLaptopKeys(&b);
    // The file's lines come last so that they can undo a laptop key: "equals = equals" makes that
    // key send itself again. Targets are not followed further: with "a = b" and "b = c", a is set
    // to b, not c. The from values index the arrays unchecked, so they must be valid numbers such
    // as parseBindings stores.
    for (const auto& line : file.lines) {
        if (line.pad) {
            b.pad[static_cast<std::size_t>(line.from)] = line.to;
        } else {
            b.key[static_cast<std::size_t>(line.from)] = line.to;
        }
    }
    return b;
}

// Writes *bindings only on success, so after an error the caller still has its former table.
bool loadBindings(const std::string& path, int laptopKeysOption, Bindings* bindings,
                  std::string* error) {
    const std::string file = path.empty() ? bindingsFilePath() : path;
    const std::string named = quotedText(file);
    BindingsFile parsed;
    // With no file name at all there is nothing to read, and parsed stays empty: the player gets
    // the defaults, with the laptop keys if the option asks for them.
    if (!file.empty()) {
        FileReader in;
        std::string why;
        // A missing default file ends the same way, but one that exists and can't be read is an
        // error, so that a player's bindings are not silently ignored.
        if (!in.open(file, BINDINGS_FILE_SIZE_MAX, BINDINGS_LINE_MAX)) {
            // Only the file of the configuration directory may be missing.
            if (!in.missing() || !path.empty()) {
                *error = "cannot read the bindings file " + named + ": " + in.why();
                return false;
            }
        } else if (!parseBindings(in, &parsed, &why)) {
            *error = "bindings file " + named + ", " + why;
            return false;
        }
    }
    *bindings = bindingsInForce(parsed, laptopKeysOption);
    return true;
}

// Returns a reference to the shared table, so a caller that keeps it sees later changes by
// setActiveBindings.
const Bindings& activeBindings() { return activeTable; }
void setActiveBindings(const Bindings& bindings) { activeTable = bindings; }

}  // namespace starwake::host
