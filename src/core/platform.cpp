// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/platform.h"

#include <cstdio>

namespace starwake {

namespace {

// Standard input alone has no clock to end a wait by: the key is awaited
// however long it takes (the hosts keep the limit).
int stdinWaitKey(int /*limitMs*/) {
    std::fflush(stdout);
    std::getchar();  // end of input counts as the key
    return 0;
}

int stdinByte() {
    const int c = std::getchar();
    return c == EOF ? -1 : c;
}

bool stdinReadLine(char* buf, std::size_t cap) {
    std::fflush(stdout);
    return gatherLine(stdinByte, buf, cap);
}

void noFrame(uint32_t) {}
void noSettings() {}

}  // namespace

bool gatherLine(int (*nextByte)(), char* buf, std::size_t cap) {
    std::size_t n = 0;
    int c;
    bool any = false;
    while ((c = nextByte()) != -1) {
        any = true;
        if (c == '\n') break;
        if (n + 1 < cap) buf[n++] = static_cast<char>(c);
    }
    if (cap > 0) buf[n] = '\0';
    return any;
}

ConsoleHooks standardConsole() { return ConsoleHooks{stdinWaitKey, stdinReadLine}; }
InputHooks noInput() { return InputHooks{noFrame, noSettings}; }

ConsoleHooks consoleHooks = standardConsole();
InputHooks inputHooks = noInput();

}  // namespace starwake
