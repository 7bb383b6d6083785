// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/host.h"

#include "host/network/game_finder.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "base/printable.h"
#include "core/host_interface.h"
#include "core/platform.h"
#include "host/demo/demo.h"
#include "host/demo/demo_kit.h"
#include "host/network/server_probe.h"
#include "host/network/socket_kit.h"
#include "host/network/web_server.h"
#include "host/sound/sound.h"
#include "host/system/config_paths.h"
#include "host/system/console.h"
#include "host/system/console_copy.h"
#include "host/system/signals.h"
#include "host/system/ticks.h"
#include "host/window/lost_display.h"
#include "host/window/screenshot.h"
#include "host/window/window.h"
#include "net/tcp_kit.h"
#include "video/display.h"
#include "video/text_screen.h"

namespace starwake::host {

namespace {

HostOptions options;
uint32_t currentFrame = 0;    // the frame under way, as told by beginFrame
std::vector<bool> shotTaken;  // per --screenshot request: its frame came
bool shotFailed = false;      // a --screenshot could not be written
bool headless = false;
bool endingGame = false;

// The console in the window: a game with a window shows the console's text
// screen there whenever it shows no picture of play (before play, after it),
// and takes the console's answers from it as well as from standard input.
enum class Shown { NOTHING, PLAY, CONSOLE };
Shown shown = Shown::NOTHING;
bool consoleInWindow = false;
bool playerClosedWindow = false;  // the window does not come back
bool consoleWaiting = false;      // a console wait is under way: the cursor shows
bool holdingAtExit = false;       // the end's text is held until a key
bool playBegun = false;
// Keys typed into the window while it shows the console, until a wait
// takes them (as a terminal keeps what is typed ahead).
std::deque<ConsoleKey> typeAhead;
constexpr std::size_t TYPE_AHEAD_LIMIT = 64;
std::array<uint8_t, SCREEN_WIDTH * SCREEN_HEIGHT> consolePixels{};
// The console's text screen as the window shows it.
const shownpage consolePage{.pixels = consolePixels.data(),
                            .width = SCREEN_WIDTH,
                            .height = SCREEN_HEIGHT,
                            .palette = textScreenPalette()};
uint32_t consoleDrawn = 0;
bool consoleDrawnOnce = false;
bool cursorDrawn = false;

// The page of play as the game last handed it (at the opening of game mode
// or a flip): what the window shows in play, and what screenshots take. The
// game leaves it as it is until it hands the next. A black page until then.
const std::array<uint8_t, SCREEN_WIDTH * SCREEN_HEIGHT> blackPixels{};
const std::array<uint8_t, 768> blackPalette{};
shownpage playPage{.pixels = blackPixels.data(),
                   .width = SCREEN_WIDTH,
                   .height = SCREEN_HEIGHT,
                   .palette = blackPalette.data()};

// While the window is being closed at the end, a lost display jumps back
// here instead of ending the program before its statistics.
sigjmp_buf closingJump;
volatile std::sig_atomic_t closingWindow = 0;

// Frame pacing on deadlines of the monotonic clock.
uint64_t nextDeadline = 0;

// A wait of the host's own: a stop ends it early, and so does the display
// going away (the server's hang-up wakes it), which then ends the game at
// once as a closed window does.
void sleepNs(uint64_t ns) {
    sleepUnlessStopped(ns, displayConnectionDescriptor());
    checkDisplayConnection();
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

// The picture is written whole beside its final name and renamed into
// place, so that whoever waits for the file never sees half of it.
bool writeShownPage(const std::string& path) {
    std::string error;
    if (!writePalettedPng(path, playPage.pixels, playPage.width, playPage.height, playPage.palette,
                          &error)) {
        std::fprintf(stderr, "starwake: screenshot not written: %s\n", printable(error).c_str());
        return false;
    }
    return true;
}

void takeRequestedShots(uint32_t frame) {
    for (std::size_t i = 0; i < options.screenshots.size(); ++i) {
        if (options.screenshots[i].frame != frame) continue;
        shotTaken[i] = true;
        if (!writeShownPage(options.screenshots[i].path)) shotFailed = true;
    }
}

// F12 takes what the window shows: the page of play, or the console.
void takeF12Shot() {
    std::string error;
    const shownpage& page = shown == Shown::CONSOLE ? consolePage : playPage;
    const std::string path =
        writeNumberedScreenshot("", page.pixels, page.width, page.height, page.palette, &error);
    if (path.empty()) {
        std::fprintf(stderr, "starwake: screenshot not written: %s\n", printable(error).c_str());
    }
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

// The console as it stands, drawn into the window when it changed.
void showConsole(bool always) {
    if (shown != Shown::CONSOLE || !windowOpen()) return;
    const uint32_t changes = consoleScreenChanges();
    if (!always && consoleDrawnOnce && changes == consoleDrawn && cursorDrawn == consoleWaiting) {
        return;
    }
    consoleDrawn = changes;
    consoleDrawnOnce = true;
    cursorDrawn = consoleWaiting;
    drawConsoleScreen(consoleWaiting, consolePixels.data());
    showPage(consolePage);
}

// The player closed the window. In play the game ends as after Esc; after
// play the window goes and the ending goes on at the terminal; before play
// the player has left: a lobby is abandoned, a prompt ends the program.
void windowClosed() {
    playerClosedWindow = true;
    if (playRunning()) {
        endPlay();
        return;
    }
    closeWindow();
    shown = Shown::NOTHING;
    if (holdingAtExit || playBegun) return;
    requestEndGame();  // a lobby is abandoned there and then
    std::fflush(stdout);
    std::fputs("starwake: the window was closed before play began.\n", stderr);
    std::exit(1);
}

// While the game waits on the network, its window is still looked at as
// often as the default frame rate draws it.
constexpr uint64_t WINDOW_LOOK_NS = NS_PER_SECOND / 30;
uint64_t lastWindowLookNs = 0;

// Window events and signals. A replay takes its keys from the demo, so the
// keyboard's are dropped; screenshots, the window's close and Ctrl+C still
// act.
void handleEvents() {
    lastWindowLookNs = monotonicNs();
    // Before the display library is asked for anything: a display that is
    // gone ends the game here, whether or not that library noticed.
    checkDisplayConnection();
    WindowEvents events;
    pollWindowEvents(&events);
    if (!demoReplaying()) deliverKeyBytes(events.keyBytes);
    if (shown == Shown::CONSOLE) {
        for (ConsoleKey& key : events.consoleKeys) {
            if (typeAhead.size() < TYPE_AHEAD_LIMIT) typeAhead.push_back(std::move(key));
        }
    }
    if (events.screenshotKey) takeF12Shot();
    if (events.closeRequested) windowClosed();
    // Held at the end, a stop only ends the hold (the game is over).
    if (stopRequested() && !holdingAtExit) {
        if (playRunning() && !endingGame) recordQuit();
        actOnStopRequest();
    }
    showConsole(false);
}

// The display server went away (called from inside the display library,
// never returns there): the game ends as when its window is closed.
void windowLost(const char* why) {
    static volatile std::sig_atomic_t lost = 0;
    if (lost) {
        std::fflush(nullptr);
        ::_exit(0);
    }
    lost = 1;
    abandonWindow();
    std::fflush(stdout);
    std::fprintf(stderr, "starwake: %s\n", why);
    if (closingWindow) siglongjmp(closingJump, 1);
    endPlay();
    // No game to end. Before play the console's window went: the player can
    // answer no more (a lobby is abandoned as by Ctrl+C, a prompt ends with
    // status 1); after play the ending or the program's exit was closing it.
    if (!playBegun) {
        requestEndGame();
        std::fflush(nullptr);
        ::_exit(1);
    }
    std::fflush(nullptr);
    ::_exit(0);
}

void onDisplayLost() { windowLost("the connection to the display was lost"); }

// Another program destroyed the window: the same end as a closed window.
void onWindowGone() { windowLost("the game's window was destroyed by another program"); }

// Opens the window unless it is open; false when there is none to be had.
bool openGameWindow() {
    if (windowOpen()) return true;
    if (headless || playerClosedWindow) return false;
    std::string error;
    if (openWindow(options.scale, options.fullscreen, &error)) {
        watchDisplayConnection(onDisplayLost, onWindowGone);
        return true;
    }
    // No display to be had: play on unseen rather than not at all.
    std::fprintf(stderr, "starwake: cannot open a window (%s); running headless\n", error.c_str());
    headless = true;
    return false;
}

void hostOpenDisplay(const shownpage& page) {
    playPage = page;
    // Play begins: a stop now ends the game through endGame.
    deferStops();
    playBegun = true;
    typeAhead.clear();
    shown = openGameWindow() ? Shown::PLAY : Shown::NOTHING;
    showPage(playPage);
}

// A frame test, or a time demo: a run that measures speed and ends by
// itself, its window closing as play ends.
bool measuresSpeed() {
    return frameTestRunning() ||
           (demoReplaying() && effectiveFps(options, frameTestRunning()) == 0);
}

// Keeps the last frame up if asked (not when a stop ended play), then shows
// the console for the statistics and the scoreboard, or closes the window
// when the player closed it or a stop ended play. Nothing here has a
// destructor to skip when a lost display jumps out.
void holdAndCloseWindow() {
    static WindowEvents events;  // keys and clicks now go nowhere
    if (options.holdLastFrameMs > 0 && !stopEndedPlay()) {
        const uint64_t until =
            monotonicNs() + static_cast<uint64_t>(options.holdLastFrameMs) * 1000000u;
        while (monotonicNs() < until && !stopRequested()) {
            checkDisplayConnection();
            events.keyBytes.clear();
            events.closeRequested = false;
            pollWindowEvents(&events);
            if (events.closeRequested) {
                playerClosedWindow = true;
                break;
            }
            sleepNs(10000000);
        }
    }
    if (consoleInWindow && !playerClosedWindow && !stopEndedPlay() && !stopRequested() &&
        !measuresSpeed()) {
        shown = Shown::CONSOLE;
        showConsole(true);
        return;
    }
    shown = Shown::NOTHING;
    closeWindow();
}

void hostCloseDisplay() {
    if (!windowOpen()) return;
    if (sigsetjmp(closingJump, 0) == 0) {
        closingWindow = 1;
        holdAndCloseWindow();
    }
    closingWindow = 0;
}

void hostPresent(const shownpage& page) {
    playPage = page;
    checkDisplayConnection();
    showPage(playPage);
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

// When the kit, waiting, must pump the host again: only an open window
// needs looking at; a stop wakes the kit by itself.
uint64_t nsUntilPumpDue() {
    if (!windowOpen()) return UINT64_MAX;
    const uint64_t since = monotonicNs() - lastWindowLookNs;
    return since >= WINDOW_LOOK_NS ? 0 : WINDOW_LOOK_NS - since;
}

// The console's waits in the window.
bool consoleWindowBegin(bool) {
    if (!consoleInWindow || playRunning()) return false;
    if (shown != Shown::CONSOLE) {
        if (shown == Shown::PLAY || !openGameWindow()) return false;
        shown = Shown::CONSOLE;
    }
    // The cursor shows where an answer is asked for, not while the end is held.
    consoleWaiting = !holdingAtExit;
    showConsole(true);
    return true;
}

ConsoleWindow::Look consoleWindowLook(ConsoleKey* key) {
    if (shown == Shown::CONSOLE && windowOpen()) pumpHost();
    if (shown != Shown::CONSOLE || !windowOpen()) return ConsoleWindow::GONE;
    if (typeAhead.empty()) return ConsoleWindow::NONE;
    *key = std::move(typeAhead.front());
    typeAhead.pop_front();
    return ConsoleWindow::KEY;
}

void consoleWindowEnd() {
    consoleWaiting = false;
    showConsole(false);
}

// At the end of the program the window keeps the console's last text (the
// statistics and the scoreboard, or why the game could not be played) until
// a key, the window's close or a stop; not after a stop or the window's
// close, and not after a run that measures speed, which ends by itself.
void holdConsoleAtExit() {
    if (shown != Shown::CONSOLE || !windowOpen() || displayHungUp() || playerClosedWindow ||
        stopRequested() || stopEndedPlay() || measuresSpeed()) {
        return;
    }
    holdingAtExit = true;
    typeAhead.clear();
    consoleHoldUntilKey();
}

void hostBeginFrame(uint32_t frameNumber) {
    currentFrame = frameNumber;
    if (frameNumber == 1) takeRequestedShots(0);
    demoBeginFrame(frameNumber);
    if (demoReplaying()) return;
    const auto script = options.keys.find(frameNumber);
    if (script != options.keys.end()) deliverKeyBytes(script->second);
}

void hostSettingsRead() { demoSettingsRead(); }

int hostWaitKey(int limitMs) { return demoWaitKey(consoleWaitKey, limitMs); }

// The name prompt (the one line the game reads) is answered with the
// pilot's name when the options give one: it is shown after the prompt as
// if typed.
bool answerWithName(char* buf, std::size_t cap) {
    static bool answered = false;
    if (options.pilotName.empty() || answered || cap == 0) return consoleReadLine(buf, cap);
    answered = true;
    const std::size_t length = std::min(options.pilotName.size(), cap - 1);
    std::memcpy(buf, options.pilotName.data(), length);
    buf[length] = '\0';
    std::printf("%s\n", printable(std::string(buf, length)).c_str());
    std::fflush(stdout);
    return true;
}

bool hostReadLine(char* buf, std::size_t cap) { return demoReadLine(buf, cap, answerWithName); }

// Says which requested screenshots never came: the game ended first.
void reportMissedShots() {
    for (std::size_t i = 0; i < options.screenshots.size(); ++i) {
        if (shotTaken[i]) continue;
        std::fprintf(stderr,
                     "starwake: no screenshot of frame %u was written to %s: "
                     "the game ended after frame %u\n",
                     options.screenshots[i].frame, printable(options.screenshots[i].path).c_str(),
                     framesCompleted());
    }
}

// A closed output pipe or a full disk: the game went on without what it
// printed; say so once, at the end.
void reportLostOutput() {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return;
    int cause = errno;
    if (cause == 0) {
        // The failed write is long past and stdio keeps no cause; a pipe
        // whose reader has gone says so itself.
        pollfd out{STDOUT_FILENO, POLLOUT, 0};
        if (::poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0) cause = EPIPE;
    }
    std::fprintf(stderr, "starwake: could not write to standard output: %s\n",
                 cause != 0 ? std::strerror(cause) : "a write failed");
}

// --web: the web build served beside the game, from the first folder that
// has one; without it the player is told how to build it.
void startWebServing() {
    std::string error = "no web build found (build it with scripts/web.sh)";
    for (const std::string& folder : webBuildFolders(STARWAKE_DATA_DIR)) {
        std::string why;
        const WebServerSettings settings{options.webPort, options.webAddress, options.portBase,
                                         folder, options.webOrigins};
        if (startWebServer(settings, &why)) {
            // The lobby's news of the play ports it gives, for the bridges.
            playPortGiven = webPlayPortGiven;
            return;
        }
        // A folder with the build whose port cannot be had: that is the cause.
        if (why.rfind("cannot serve", 0) == 0) {
            error = why;
            break;
        }
    }
    std::fprintf(stderr, "starwake: --web=%s%d: %s\n",
                 options.webAddress.empty() ? "" : (options.webAddress + ":").c_str(),
                 options.webPort, error.c_str());
    std::exit(2);
}

void atProgramExit() {
    const int demoStatus =
        finishDemo(demoReplaying() && effectiveFps(options, frameTestRunning()) == 0);
    stopSound(ticksTaken());
    restoreTerminal();
    reportMissedShots();
    reportLostOutput();
    holdConsoleAtExit();
    // A display that went away unnoticed (the display library's own way out
    // ends here) takes no closing: every call to it would wait for ever.
    if (windowOpen()) {
        if (displayHungUp()) {
            abandonWindow();
        } else {
            closeWindow();
        }
    }
    if (shotFailed || demoStatus != 0) {
        // The end of the game itself asked for status 0; a screenshot or a
        // demo that was asked for and could not be written turns it into
        // FILE_NOT_WRITTEN_STATUS, a replay that parted from its recording
        // into 1. Everything is flushed here first.
        std::fflush(nullptr);
        ::_exit(demoStatus != 0 ? demoStatus : SCREENSHOT_FAILED_STATUS);
    }
}

}  // namespace

// What a server tells those who look for games: its pilot, the pilots in
// so far, the game's size and rule, and whether play has begun.
bool gameFacts(FinderFacts* facts) {
    const GameSettings settings = gameSettings();
    std::snprintf(facts->serverPilot, sizeof facts->serverPilot, "%.10s", ownPilotName());
    facts->playerCount = settings.playerCount;
    facts->pilotsJoined = playRunning() ? settings.playerCount : pilotsInGame();
    facts->gameType = settings.gameType;
    facts->gameLimit = settings.gameLimit;
    facts->playing = playRunning();
    return true;
}

void showConsoleInWindow() { consoleInWindow = true; }

void startHost(const HostOptions& hostOptions) {
    options = hostOptions;
    if (consoleInWindow && !options.headless) {
        startConsoleCopy();
        setConsoleWindow(ConsoleWindow{consoleWindowBegin, consoleWindowLook, consoleWindowEnd});
    } else {
        consoleInWindow = false;
    }
    headless = options.headless;
    shotTaken.assign(options.screenshots.size(), false);
    installSignalHandlers();
    startTickClock();
    std::atexit(atProgramExit);

    displayHooks =
        DisplayHooks{.open = hostOpenDisplay, .close = hostCloseDisplay, .present = hostPresent};
    inputHooks = InputHooks{hostBeginFrame, hostSettingsRead};
    consoleHooks = ConsoleHooks{hostWaitKey, hostReadLine};
    // A client waiting in the lobby watches its server's machine.
    serverProbe = ServerProbe{askServerFinder, serverFinderHeard, closeServerFinder};
    // At the key prompt before play a server still answers those who look
    // for games, and tells a late pilot at once that the game has begun.
    setConsoleCompanion(ConsoleCompanion{bystanderDescriptors, serveBystanders});
    SoundSettings sound;
    sound.noSound = options.noSound;
    sound.headless = options.headless;
    sound.midiPort = options.midiPort;
    sound.midiLog = options.midiLog;
    sound.soundCapture = options.soundCapture;
    startSound(sound, frameUnderWay);
    if (options.keepPlaying) keepPlayingWithoutLostPilots();
    // The lead is sized against the frame rate play is paced at; a frame
    // test's unpaced run is sized as at the default rate.
    const int paced = options.fps > 0 ? options.fps : HostOptions{}.fps;
    setNetworkLead(options.lead, static_cast<uint32_t>(1000000 / paced));

    setFinderFacts(gameFacts);
    SocketKitSettings kit;
    kit.portBase = options.portBase;
    kit.pump = pumpHost;
    kit.pumpDueNs = nsUntilPumpDue;
    kit.shippedConfigFiles = shippedConfigFiles();
    installSocketKit(kit);
    if (options.webPort != 0) startWebServing();
    // Last, once the host's own kit is in place: a demo wraps it or puts
    // its own in its place.
    startDemoKit();
}

}  // namespace starwake::host
