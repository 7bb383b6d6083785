#include "host/host.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/host_interface.h"
#include "core/platform.h"
#include "host/console.h"
#include "host/demo.h"
#include "host/demo_kit.h"
#include "host/screenshot.h"
#include "host/signals.h"
#include "host/sound.h"
#include "host/socket_kit.h"
#include "host/ticks.h"
#include "host/window.h"
#include "video/display.h"

namespace starwake::host {

namespace {

HostOptions options;
uint32_t currentFrame = 0;    // the frame under way, as told by beginFrame
std::vector<bool> shotTaken;  // per --screenshot request
bool headless = false;
bool endingGame = false;

// Frame pacing on deadlines of the monotonic clock.
uint64_t nextDeadline = 0;

void sleepNs(uint64_t ns) {
    timespec ts{static_cast<time_t>(ns / NS_PER_SECOND), static_cast<long>(ns % NS_PER_SECOND)};
    while (nanosleep(&ts, &ts) != 0 && !stopRequested()) {
    }
}

void paceFrame() {
    // Whether a frame test runs is the game's to say: its -*n may come from
    // an option file as well as from the command line.
    const int frameCap = effectiveFps(options, frameTestRunning());
    if (frameCap == 0) return;
    const uint64_t period = NS_PER_SECOND / static_cast<uint64_t>(frameCap);
    const uint64_t now = monotonicNs();
    if (nextDeadline == 0) nextDeadline = now;
    nextDeadline += period;
    if (now < nextDeadline) {
        sleepNs(nextDeadline - now);
    } else if (now - nextDeadline > period) {
        // Far behind (a slow machine or a long wait): start afresh rather
        // than racing to catch up.
        nextDeadline = now;
    }
}

// Writes the shown page next to its final name first, so that whoever waits
// for the file never sees half of it.
bool writeShownPage(const std::string& path) {
    std::string error;
    const std::string temporary = path + ".tmp";
    if (!writePalettedPng(temporary, shownPagePixels(), SCREEN_WIDTH, SCREEN_HEIGHT, shownPalette(),
                          &error) ||
        std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "starwake: screenshot not written: %s\n",
                     error.empty() ? path.c_str() : error.c_str());
        return false;
    }
    return true;
}

void takeRequestedShots(uint32_t frame) {
    for (std::size_t i = 0; i < options.screenshots.size(); ++i) {
        if (options.screenshots[i].frame != frame) continue;
        if (writeShownPage(options.screenshots[i].path)) shotTaken[i] = true;
    }
}

void takeF12Shot() {
    std::string error;
    const std::string path = claimScreenshotName("", &error);
    if (path.empty()) {
        std::fprintf(stderr, "starwake: screenshot not written: %s\n", error.c_str());
        return;
    }
    writeShownPage(path);
}

// Key bytes for the game; a demo being recorded notes those it took.
void deliverKeyBytes(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) {
        if (hostKeyByte(b)) recordKeyByte(b);
    }
}

// Elapsed ticks for the game, from the clock or the simulated one.
void deliverTimerTicks(bool atFrame) {
    int taken = 0;
    if (options.ticksPerFrame >= 0) {
        if (atFrame) taken = deliverTicks(options.ticksPerFrame);
    } else {
        taken = deliverClockTicks();
    }
    recordTicks(taken);
}

// Ends the game on this machine from the host (window closed, Ctrl+C):
// only during play, and only once.
void endPlay() {
    if (playRunning() && !endingGame) {
        endingGame = true;
        recordQuit();
        requestEndGame();
    }
}

// Window events and signals. A replay takes its keys from the demo, so the
// keyboard's are dropped; screenshots, the window's close and Ctrl+C still
// act.
void handleEvents() {
    WindowEvents events;
    pollWindowEvents(&events);
    if (!demoReplaying()) deliverKeyBytes(events.keyBytes);
    if (events.screenshotKey) takeF12Shot();
    if (events.closeRequested) endPlay();
    if (stopRequested()) {
        if (playRunning() && !endingGame) recordQuit();
        actOnStopRequest();
    }
}

