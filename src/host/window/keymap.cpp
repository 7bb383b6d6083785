// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/window/keymap.h"

#include <array>

#include "host/window/bindings.h"

namespace starwake::host {

namespace {

struct KeyCode {
    SDL_Scancode key;
    uint16_t code;  // set-1 make code; 0xE0xx for a grey key
};

// The PC keyboard's keys by SDL scancode (host/window/pc_keys.h).
#define STARWAKE_KEY_CODE(sdl, dom, code) {SDL_SCANCODE_##sdl, code},
constexpr KeyCode KEY_CODES[] = {STARWAKE_PC_KEYS(STARWAKE_KEY_CODE)};
#undef STARWAKE_KEY_CODE

constexpr std::array<uint16_t, SDL_NUM_SCANCODES> buildCodeTable() {
    std::array<uint16_t, SDL_NUM_SCANCODES> table{};
    for (const auto& entry : KEY_CODES) table[entry.key] = entry.code;
    return table;
}

constexpr std::array<uint16_t, SDL_NUM_SCANCODES> CODE_OF_KEY = buildCodeTable();

// Which host keys are down, as far as the game has been told, and how many
// holders (host keys, gamepad controls) keep each entry of the game's key
// table down. A grey key and its keypad twin share an entry, so they are
// counted together; Print Screen and Pause get slots of their own.
std::array<bool, SDL_NUM_SCANCODES> keyDown{};
std::array<uint8_t, 130> holders{};

uint16_t codeOf(SDL_Scancode key) {
    if (key < 0 || key >= SDL_NUM_SCANCODES) return 0;
    return CODE_OF_KEY[key];
}

// The slot of holders for a PC key (one with a code).
std::size_t holderSlot(SDL_Scancode pcKey) {
    const uint16_t code = codeOf(pcKey);
    if (code == SPECIAL_PRINT_SCREEN) return 128;
    if (code == SPECIAL_PAUSE) return 129;
    return code & 0x7F;
}

void appendBytes(SDL_Scancode key, bool release, std::vector<uint8_t>* bytes) {
    uint8_t seq[KEY_SEQUENCE_MAX];
    const int n = setOneBytes(key, release, seq);
    bytes->insert(bytes->end(), seq, seq + n);
}

}  // namespace

int setOneBytes(SDL_Scancode key, bool release, uint8_t out[KEY_SEQUENCE_MAX]) {
    return setOneSequence(codeOf(key), release, out);
}

void holdPcKey(SDL_Scancode pcKey, std::vector<uint8_t>* bytes) {
    if (codeOf(pcKey) == 0) return;
    uint8_t& count = holders[holderSlot(pcKey)];
    if (count < UINT8_MAX) ++count;
    appendBytes(pcKey, false, bytes);
}

void repeatPcKey(SDL_Scancode pcKey, std::vector<uint8_t>* bytes) {
    if (codeOf(pcKey) == 0 || holders[holderSlot(pcKey)] == 0) return;
    appendBytes(pcKey, false, bytes);
}

void releasePcKey(SDL_Scancode pcKey, std::vector<uint8_t>* bytes) {
    if (codeOf(pcKey) == 0) return;
    uint8_t& count = holders[holderSlot(pcKey)];
    if (count == 0) return;
    if (--count == 0) appendBytes(pcKey, true, bytes);
}

void translateKeyEvent(SDL_Scancode key, bool pressed, std::vector<uint8_t>* bytes) {
    if (key < 0 || key >= SDL_NUM_SCANCODES) return;
    const SDL_Scancode pcKey = activeBindings().key[key];
    if (codeOf(pcKey) == 0) return;
    if (pressed) {
        if (keyDown[key]) {
            repeatPcKey(pcKey, bytes);  // typematic repeat
        } else {
            keyDown[key] = true;
            holdPcKey(pcKey, bytes);
        }
    } else if (keyDown[key]) {  // else its break was sent already
        keyDown[key] = false;
        releasePcKey(pcKey, bytes);
    }
}

void releaseAllKeys(std::vector<uint8_t>* bytes) {
    for (int key = 0; key < SDL_NUM_SCANCODES; ++key) {
        if (!keyDown[key]) continue;
        translateKeyEvent(static_cast<SDL_Scancode>(key), false, bytes);
    }
}

}  // namespace starwake::host
