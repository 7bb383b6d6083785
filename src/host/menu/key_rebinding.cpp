// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/menu/key_rebinding.h"

#include <algorithm>

#include "base/file_reader.h"

namespace starwake::host {

namespace {

// Turns the menu's rebinding choices into edits of the player's bindings lines, and those lines
// back into text. The caller reads the lines into a BindingsFile, adds or drops key lines in
// memory, and writes the text out itself. The table ties an action to the PC key the game reads,
// and that key stays fixed: a rebinding changes which host key sends it. Gamepad lines pass
// through the edits untouched.
constexpr FlightAction FLIGHT_ACTIONS[] = {
    {"Nose down", SDL_SCANCODE_KP_8},
    {"Nose up", SDL_SCANCODE_KP_2},
    {"Nose left", SDL_SCANCODE_KP_4},
    {"Nose right", SDL_SCANCODE_KP_6},
    {"Roll anticlockwise", SDL_SCANCODE_COMMA},
    {"Roll clockwise", SDL_SCANCODE_PERIOD},
    {"Cruise speed up", SDL_SCANCODE_KP_PLUS},
    {"Cruise speed down", SDL_SCANCODE_RETURN},
    {"Cruise at present speed", SDL_SCANCODE_KP_5},
    {"Boost", SDL_SCANCODE_KP_0},
    {"Fire", SDL_SCANCODE_SPACE},
    {"Look back", SDL_SCANCODE_S},
    {"Look left", SDL_SCANCODE_A},
    {"Look right", SDL_SCANCODE_D},
    {"Look up", SDL_SCANCODE_W},
    {"Look down", SDL_SCANCODE_X},
    {"Invert the pitch keys", SDL_SCANCODE_K},
};

// The grey keys reach the game as their keypad twins (the same make code
// after 0xE0), and so does the keypad's Enter as the main Enter.
SDL_Scancode greyTwin(SDL_Scancode game) {
    switch (game) {
        case SDL_SCANCODE_KP_8: return SDL_SCANCODE_UP;
        case SDL_SCANCODE_KP_2: return SDL_SCANCODE_DOWN;
        case SDL_SCANCODE_KP_4: return SDL_SCANCODE_LEFT;
        case SDL_SCANCODE_KP_6: return SDL_SCANCODE_RIGHT;
        case SDL_SCANCODE_KP_7: return SDL_SCANCODE_HOME;
        case SDL_SCANCODE_KP_9: return SDL_SCANCODE_PAGEUP;
        case SDL_SCANCODE_KP_1: return SDL_SCANCODE_END;
        case SDL_SCANCODE_KP_3: return SDL_SCANCODE_PAGEDOWN;
        case SDL_SCANCODE_KP_0: return SDL_SCANCODE_INSERT;
        case SDL_SCANCODE_KP_PERIOD: return SDL_SCANCODE_DELETE;
        case SDL_SCANCODE_RETURN: return SDL_SCANCODE_KP_ENTER;
        default: return SDL_SCANCODE_UNKNOWN;
    }
}

const char* keyName(int key) {
    const char* name = nameOfKey(static_cast<SDL_Scancode>(key));
    return name != nullptr ? name : "none";
}

}  // namespace

std::span<const FlightAction> flightActions() { return FLIGHT_ACTIONS; }

bool readBindingsFile(const std::string& path, BindingsFile* file, std::string* error) {
    *file = BindingsFile{};
    FileReader in;
    if (!in.open(path, BINDINGS_FILE_SIZE_MAX, BINDINGS_LINE_MAX)) {
        // A player without a bindings file gets the empty BindingsFile set above and success;
        // other failures to open give a message.
        if (in.missing()) return true;
        *error = "cannot read the bindings file: " + in.why();
        return false;
    }
    std::string why;
    if (!parseBindings(in, file, &why)) {
        *error = "the bindings file, " + why;
        return false;
    }
    return true;
}

void bindHostKey(BindingsFile* file, SDL_Scancode hostKey, SDL_Scancode game) {
    // A pad line's from is a pad control's number, which may equal a scancode, so only key lines
    // are compared. Removing before adding keeps one line for a host key: F bound to Fire and then
    // to Boost leaves just the Boost line.
    std::erase_if(file->lines, [hostKey](const BindingsFile::Line& line) {
        return !line.pad && line.from == hostKey;
    });
    file->lines.push_back({false, hostKey, game});
}

void dropKeyLines(BindingsFile* file) {
    std::erase_if(file->lines, [](const BindingsFile::Line& line) { return !line.pad; });
}

std::string bindingsText(const BindingsFile& file) {
    std::string text = "# Starwake key and gamepad bindings: HOST = PC (written by the menu)\n";
    if (file.laptopKeys >= 0)
        text += file.laptopKeys == 1 ? "laptop-keys = yes\n" : "laptop-keys = no\n";
    for (const BindingsFile::Line& line : file.lines) {
        const char* from = line.pad ? nameOfPadControl(line.from) : keyName(line.from);
        // keyName gives "none" instead of null, so only a gamepad control without a name is
        // skipped here.
        if (from == nullptr) continue;
        text += (line.pad ? "pad." : "") + std::string(from) + " = " + keyName(line.to) + "\n";
    }
    return text;
}

std::string keysSending(const Bindings& bindings, SDL_Scancode game) {
    std::string names;
    for (int key = 0; key < SDL_NUM_SCANCODES; ++key) {
        const SDL_Scancode sent = bindings.key[static_cast<std::size_t>(key)];
        // greyTwin gives SDL_SCANCODE_UNKNOWN for a game key without a twin, and a host key's
        // entry may hold that same value; without the test such host keys would be listed under
        // Fire, say. For keypad 8, a host key that sends keypad 8 or the Up arrow is listed.
        if (sent != game && (sent == SDL_SCANCODE_UNKNOWN || sent != greyTwin(game))) continue;
        const char* name = nameOfKey(static_cast<SDL_Scancode>(key));
        if (name == nullptr) continue;
        if (!names.empty()) names += ' ';
        names += name;
    }
    return names.empty() ? "none" : names;
}

}  // namespace starwake::host
