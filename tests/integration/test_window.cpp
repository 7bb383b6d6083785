// SPDX-License-Identifier: GPL-2.0-or-later
// The real executable in a real X window: under a private Xvfb with no window
// manager, the window must show, pixel for pixel through the palette and the
// scale, the page the game wrote as its paletted screenshot of the same
// frame, fitted to the window's real size: windowed, started full screen and
// after Alt+Enter there and back. The window carries the game's icon.
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "integration/run_game.h"
#include "integration/xvfb.h"
#include "png_image.h"
#include "support/child_waits.h"

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "support/x_windows.h"

namespace starwake::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int SCALE = 2;
constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;

using Png = PngImage;

// The game's window: the mapped top-level window titled "Starwake".
Window findGameWindow(Display* display) { return windowTitled(display, "Starwake"); }

// The window's icon as the window manager reads it (_NET_WM_ICON: width,
// height, then 0xAARRGGBB pixels); empty when it has none.
std::vector<unsigned long> windowIcon(Display* display, Window window) {
    const Atom property = XInternAtom(display, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> icon;
    if (XGetWindowProperty(display, window, property, 0, 1 << 20, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        // Xlib hands 32-bit items over as longs, sign-extended.
        const auto* values = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i) icon.push_back(values[i] & 0xFFFFFFFFul);
    }
    if (data != nullptr) XFree(data);
    return icon;
}

struct Colour {
    int r, g, b;
};

Colour pixelColour(XImage* image, int x, int y) {
    const unsigned long pixel = XGetPixel(image, x, y);
    return {static_cast<int>((pixel & image->red_mask) >> 16),
            static_cast<int>((pixel & image->green_mask) >> 8),
            static_cast<int>(pixel & image->blue_mask)};
}

// Compares the whole window with the screenshot as it must show in a window
// of that size: scaled by the largest whole number that fits, centred, the
// rest black. "" when every pixel matches; the window's size goes to *size.
std::string compareWindow(Display* display, const Png& shot, int* width, int* height) {
    const Window window = findGameWindow(display);
    if (window == 0) return "no game window is on the screen";
    XWindowAttributes a;
    if (XGetWindowAttributes(display, window, &a) == 0) return "the window has gone";
    *width = a.width;
    *height = a.height;
    const int scale = std::max(1, std::min(a.width / WIDTH, a.height / HEIGHT));
    const int left = (a.width - WIDTH * scale) / 2;
    const int top = (a.height - HEIGHT * scale) / 2;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (image == nullptr) return "the window could not be captured";
    std::string result;
    long mismatches = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const Colour got = pixelColour(image, x, y);
            const int px = x - left, py = y - top;
            png_color want{0, 0, 0};
            int index = -1;  // outside the picture: black
            if (px >= 0 && py >= 0 && px < WIDTH * scale && py < HEIGHT * scale) {
                index = shot.at(px / scale, py / scale);
                want = shot.palette[static_cast<std::size_t>(index)];
            }
            if (got.r != want.red || got.g != want.green || got.b != want.blue) {
                if (mismatches++ == 0) {
                    result = "in a window of " + std::to_string(a.width) + " x " +
                             std::to_string(a.height) + ", pixel (" + std::to_string(x) + ", " +
                             std::to_string(y) + ") is " + std::to_string(got.r) + "," +
                             std::to_string(got.g) + "," + std::to_string(got.b) +
                             "; it should be " +
                             (index < 0 ? std::string("black (outside the picture)")
                                        : "index " + std::to_string(index)) +
                             " = " + std::to_string(want.red) + "," + std::to_string(want.green) +
                             "," + std::to_string(want.blue);
                }
            }
        }
    }
    XDestroyImage(image);
    if (mismatches > 0) result += " (" + std::to_string(mismatches) + " pixels differ)";
    return result;
}

// Presses Alt+Enter through the X server's test extension, as a player
// would, with the keyboard focus on the game's window.
bool pressAltEnter(Display* display) {
    const Window window = findGameWindow(display);
    const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L);
    const KeyCode enter = XKeysymToKeycode(display, XK_Return);
    if (window == 0 || alt == 0 || enter == 0) return false;
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XTestFakeKeyEvent(display, alt, True, 0);
    XTestFakeKeyEvent(display, enter, True, 10);
    XTestFakeKeyEvent(display, enter, False, 10);
    XTestFakeKeyEvent(display, alt, False, 10);
    XSync(display, False);
    return true;
}

// A private X server with no window manager, and the game in it showing the
// last frame of a short frame test, held until the test ends it.
class WindowTest : public ::testing::Test {
protected:
    PrivateXServer xvfb;
    Display* display = nullptr;
    pid_t game = -1;
    int status = 0;
    bool exited = false;
    ScratchFolder scratch{"window"};
    const fs::path dir = scratch.path();
    Png shot;

