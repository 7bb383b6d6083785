// The console before and after play: one key, or one line, from standard
// input, with the terminal always left as it was found.
#pragma once
#include <cstddef>

namespace starwake::host {

// Waits for one key: a terminal is switched to raw input for that key only;
// a pipe or file gives one byte. Returns the byte, or -1 at end of input
// (which counts as the key).
int consoleWaitKey();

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