void hostOpenDisplay() {
    if (!headless && !windowOpen()) {
        std::string error;
        if (!openWindow(options.scale, options.fullscreen, &error)) {
            // No display to be had: play on unseen rather than not at all.
            std::fprintf(stderr, "starwake: cannot open a window (%s); running headless\n",
                         error.c_str());
            headless = true;
        }
    }
    showPage(shownPagePixels(), shownPalette());
}

void hostCloseDisplay() {
    if (!windowOpen()) return;
    if (options.holdLastFrameMs > 0) {
        const uint64_t until = monotonicNs() + static_cast<uint64_t>(options.holdLastFrameMs) * 1000000u;
        while (monotonicNs() < until && !stopRequested()) {
            WindowEvents events;  // keys and clicks now go nowhere
            pollWindowEvents(&events);
            if (events.closeRequested) break;
            sleepNs(10000000);
        }
    }
    closeWindow();
}

void hostPresent() {
    showPage(shownPagePixels(), shownPalette());
    if (currentFrame > 0) takeRequestedShots(currentFrame);
    paceFrame();
    // A replay gives the ticks and keys that followed this page in the
    // recording; otherwise they come from the clock and the window.
    demoShow();
    if (!demoReplaying()) deliverTimerTicks(true);
    handleEvents();
}

}  // namespace

uint32_t frameUnderWay() { return currentFrame; }

void pumpHost() {
    if (!demoReplaying()) deliverTimerTicks(false);
    handleEvents();
}

namespace {

void hostBeginFrame(uint32_t frameNumber) {
    currentFrame = frameNumber;
    if (frameNumber == 1) takeRequestedShots(0);
    demoBeginFrame(frameNumber);
    if (demoReplaying()) return;
    const auto script = options.keys.find(frameNumber);
    if (script != options.keys.end()) deliverKeyBytes(script->second);
}

void hostSettingsRead() { demoSettingsRead(); }

int hostWaitKey() { return demoWaitKey(consoleWaitKey); }

bool hostReadLine(char* buf, std::size_t cap) { return demoReadLine(buf, cap, consoleReadLine); }

// Says which requested screenshots never came: the game ended first.
void reportMissedShots() {
    for (std::size_t i = 0; i < options.screenshots.size(); ++i) {
        if (shotTaken[i]) continue;
        std::fprintf(stderr, "starwake: no screenshot of frame %u was written to %s: "
                     "the game ended after frame %u\n",
                     options.screenshots[i].frame, options.screenshots[i].path.c_str(),
                     framesCompleted());
    }
}

// The configuration file that comes with the game: beside the executable
// (as built), then in the installed data directory.
std::vector<std::string> shippedConfigFiles() {
    std::vector<std::string> files;
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string dir(exe, static_cast<std::size_t>(n));
        dir.erase(dir.find_last_of('/') + 1);
        files.push_back(dir + "config.tel");
    }
    files.push_back(std::string(STARWAKE_DATA_DIR) + "/config.tel");
    return files;
}

void atProgramExit() {
    finishDemo(demoReplaying() && effectiveFps(options, frameTestRunning()) == 0);
    stopSound(ticksTaken());
    restoreTerminal();
    if (windowOpen()) closeWindow();
    reportMissedShots();
}

}  // namespace

void startHost(const HostOptions& hostOptions) {
    options = hostOptions;
    headless = options.headless;
    shotTaken.assign(options.screenshots.size(), false);
    installSignalHandlers();
    startTickClock();
    std::atexit(atProgramExit);

    displayHooks = DisplayHooks{hostOpenDisplay, hostCloseDisplay, hostPresent};
    inputHooks = InputHooks{hostBeginFrame, hostSettingsRead};
    consoleHooks = ConsoleHooks{hostWaitKey, hostReadLine};
    startSound(options);

    socketkitsettings kit;
    kit.portBase = options.portBase;
    kit.pump = pumpHost;
    kit.shippedConfigFiles = shippedConfigFiles();
    installSocketKit(kit);
    // Last, once the host's own kit is in place: a demo wraps it or puts
    // its own in its place.
    startDemoKit();
}

}  // namespace starwake::host
