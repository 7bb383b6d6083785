// SPDX-License-Identifier: GPL-2.0-or-later
#include "web_host/web_console.h"

#include <emscripten.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/platform.h"
#include "video/text_screen.h"
#include "web_host/web_display.h"
#include "web_host/web_host.h"
#include "web_host/web_keys.h"

namespace starwake::web {

namespace {

// How long a console wait sleeps between looks at the keys.
constexpr int CONSOLE_SLICE_MS = 10;

// The console's text screen, and what the picture last showed of it.
textscreen screen{};
bool consoleShown = true;  // until play begins
bool waiting = false;      // a wait is under way: the cursor shows
std::array<uint8_t, SCREEN_WIDTH * SCREEN_HEIGHT> consolePixels{};
uint32_t drawnChanges = 0;
bool drawnCursor = false;
bool drawnOnce = false;

// JavaScript, laid out by hand:
// clang-format off
EM_JS(int, pageTakeConsoleBytes, (char* buffer, int capacity), {
    var bytes = Module.page.takeConsoleBytes(capacity);
    HEAPU8.set(bytes, buffer);
    return bytes.length;
});
// clang-format on

void takePrinted() {
    std::fflush(stdout);
    std::fflush(stderr);
    char bytes[4096];
    for (int n; (n = pageTakeConsoleBytes(bytes, sizeof bytes)) > 0;) {
        writeTextScreen(&screen, bytes, static_cast<std::size_t>(n));
    }
}

void drawConsole(bool always) {
    if (!consoleShown) return;
    if (!always && drawnOnce && drawnChanges == screen.changes && drawnCursor == waiting) return;
    drawnChanges = screen.changes;
    drawnCursor = waiting;
    drawnOnce = true;
    drawTextScreen(screen, waiting, consolePixels.data());
    drawPicture(shownpage{.pixels = consolePixels.data(),
                          .width = SCREEN_WIDTH,
                          .height = SCREEN_HEIGHT,
                          .palette = textScreenPalette()},
                false);
}

// A console wait: the cursor shows while it lasts.
struct Waiting {
    Waiting() {
        waiting = true;
        lookAtConsole();
    }
    ~Waiting() { waiting = false; }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
};

// The next key typed into the page, waiting for it, for at most limitMs
// milliseconds unless that is -1; an empty key when the time ran out.
std::string nextKey(int limitMs = -1) {
    std::fflush(stdout);
    std::fflush(stderr);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::string key;
    for (;;) {
        pumpHost();
        if (takeConsoleKey(&key)) return key;
        if (limitMs >= 0 && std::chrono::steady_clock::now() >= until) return std::string();
        emscripten_sleep(CONSOLE_SLICE_MS);
    }
}

// The byte a terminal in raw mode gives for a key: Enter is a carriage
// return; a key that types nothing (Shift, an arrow) gives none.
int byteOfKey(const std::string& key) {
    if (key == "Enter") return '\r';
    if (key == "Escape") return 27;
    if (key == "Backspace") return 8;
    if (key == "Tab") return '\t';
    if (key.size() == 1) return static_cast<unsigned char>(key[0]);
    return -1;
}

// A key that types a character: one character, in UTF-8 (at most 4 bytes).
bool typesCharacter(const std::string& key) {
    if (key.empty() || key.size() > 4) return false;
    const auto first = static_cast<unsigned char>(key[0]);
    if (key.size() == 1) return first >= 0x20 && first != 0x7F;
    const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
    return length == key.size();
}

// The line typed, edited as on a terminal (Backspace takes back the last
// character), handed to gatherLine a byte at a time.
std::string typedLine;
std::size_t typedAt = 0;

int nextTypedByte() {
    if (typedAt >= typedLine.size()) return -1;
    return static_cast<unsigned char>(typedLine[typedAt++]);
}

// Removes the last whole UTF-8 character of text; false when it is empty.
bool dropLastCharacter(std::string* text) {
    if (text->empty()) return false;
    std::size_t at = text->size() - 1;
    while (at > 0 && (static_cast<unsigned char>((*text)[at]) & 0xC0) == 0x80) --at;
    text->erase(at);
    return true;
}

}  // namespace

void lookAtConsole() {
    takePrinted();
    drawConsole(false);
}

void showConsole(bool shown) {
    takePrinted();
    consoleShown = shown;
    drawConsole(true);
}

void lookAtConsoleAtExit() {
    waiting = false;
    lookAtConsole();
}

int webWaitKey(int limitMs) {
    const Waiting wait;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        int left = -1;
        if (limitMs >= 0) {
            left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        until - std::chrono::steady_clock::now())
                                        .count());
            if (left <= 0) return KEY_WAIT_TIMED_OUT;
        }
        const std::string key = nextKey(left);
        if (key.empty()) return KEY_WAIT_TIMED_OUT;
        const int byte = byteOfKey(key);
        if (byte >= 0) return byte;
    }
}

bool webReadLine(char* buf, std::size_t cap) {
    const Waiting wait;
    std::string line;
    for (;;) {
        const std::string key = nextKey();
        if (key == "Enter") break;
        // The typed line is echoed on the console's screen (not printed: a
        // terminal echoes it without its reaching standard output), at most
        // cap - 1 bytes of it, so that the screen shows what is kept.
        if (key == "Backspace") {
            if (dropLastCharacter(&line)) eraseTextScreenCharacter(&screen);
        } else if (typesCharacter(key) && line.size() + key.size() < cap) {
            line += key;
            writeTextScreen(&screen, key.data(), key.size());
        }
        drawConsole(false);
    }
    writeTextScreen(&screen, "\n", 1);
    drawConsole(false);
    typedLine = line + '\n';
    typedAt = 0;
    return gatherLine(nextTypedByte, buf, cap);
}

}  // namespace starwake::web
