// SPDX-License-Identifier: GPL-2.0-or-later
#include "web_host/web_keys.h"

#include <emscripten.h>

#include <array>
#include <cstring>
#include <deque>

#include "core/host_interface.h"
#include "host/window/pc_keys.h"

namespace starwake::web {

namespace {

struct DomKey {
    const char* code;  // KeyboardEvent.code
    uint16_t pcCode;
};

#define STARWAKE_DOM_KEY(sdl, dom, code) {dom, code},
constexpr DomKey DOM_KEYS[] = {STARWAKE_PC_KEYS(STARWAKE_DOM_KEY)};
#undef STARWAKE_DOM_KEY
constexpr std::size_t DOM_KEY_COUNT = sizeof DOM_KEYS / sizeof DOM_KEYS[0];

// Keys the browser keeps for itself: reload, full screen, developer tools.
constexpr const char* BROWSER_KEYS[] = {"F5", "F11", "F12"};

// How many console keys wait at most: more are typed ahead than anyone
// reads before the game asks.
constexpr std::size_t CONSOLE_QUEUE_MAX = 256;

std::array<bool, DOM_KEY_COUNT> keyDown{};
std::vector<uint8_t> pendingBytes;
std::deque<std::string> consoleKeys;

int indexOf(const char* code) {
    if (code == nullptr) return -1;
    for (std::size_t i = 0; i < DOM_KEY_COUNT; ++i) {
        if (DOM_KEYS[i].code != nullptr && std::strcmp(DOM_KEYS[i].code, code) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void appendSequence(uint16_t pcCode, bool release, std::vector<uint8_t>* bytes) {
    uint8_t seq[host::KEY_SEQUENCE_MAX];
    const int n = host::setOneSequence(pcCode, release, seq);
    bytes->insert(bytes->end(), seq, seq + n);
}

bool browserKey(const char* code) {
    for (const char* own : BROWSER_KEYS) {
        if (std::strcmp(own, code) == 0) return true;
    }
    return false;
}

}  // namespace

bool translateDomKey(const char* code, bool pressed, std::vector<uint8_t>* bytes) {
    const int i = indexOf(code);
    if (i < 0) return false;
    const auto k = static_cast<std::size_t>(i);
    if (pressed) {
        keyDown[k] = true;  // a key already down repeats its make, as a PC's does
        appendSequence(DOM_KEYS[k].pcCode, false, bytes);
    } else if (keyDown[k]) {  // else its break was sent already
        keyDown[k] = false;
        appendSequence(DOM_KEYS[k].pcCode, true, bytes);
    }
    return !browserKey(code);
}

void releaseAllDomKeys(std::vector<uint8_t>* bytes) {
    for (std::size_t k = 0; k < DOM_KEY_COUNT; ++k) {
        if (keyDown[k]) translateDomKey(DOM_KEYS[k].code, false, bytes);
    }
}

std::vector<uint8_t> takeKeyBytes() {
    std::vector<uint8_t> bytes;
    bytes.swap(pendingBytes);
    return bytes;
}

bool takeConsoleKey(std::string* key) {
    if (consoleKeys.empty()) return false;
    *key = std::move(consoleKeys.front());
    consoleKeys.pop_front();
    return true;
}

}  // namespace starwake::web

// The page hands its keys over by these (the game runs in a worker of the
// page, where no keyboard events arrive). The page writes a key's
// KeyboardEvent.code and .key, each ending in a zero byte, into the key
// buffer, then tells whether the key went down or up and whether Ctrl or the
// meta key was held.
namespace {
constexpr std::size_t PAGE_KEY_BUFFER = 256;
char pageKeyText[PAGE_KEY_BUFFER];
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE char* starwake_page_key_buffer() { return pageKeyText; }

extern "C" EMSCRIPTEN_KEEPALIVE int starwake_page_key_buffer_size() {
    return static_cast<int>(PAGE_KEY_BUFFER);
}

extern "C" EMSCRIPTEN_KEEPALIVE void starwake_page_key(int pressed, int withModifier) {
    using namespace starwake::web;
    pageKeyText[PAGE_KEY_BUFFER - 1] = '\0';
    const char* code = pageKeyText;
    const std::size_t codeLength = std::strlen(code);
    const char* key = codeLength + 1 < PAGE_KEY_BUFFER ? code + codeLength + 1 : "";
    translateDomKey(code, pressed != 0, &pendingBytes);
    // Outside play the keys are the console's, as typed characters; in play
    // they are the ship's alone.
    if (pressed != 0 && !starwake::playRunning() && consoleKeys.size() < CONSOLE_QUEUE_MAX &&
        key[0] != '\0' && withModifier == 0) {
        consoleKeys.emplace_back(key);
    }
}

// The page lost the keyboard: every key still down goes up.
extern "C" EMSCRIPTEN_KEEPALIVE void starwake_page_blur() {
    starwake::web::releaseAllDomKeys(&starwake::web::pendingBytes);
}
