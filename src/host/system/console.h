// SPDX-License-Identifier: GPL-2.0-or-later
// The console before and after play: one key, or one line, from standard
// input, with the terminal always left as it was found.
#pragma once
#include <cstddef>
#include <string>

namespace starwake::host {

// A key typed where the window shows the console: the text it typed, or a
// key that types none.
struct ConsoleKey {
    enum Kind { TEXT, ENTER, BACKSPACE, OTHER };
    Kind kind = OTHER;
    std::string text;  // TEXT: the characters typed, in UTF-8
    int code = 0;      // OTHER: the byte a terminal gives for it (27 for Esc), else 0
};

// The game's window, where the console is also answered: whatever a wait
// takes comes from standard input or from the window, whichever gives it
// first. While the window answers, the end of standard input is no answer
// (a program started from a desktop menu has no input there at all).
struct ConsoleWindow {
    // A wait begins (line: a line is read): whether the window takes part,
    // opening it if need be.
    bool (*begin)(bool line);
    // Looks at the window; puts the next key typed there into *key. NONE
    // when no key came, GONE when the window no longer shows the console.
    enum Look { NONE, KEY, GONE };
    Look (*look)(ConsoleKey* key);
    // The wait is over.
    void (*end)();
};
void setConsoleWindow(const ConsoleWindow& window);

// After the end of the game: waits until a key is typed (in the window or
// at a terminal), the window is closed or a stop is asked for. Nothing is
// acted on.
void consoleHoldUntilKey();

// Waits for one key: a terminal is switched to raw input for that key only;
// a pipe or file gives one byte. Returns the byte, or -1 at end of input
// (which counts as the key); after limitMs milliseconds without a key
// (unless limitMs is -1, no limit) KEY_WAIT_TIMED_OUT (core/platform.h).
int consoleWaitKey(int limitMs = -1);

// Reads one line (a terminal in its ordinary line mode); keeps at most
// cap - 1 characters and drops the rest of the line. False at end of input
// with nothing read.
bool consoleReadLine(char* buf, std::size_t cap);

// What else a console wait watches: the network's bystanders (those who
// look for games, a late pilot at a closed door), who are answered while
// the pilot reads the screen. descriptors fills fds with at most max
// descriptors to watch for input and returns their count; serve answers
// whatever came. Both may be nullptr.
struct ConsoleCompanion {
    int (*descriptors)(int* fds, int max) = nullptr;
    void (*serve)() = nullptr;
};
void setConsoleCompanion(const ConsoleCompanion& companion);

// Puts the terminal back as it was before any change made here. Safe to
// call from a signal handler.
void restoreTerminal();

}  // namespace starwake::host
