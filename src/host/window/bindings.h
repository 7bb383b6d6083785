// Key and gamepad bindings: which PC key each host key and each gamepad
// control sends. A PC key is named by its position on a PC keyboard; a
// binding makes a host key (or a gamepad control) send the make and break
// bytes of that position instead of its own. The game sees only PC keys.
#pragma once
#include <SDL_gamecontroller.h>
#include <SDL_scancode.h>

#include <array>
#include <string>
#include <vector>

#include "base/file_reader.h"

namespace starwake::host {

// Gamepad controls: the buttons of SDL's game controller, then each
// direction of the two sticks, then the two triggers.
constexpr int PAD_BUTTONS = SDL_CONTROLLER_BUTTON_MAX;
enum PadAxisControl : int {
    PAD_LEFT_X_MINUS = PAD_BUTTONS,
    PAD_LEFT_X_PLUS,
    PAD_LEFT_Y_MINUS,  // the left stick pushed away from the player
    PAD_LEFT_Y_PLUS,
    PAD_RIGHT_X_MINUS,
    PAD_RIGHT_X_PLUS,
    PAD_RIGHT_Y_MINUS,
    PAD_RIGHT_Y_PLUS,
    PAD_LEFT_TRIGGER,
    PAD_RIGHT_TRIGGER,
    PAD_CONTROLS
};

struct Bindings {
    // Host key (SDL scancode, by position) -> the PC key it sends;
    // SDL_SCANCODE_UNKNOWN sends nothing.
    std::array<SDL_Scancode, SDL_NUM_SCANCODES> key;
    // Gamepad control -> the PC key it holds while active.
    std::array<SDL_Scancode, PAD_CONTROLS> pad;
};

// A bindings file is a few short lines a player edits.
constexpr std::size_t BINDINGS_FILE_SIZE_MAX = 65536;
constexpr std::size_t BINDINGS_LINE_MAX = 4096;

// What a bindings file says, line by line.
struct BindingsFile {
    struct Line {
        bool pad;         // a gamepad control, else a host key
        int from;         // SDL_Scancode or pad control
        SDL_Scancode to;  // SDL_SCANCODE_UNKNOWN: nothing
    };
    std::vector<Line> lines;
    int laptopKeys = -1;  // 1 yes, 0 no, -1 not said
};

// Every key sends itself. The gamepad flies as the keypad: the left stick
// and the d-pad steer (up is keypad 8, nose down), the shoulders roll, the
// right trigger fires, the left one boosts, Y raises the cruise speed, A
// lowers it and X matches it to the present speed.
Bindings defaultBindings();

// A keyboard without a keypad has no keypad + and no keypad 5, and neither
// has a grey twin: = (the main row's plus) raises the cruise speed and the
// backslash key (either of its positions) sets it to the present speed. The game reads
// neither key, so nothing is taken away.
void addLaptopKeys(Bindings* bindings);

// Names: a host or PC key ("a", "kp+", "up", "lctrl", ...), a gamepad
// control ("pad.a", "pad.leftx-", "pad.righttrigger", ...). Unknown names
// give SDL_SCANCODE_UNKNOWN / -1.
SDL_Scancode keyOfName(const std::string& name);
const char* nameOfKey(SDL_Scancode key);  // nullptr when the key has no name
int padControlOfName(const std::string& name);
const char* nameOfPadControl(int control);

// Reads a bindings file's text: "HOST = PC" lines, where HOST is a key or
// pad.CONTROL and PC a key or "none", and "laptop-keys = yes|no"; "#"
// starts a comment, names ignore case. On a malformed line returns false
// and sets error to "line N: what is wrong".
// The lines come through the one reader of outside files.
bool parseBindings(FileReader& in, BindingsFile* file, std::string* error);
bool parseBindings(const std::string& text, BindingsFile* file, std::string* error);

// The bindings a player gets: the defaults, then the laptop keys if the
// command line or the settings turned them on (laptopKeysOption: 1 on, 0
// off, -1 not said) or else the file did, then the file's own lines.
Bindings bindingsInForce(const BindingsFile& file, int laptopKeysOption);

// Reads the bindings file and makes the bindings in force.
// path "" reads the file in the configuration directory if there is one;
// a named file must exist. False with a message naming the file and line.
bool loadBindings(const std::string& path, int laptopKeysOption, Bindings* bindings,
                  std::string* error);

// The bindings the keyboard and the gamepads go by (the defaults until set).
const Bindings& activeBindings();
void setActiveBindings(const Bindings& bindings);

}  // namespace starwake::host
