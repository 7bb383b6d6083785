// SPDX-License-Identifier: GPL-2.0-or-later
#include "web_host/web_host.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/host_interface.h"
#include "core/platform.h"
#include "host/system/ticks.h"
#include "video/display.h"
#include "web_host/web_console.h"
#include "web_host/web_display.h"
#include "web_host/web_keys.h"
#include "web_host/web_kit.h"
#include "web_host/web_sound.h"

namespace starwake::web {

namespace {

WebHostOptions options;

// An unpaced run (a frame test) still gives the browser a turn this often,
// so the page keeps drawing and answering.
constexpr uint64_t UNPACED_YIELD_NS = 50000000;
// Unpaced (a frame test, a measurement), a picture is shown at most this
// often: enough to see the run go on, while the pictures, handed to the page
// and drawn there, cost the run next to nothing.
constexpr uint64_t UNPACED_PICTURE_NS = 250000000;

// Unpaced, the host (the clock's ticks, the keys, the console's bytes) is
// looked after at most this often instead of every frame: a frame test runs
// a frame in a few microseconds, and each look asks the browser for the time
// and for what was printed. A tick comes every 55 ms, a key is felt within a
// millisecond.
constexpr uint64_t UNPACED_PUMP_NS = 1000000;

uint64_t nextDeadline = 0;
uint64_t lastYield = 0;
uint64_t lastPicture = 0;
uint64_t lastPump = 0;
// The page of play as the game last handed it: the game leaves it as it is
// until it hands the next, so a frame test's last one can be shown at its end.
shownpage playPage{};

int frameCap() {
    if (frameTestRunning() && !options.fpsGiven) return 0;
    return options.fps;
}

// Waits for the next frame's deadline (now is the time the frame ended),
// giving the browser the time; far behind, starts afresh rather than racing
// to catch up.
void paceFrame(int cap, uint64_t now) {
    const uint64_t period = host::NS_PER_SECOND / static_cast<uint64_t>(cap);
    if (nextDeadline == 0) nextDeadline = now;
    nextDeadline += period;
    if (now < nextDeadline) {
        emscripten_sleep(static_cast<unsigned>((nextDeadline - now) / 1000000u));
    } else {
        if (now - nextDeadline > period) nextDeadline = now;
        emscripten_sleep(0);  // the browser's turn, however late
    }
}

void deliverKeys() {
    for (uint8_t b : takeKeyBytes()) hostKeyByte(b);
}

void showShownPage(uint64_t now) {
    drawPicture(playPage);
    lastPicture = now;
}

void showShownPage() { showShownPage(host::monotonicNs()); }

void hostOpenDisplay(const shownpage& page) {
    playPage = page;
    showConsole(false);
    showShownPage();
}

// When play ends the picture shows the console again, for the statistics and
// the scoreboard; a frame test, which measures speed, leaves its last
// picture.
void hostCloseDisplay() {
    if (frameTestRunning()) {
        showShownPage();
    } else {
        showConsole(true);
    }
}

// The console's last text stays in the picture when the program ends.
void atProgramExit() { lookAtConsoleAtExit(); }

// An unpaced frame: the clock is read once; the browser gets its turn, the
// picture and the host their look only when their time has come.
void presentUnpaced() {
    uint64_t now = host::monotonicNs();
    if (now - lastPicture >= UNPACED_PICTURE_NS) showShownPage(now);
    if (now - lastYield >= UNPACED_YIELD_NS) {
        emscripten_sleep(0);
        now = host::monotonicNs();
        lastYield = now;
    } else if (now - lastPump < UNPACED_PUMP_NS) {
        return;
    }
    pumpHost();
    lastPump = now;
}

void hostPresent(const shownpage& page) {
    playPage = page;
    const int cap = frameCap();
    if (cap == 0) {
        presentUnpaced();
        return;
    }
    showShownPage();
    paceFrame(cap, host::monotonicNs());
    pumpHost();
}

void hostBeginFrame(uint32_t) {}
void hostSettingsRead() {}

bool parseNumber(const char* text, int low, int high, int* value) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n < low || n > high) return false;
    *value = static_cast<int>(n);
    return true;
}

}  // namespace

bool parseWebHostOptions(int* argc, char** argv, WebHostOptions* o, const char** error) {
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const char* word = argv[i];
        if (std::strncmp(word, "--fps=", 6) == 0) {
            if (!parseNumber(word + 6, 0, 1000, &o->fps)) {
                *error = "--fps wants a whole number of frames a second from 0 to 1000";
                return false;
            }
            o->fpsGiven = true;
        } else if (std::strncmp(word, "--", 2) == 0) {
            *error = "the page knows only the host option --fps=N";
            return false;
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    argv[kept] = nullptr;
    return true;
}

void pumpHost() {
    host::deliverClockTicks();
    deliverKeys();
    lookAtConsole();
}

void startWebHost(const WebHostOptions& hostOptions) {
    options = hostOptions;
    host::startTickClock();
    displayHooks =
        DisplayHooks{.open = hostOpenDisplay, .close = hostCloseDisplay, .present = hostPresent};
    inputHooks = InputHooks{hostBeginFrame, hostSettingsRead};
    consoleHooks = ConsoleHooks{webWaitKey, webReadLine};
    startWebSound();
    installWebKit(pumpHost);
    std::atexit(atProgramExit);
    // A browser far from its server runs ahead of it as a native client
    // does, the lead sized from the round trip.
    setNetworkLead(-1, static_cast<uint32_t>(1000000 / (options.fps > 0 ? options.fps : 30)));
}

}  // namespace starwake::web
