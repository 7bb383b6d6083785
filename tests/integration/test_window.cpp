// The real executable in a real X window: under a private Xvfb, the window
// must show, pixel for pixel through the palette and the scale, the page the
// game wrote as its paletted screenshot of the same frame.
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "integration/run_game.h"
#include "png_image.h"

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace starwake::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int SCALE = 2;
constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;

std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const fs::path candidate = fs::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return "";
}

// A private X server on a display number of its own choosing.
struct Xvfb {
    pid_t pid = -1;
    std::string display;

    bool start(const std::string& exe) {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            const int devnull = ::open("/dev/null", O_RDWR);
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            const std::string fd = std::to_string(fds[1]);
            ::execl(exe.c_str(), exe.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
                    "1024x768x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
            std::_Exit(127);
        }
        ::close(fds[1]);
        // Xvfb writes its display number once it accepts connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, 20000) > 0) {
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty()) return false;
        display = ":" + number;
        return true;
    }

    ~Xvfb() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

using Png = PngImage;

// The game's window: the mapped top-level window of the scaled page's size.
Window findGameWindow(Display* display) {
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) return 0;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(display, children[i], &a) != 0 && a.map_state == IsViewable &&
            a.width == WIDTH * SCALE && a.height == HEIGHT * SCALE) {
            found = children[i];
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

// Compares the window with the screenshot; "" when every pixel matches.
std::string compareWindow(Display* display, const Png& shot) {
    const Window window = findGameWindow(display);
    if (window == 0) return "no game window of 640 x 480 is on the screen";
    XImage* image = XGetImage(display, window, 0, 0, WIDTH * SCALE, HEIGHT * SCALE, AllPlanes,
                              ZPixmap);
    if (image == nullptr) return "the window could not be captured";
    std::string result;
    long mismatches = 0;
    for (int y = 0; y < HEIGHT * SCALE && mismatches < 1000000; ++y) {
        for (int x = 0; x < WIDTH * SCALE; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const int r = static_cast<int>((pixel & image->red_mask) >> 16);
            const int g = static_cast<int>((pixel & image->green_mask) >> 8);
            const int b = static_cast<int>(pixel & image->blue_mask);
            const uint8_t index = shot.pixels[static_cast<std::size_t>(y / SCALE) * WIDTH +
                                              static_cast<std::size_t>(x / SCALE)];
            const png_color& want = shot.palette[index];
            if (r != want.red || g != want.green || b != want.blue) {
                if (mismatches++ == 0) {
                    result = "window pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                             ") is " + std::to_string(r) + "," + std::to_string(g) + "," +
                             std::to_string(b) + "; the screenshot has index " +
                             std::to_string(index) + " = " + std::to_string(want.red) + "," +
                             std::to_string(want.green) + "," + std::to_string(want.blue);
                }
            }
        }
    }
    XDestroyImage(image);
    if (mismatches > 0) result += " (" + std::to_string(mismatches) + " pixels differ)";
    return result;
}

TEST(Window, ShowsTheSamePixelsAsTheScreenshotOfThatFrame) {
    const std::string xvfbExe = findOnPath("Xvfb");
    if (xvfbExe.empty()) GTEST_SKIP() << "Xvfb is not installed";
    Xvfb xvfb;
    ASSERT_TRUE(xvfb.start(xvfbExe)) << "Xvfb did not start";
    Display* display = XOpenDisplay(xvfb.display.c_str());
    ASSERT_NE(display, nullptr) << "cannot connect to " << xvfb.display;

    const fs::path dir = scratchDirectory("window");
    const fs::path shotPath = dir / "frame.png";
    // Frame 4 of a frame test of 4: the cockpit and the first frames of the
    // view are on screen; the window stays up after it for the capture.
    std::fflush(nullptr);
    const pid_t game = ::fork();
    if (game == 0) {
        if (::chdir(dir.c_str()) != 0) std::_Exit(126);
        ::setenv("DISPLAY", xvfb.display.c_str(), 1);
        // In the sanitizer build: the X and D-Bus libraries that SDL loads
        // keep memory to the end of the process, which the leak checker
        // would report as ours. Every other check stays on.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options =
            std::string(asan != nullptr ? asan : "") + (asan != nullptr ? ":" : "") +
            "detect_leaks=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        const int devnull = ::open("/dev/null", O_RDONLY);
        const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(devnull, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execl(STARWAKE_EXE, STARWAKE_EXE, "--scale=2", "--ticks-per-frame=1",
                "--screenshot=4:frame.png", "--hold-last-frame=8000", "-M", "-*4",
                static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ASSERT_GT(game, 0);

    // The screenshot appears (whole, it is renamed into place) right after
    // the window has been given the same page.
    int status = 0;
    bool exited = false;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!fs::exists(shotPath) && Clock::now() < deadline) {
        if (::waitpid(game, &status, WNOHANG) == game) {
            exited = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!fs::exists(shotPath)) {
        if (!exited) ::kill(game, SIGKILL);
        ::waitpid(game, &status, 0);
        XCloseDisplay(display);
        FAIL() << "no screenshot was written; the game said:\n" << readFile(dir / "out.txt");
    }

    const Png shot = readPng(shotPath);
    ASSERT_EQ(shot.width, 320u);
    ASSERT_EQ(shot.height, 240u);
    ASSERT_EQ(shot.colourType, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(shot.palette.size(), 256u);
    std::set<uint8_t> indices(shot.pixels.begin(), shot.pixels.end());
    EXPECT_GE(indices.size(), 5u) << "the frame shows too little to prove anything";

    // The X server may take a moment to draw what the game sent.
    std::string difference = "not compared";
    const auto captureDeadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < captureDeadline) {
        difference = compareWindow(display, shot);
        if (difference.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(difference, "");
    XCloseDisplay(display);

    // SIGTERM cuts the hold short; the game then ends as usual.
    if (!exited) {
        ::kill(game, SIGTERM);
        ::waitpid(game, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << "; the game said:\n" << readFile(dir / "out.txt");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace starwake::testing