    void SetUp() override {
        if (findProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(xvfb.start()) << "Xvfb did not start";
        display = XOpenDisplay(xvfb.display.c_str());
        ASSERT_NE(display, nullptr) << "cannot connect to " << xvfb.display;
    }

    void TearDown() override {
        if (game > 0 && !exited) {
            ::kill(game, SIGKILL);
            ::waitpid(game, nullptr, 0);
        }
        if (display != nullptr) XCloseDisplay(display);
    }

    // Starts the game with a frame test of 4 frames and the screenshot of
    // frame 4; returns once the screenshot is there (it is renamed into
    // place, whole, right after the window has been given the same page).
    void startGame(const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"--ticks-per-frame=1", "--screenshot=4:frame.png",
                                         "--hold-last-frame=30000", "-M", "-*4"};
        args.insert(args.begin(), extra.begin(), extra.end());
        const std::string display = xvfb.display;
        game = spawnProgram(STARWAKE_EXE, args, dir, -1, -1, "out.txt", "out.txt", [&display] {
            ::setenv("DISPLAY", display.c_str(), 1);
            ignoreDisplayLibraryLeaks();
        });
        ASSERT_GT(game, 0);
        const fs::path shotPath = dir / "frame.png";
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (!fs::exists(shotPath) && Clock::now() < deadline) {
            if (::waitpid(game, &status, WNOHANG) == game) {
                exited = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(fs::exists(shotPath)) << "no screenshot was written; the game said:\n"
                                          << readFile(dir / "out.txt");
        shot = readPng(shotPath);
        ASSERT_EQ(shot.width, 320u);
        ASSERT_EQ(shot.height, 240u);
        ASSERT_EQ(shot.colourType, PNG_COLOR_TYPE_PALETTE);
        ASSERT_EQ(shot.palette.size(), 256u);
        std::set<uint8_t> indices(shot.pixels.begin(), shot.pixels.end());
        ASSERT_GE(indices.size(), 5u) << "the frame shows too little to prove anything";
    }

    // Waits (bounded) until the window is width x height and shows the
    // screenshot fitted to it; "" then, else what it showed last.
    std::string waitForPicture(int width, int height) {
        std::string difference = "not compared";
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            int w = 0, h = 0;
            difference = compareWindow(display, shot, &w, &h);
            if (difference.empty() && (w != width || h != height)) {
                difference = "the window is " + std::to_string(w) + " x " + std::to_string(h);
            }
            if (difference.empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return difference;
    }

    // SIGTERM cuts the hold short; the game then ends as usual.
    void endGame() {
        if (!exited) {
            ::kill(game, SIGTERM);
            ::waitpid(game, &status, 0);
            exited = true;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "status " << status << "; the game said:\n"
            << readFile(dir / "out.txt");
    }

    // Windowed at 2x, Alt+Enter to full screen (3x on 1024 x 768), Alt+Enter
    // back to the window as it was.
    void altEnterThereAndBack() {
        startGame({"--scale=2"});
        if (HasFatalFailure()) return;
        ASSERT_EQ(waitForPicture(640, 480), "");
        ASSERT_TRUE(pressAltEnter(display));
        EXPECT_EQ(waitForPicture(1024, 768), "") << "after the first Alt+Enter";
        ASSERT_TRUE(pressAltEnter(display));
        EXPECT_EQ(waitForPicture(640, 480), "") << "after the second Alt+Enter";
        endGame();
    }
};

TEST_F(WindowTest, ShowsTheSamePixelsAsTheScreenshotOfThatFrame) {
    startGame({"--scale=2"});
    if (HasFatalFailure()) return;
    EXPECT_EQ(waitForPicture(WIDTH * SCALE, HEIGHT * SCALE), "");

    // The icon: the game's logo, square, opaque, in black, the cyan of STAR
    // and the yellow of WAKE.
    const std::vector<unsigned long> icon = windowIcon(display, findGameWindow(display));
    ASSERT_GE(icon.size(), 2u) << "the window has no icon";
    EXPECT_EQ(icon[0], icon[1]);
    EXPECT_GE(icon[0], 32u);
    ASSERT_EQ(icon.size(), 2 + icon[0] * icon[1]);
    const std::set<unsigned long> colours(icon.begin() + 2, icon.end());
    EXPECT_EQ(colours, (std::set<unsigned long>{0xFF000000, 0xFF00FBFB, 0xFFFBFB00}));
    endGame();
}

// No window manager takes the full-screen request: the window must still
// cover the screen (1024 x 768) and show the whole picture at 3x, centred.
TEST_F(WindowTest, FullScreenOptionFitsThePictureWithoutAWindowManager) {
    startGame({"--scale=2", "--fullscreen"});
    if (HasFatalFailure()) return;
    EXPECT_EQ(waitForPicture(1024, 768), "");
    endGame();
}

TEST_F(WindowTest, AltEnterGoesFullScreenAndBackWithoutAWindowManager) { altEnterThereAndBack(); }

// A window manager that is there (it owns the WM_S0 selection) but does
// nothing with the request, as one without full-screen support does.
TEST_F(WindowTest, AltEnterGoesFullScreenAndBackWhenTheWindowManagerIgnoresIt) {
    const Window owner =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, XInternAtom(display, "WM_S0", False), owner, CurrentTime);
    XSync(display, False);
    altEnterThereAndBack();
}

}  // namespace
}  // namespace starwake::testing
