// SPDX-License-Identifier: GPL-2.0-or-later
// The console in the window, as a player started from a desktop menu meets
// it (standard input at its end, nobody reading standard output): under a
// private Xvfb the pilots type their names and the key into their windows
// through the X server's test extension, play, and find the statistics and
// the scoreboard held in the window, exactly the text printed on standard
// output, until a key.
#include <gtest/gtest.h>
#include <pty.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "integration/child_game.h"
#include "integration/port_base.h"
#include "integration/xvfb.h"
#include "png_image.h"
#include "video/text_screen.h"

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "support/x_windows.h"
#include "support/xtest_typist.h"

namespace starwake::testing {
namespace {

namespace fs = std::filesystem;

// The text screen the console's bytes make, drawn as the window draws it.
std::vector<uint8_t> textScreenOf(const std::string& bytes) {
    textscreen screen{};
    writeTextScreen(&screen, bytes.data(), bytes.size());
    std::vector<uint8_t> pixels(static_cast<std::size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
    drawTextScreen(screen, false, pixels.data());
    return pixels;
}

// What the console shows: standard output with the typed name echoed after
// the name prompt, as a terminal shows it.
std::string shownConsole(const std::string& out, const std::string& name) {
    const std::string prompt = "Enter your name: ";
    std::string shown = out;
    const std::size_t at = shown.find(prompt);
    if (at != std::string::npos) shown.insert(at + prompt.size(), name + "\n");
    return shown;
}

class WindowConsole : public GameTest {
protected:
    PrivateXServer xvfb;
    Display* display = nullptr;
    ScratchFolder scratch{"window-console"};

    void SetUp() override {
        if (findProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(xvfb.start()) << "Xvfb did not start";
        display = XOpenDisplay(xvfb.display.c_str());
        ASSERT_NE(display, nullptr) << "cannot connect to " << xvfb.display;
        // A window that goes while it is looked at is no failure.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }

    void TearDown() override {
        if (display != nullptr) XCloseDisplay(display);
    }

    // A game in the window, in a folder of its own, with standard input at
    // its end as a desktop menu starts it (or from stdinFd).
    void start(ChildGame* game, const std::string& name, const std::vector<std::string>& args,
               int stdinFd = -1) {
        const fs::path dir = scratch.path() / name;
        fs::create_directories(dir);
        const std::string shown = xvfb.display;
        startGame(game, args, dir, stdinFd, -1, [shown] {
            ::setenv("DISPLAY", shown.c_str(), 1);
            // In the sanitizer build: the X and D-Bus libraries that SDL loads
            // keep memory to the end of the process.
            const char* asan = std::getenv("ASAN_OPTIONS");
            const std::string options = std::string(asan != nullptr ? asan : "") +
                                        (asan != nullptr ? ":" : "") + "detect_leaks=0";
            ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        });
        ASSERT_GT(game->pid, 0);
    }

    // The game's window, waited for (bounded).
    Window waitForWindow(const ChildGame& game) {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < deadline) {
            const Window w = windowOfProcess(display, game.pid);
            if (w != 0) return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }

    // F12 in the window: the picture it shows, as the game writes it.
    PngImage screenshot(const ChildGame& game, Typist* typist) {
        const fs::path path = game.dir / "starwake-0001.png";
        fs::remove(path);
        typist->focus(windowOfProcess(display, game.pid));
        typist->key(XK_F12);
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!fs::exists(path) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return readPng(path);
    }
};

// The screenshot shows the console's text screen of `shown`, through the
// text screen's palette.
void expectConsoleScreen(const PngImage& shot, const std::string& shown) {
    ASSERT_EQ(shot.width, static_cast<png_uint_32>(SCREEN_WIDTH)) << "no screenshot";
    ASSERT_EQ(shot.height, static_cast<png_uint_32>(SCREEN_HEIGHT));
    const std::vector<uint8_t> want = textScreenOf(shown);
    const long differ = static_cast<long>(
        std::mismatch(want.begin(), want.end(), shot.pixels.begin()).first - want.begin());
    EXPECT_EQ(differ, static_cast<long>(want.size()))
        << "the window's console differs from the text printed, first at pixel (" << differ % 320
        << ", " << differ / 320 << "); the text:\n"
        << shown;
    EXPECT_TRUE(shot.colourIs(TEXT_INK, 42, 42, 42) && shot.colourIs(TEXT_PAPER, 0, 0, 0));
}

// Two pilots on loopback, each in a window of his own: the key typed into the
// windows, the server's name too, the client's name from standard input (a
// pipe that stays open), a one-minute game paced at 100 ticks a frame, then
// both windows hold the statistics and the scoreboard that standard output
// got, until a key.
TEST_F(WindowConsole, PilotsTypeIntoTheirWindowsAndReadTheScoreboardThere) {
    const int base = freePortBase();
    ASSERT_GT(base, 0);
    const std::string portBase = "--port-base=" + std::to_string(base);
    struct Pilot {
        const char* folder;
        std::string typed;  // what the pilot types, Backspace as '\b'
        bool piped;         // typed into standard input rather than the window
        std::string name;   // the name that results
        std::vector<std::string> args;
        ChildGame game;
    } pilots[] = {
        {"server",
         "Acx\be",
         false,
         "Ace",
         {portBase, "--ticks-per-frame=100", "-M", "-#2", "-L4", "1"},
         {}},
        {"client",
         "Bob\n",
         true,
         "Bob",
         {portBase, "--ticks-per-frame=100", "-M", "localhost"},
         {}},
    };
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    Typist typist(display);
    for (Pilot& p : pilots) {
        SCOPED_TRACE(p.folder);
        start(&p.game, p.folder, p.args, p.piped ? input[0] : -1);
        ASSERT_TRUE(p.game.waitOutput("Enter your name: ", 60)) << p.game.err();
        ASSERT_TRUE(typist.focus(waitForWindow(p.game))) << "no window; " << p.game.err();
        if (p.piped) {
            ASSERT_EQ(::write(input[1], p.typed.data(), p.typed.size()),
                      static_cast<ssize_t>(p.typed.size()));
            continue;
        }
        for (const char c : p.typed) {
            if (c == '\b') {
                typist.key(XK_BackSpace);
            } else {
                typist.text(std::string(1, c));
            }
        }
        typist.key(XK_Return);
    }
    for (Pilot& p : pilots) {
        SCOPED_TRACE(p.folder);
        ASSERT_TRUE(p.game.waitOutput("Press any key to start", 60))
            << p.game.out() << p.game.err();
        ASSERT_TRUE(typist.focus(windowOfProcess(display, p.game.pid)));
        typist.text("k");
    }
    for (Pilot& p : pilots) {
        SCOPED_TRACE(p.folder);
        ASSERT_TRUE(p.game.waitOutput("Score\n", 90)) << p.game.out() << p.game.err();
        for (const Pilot& q : pilots) {
            const std::string line = "\n" + q.name + std::string(15 - q.name.size(), ' ') + "\t";
            EXPECT_TRUE(p.game.waitOutput(line, 30)) << q.name << " is not in the scoreboard:\n"
                                                     << p.game.out();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::string out = p.game.out();
        EXPECT_NE(out.find("Local Information:"), std::string::npos) << out;
        expectConsoleScreen(screenshot(p.game, &typist), shownConsole(out, p.name));
        // Held until a key: still there, then gone after one.
        EXPECT_NE(windowOfProcess(display, p.game.pid), 0u) << "the window did not hold the end";
        typist.focus(windowOfProcess(display, p.game.pid));
        typist.key(XK_space);
        ASSERT_TRUE(p.game.waitEnd(20)) << "a key did not end the hold";
        EXPECT_TRUE(p.game.exitedWith(0)) << describeStatus(p.game.status) << p.game.err();
    }
    ::close(input[0]);
    ::close(input[1]);
}

// What the X server shows in the window: the picture scaled by the largest
// whole number that fits, centred, black around it. "" when every pixel is
// the screenshot's.
std::string windowShows(Display* display, Window window, const PngImage& shot) {
    XWindowAttributes a;
    if (window == 0 || XGetWindowAttributes(display, window, &a) == 0) return "no window";
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (image == nullptr) return "the window could not be captured";
    const int scale = std::max(1, std::min(a.width / SCREEN_WIDTH, a.height / SCREEN_HEIGHT));
    const int left = (a.width - SCREEN_WIDTH * scale) / 2;
    const int top = (a.height - SCREEN_HEIGHT * scale) / 2;
    long differ = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const int px = (x - left) / scale, py = (y - top) / scale;
            png_color want{0, 0, 0};
            if (x >= left && y >= top && px < SCREEN_WIDTH && py < SCREEN_HEIGHT) {
                want = shot.palette[shot.at(px, py)];
            }
            const unsigned long got = XGetPixel(image, x, y);
            if (((got >> 16) & 0xFF) != want.red || ((got >> 8) & 0xFF) != want.green ||
                (got & 0xFF) != want.blue) {
                ++differ;
            }
        }
    }
    XDestroyImage(image);
    return differ == 0 ? "" : std::to_string(differ) + " pixels differ";
}

// One pilot of a one-pilot network game types a name with a slip mended by
// Backspace and the key; the window's console at the end, statistics and
// all, is the reference picture, and the window shows exactly it.
TEST_F(WindowConsole, TheEndScreenIsTheReferencePicture) {
    ChildGame game;
    start(&game, "alone", {"--ticks-per-frame=100", "-M", "-R5", "-#1", "-L4", "1"});
    ASSERT_TRUE(game.waitOutput("Enter your name: ", 60)) << game.err();
    Typist typist(display);
    ASSERT_TRUE(typist.focus(waitForWindow(game))) << "no window; " << game.err();
    typist.text("Acx");
    typist.key(XK_BackSpace);
    typist.text("e Pilot");
    typist.key(XK_Return);
    ASSERT_TRUE(game.waitOutput("Press any key to start", 60)) << game.out() << game.err();
    typist.key(XK_Escape);  // any key
    ASSERT_TRUE(game.waitOutput("Laser hits", 60)) << game.out() << game.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const PngImage shot = screenshot(game, &typist);
    const fs::path referencePath =
        fs::path(STARWAKE_SOURCE_DIR) / "tests/reference/console_screen.png";
    const PngImage reference = readPng(referencePath);
    ASSERT_EQ(shot.width, static_cast<png_uint_32>(SCREEN_WIDTH)) << "no screenshot";
    const bool same =
        shot.pixels == reference.pixels && shot.palette.size() == reference.palette.size() &&
        std::equal(shot.palette.begin(), shot.palette.end(), reference.palette.begin(),
                   [](const png_color& a, const png_color& b) {
                       return a.red == b.red && a.green == b.green && a.blue == b.blue;
                   });
    if (!same)
        fs::copy_file(game.dir / "starwake-0001.png",
                      fs::current_path() / "console_screen.actual.png",
                      fs::copy_options::overwrite_existing);
    EXPECT_TRUE(same) << "the end screen differs from " << referencePath
                      << " (the picture shown is tests/console_screen.actual.png in the build)";
    expectConsoleScreen(shot, shownConsole(game.out(), "Ace Pilot"));
    EXPECT_EQ(windowShows(display, windowOfProcess(display, game.pid), shot), "");
    typist.key(XK_Return);
    ASSERT_TRUE(game.waitEnd(20)) << "a key did not end the hold";
    EXPECT_TRUE(game.exitedWith(0)) << describeStatus(game.status) << game.err();
}

// At a terminal with the window open: the name, the key and the end's key
// come from the terminal, the window shows the name as typed, and standard
// output is byte for byte what the same game prints headless.
TEST_F(WindowConsole, ATerminalStillAnswersAndPrintsWhatItPrintedHeadless) {
    const std::vector<std::string> args = {"--ticks-per-frame=100", "-M", "-R5", "-#1", "-L4", "1"};
    const fs::path unseen = scratch.path() / "headless";
    fs::create_directories(unseen);
    std::vector<std::string> headlessArgs = args;
    headlessArgs.insert(headlessArgs.begin(), "--headless");
    const GameRun headless = runGame(headlessArgs, unseen, "Term\nk");
    ASSERT_EQ(headless.exitStatus, 0) << headless.err;

    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ChildGame game;
    start(&game, "terminal", args, slave);
    ::close(slave);
    ASSERT_TRUE(game.waitOutput("Enter your name: ", 60)) << game.err();
    ASSERT_NE(waitForWindow(game), 0u) << "no window; " << game.err();
    ASSERT_EQ(::write(master, "Term\n", 5), 5);
    ASSERT_TRUE(game.waitOutput("Press any key to start", 60)) << game.out() << game.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // raw mode for the key
    ASSERT_EQ(::write(master, "k", 1), 1);
    ASSERT_TRUE(game.waitOutput("Laser hits", 60)) << game.out() << game.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Typist typist(display);
    expectConsoleScreen(screenshot(game, &typist), shownConsole(game.out(), "Term"));
    EXPECT_EQ(game.out(), headless.out);
    ASSERT_EQ(::write(master, " ", 1), 1);  // the end's key, at the terminal
    ASSERT_TRUE(game.waitEnd(20)) << "a key at the terminal did not end the hold";
    EXPECT_TRUE(game.exitedWith(0)) << describeStatus(game.status) << game.err();
    ::close(master);
}

}  // namespace
}  // namespace starwake::testing
