#include "core/platform.h"

#include <cstdio>

namespace starwake {

namespace {

void noDisplay() {}
void noPump() {}
void noFrame(uint32_t) {}

int stdinWaitKey() {
    std::fflush(stdout);
    std::getchar();  // end of input counts as the key
    return 0;
}

bool stdinReadLine(char* buf, std::size_t cap) {
    std::fflush(stdout);
    std::size_t n = 0;
    int c;
    bool any = false;
    while ((c = std::getchar()) != EOF) {
        any = true;
        if (c == '\n') break;
        if (n + 1 < cap) buf[n++] = static_cast<char>(c);
    }
    if (cap > 0) buf[n] = '\0';
    return any;
}

// No MPU-401: the status port floats high, so the interface never reports
// ready.
uint8_t noMidiStatus() { return 0xFF; }
void noMidiCommand(uint8_t) {}
uint8_t noMidiRead() { return 0xFF; }
void noMidiWrite(uint8_t) {}

}  // namespace

PlatformHooks headlessPlatform() {
    return PlatformHooks{noDisplay,     noDisplay,     noDisplay,    noPump,
                         noFrame,       stdinWaitKey,  stdinReadLine, noMidiStatus,
                         noMidiCommand, noMidiRead,    noMidiWrite};
}

PlatformHooks platform = headlessPlatform();

}  // namespace starwake
