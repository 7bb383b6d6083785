// SPDX-License-Identifier: GPL-2.0-or-later
// The front end (--menu) as a player works it: in a private X server, keys
// typed on the menu's window through the XTest extension, each copy of the
// program on a machine of a LAN of network namespaces that the test makes
// (see lan_namespaces.h), so that the menu's search for games broadcasts
// there and nowhere else. Each screen of the
// menu, pictured with F12, is the reference picture kept with the tests;
// the settings and keys chosen there reach the settings and bindings files;
// a game hosted from one menu is found and joined from another, both pilots
// type their names into their windows and play to the scoreboard, and both
// are back in their menus afterwards.
//
// STARWAKE_WRITE_REFERENCES=1 writes the reference pictures anew (after a
// change that is meant to change the menu's look).
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "integration/lan_namespaces.h"
#include "integration/run_game.h"
#include "integration/xvfb.h"
#include "png_image.h"

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "support/x_windows.h"
#include "support/xtest_typist.h"

namespace starwake::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path REFERENCES = fs::path(STARWAKE_SOURCE_DIR) / "tests" / "reference" / "menu";

// The mapped window of the program started as pid: the menu's own or that
// of the game it runs.
Window windowOf(Display* display, pid_t pid) {
    return windowOfProcess(display, pid, WindowOwner::processOrChild);
}

// A copy of the program under --menu, with keys typed on its window.
struct MenuPlayer {
    Display* display = nullptr;
    fs::path dir;
    pid_t pid = -1;
    fs::path lastShot;
    Typist typist{nullptr};

    // The menu on machine n of the LAN (its environment names the display).
    void start(const LanNamespaces& lan, int n) {
        // The menu looks at its window 30 times a second: each key is
        // given a few of its looks.
        typist = Typist(display, std::chrono::milliseconds(120));
        pid = lan.spawnOn(n, STARWAKE_EXE, {"--menu", "--scale=1", "--no-sound"}, dir, "out.txt",
                          "err.txt");
    }

    // Waits (bounded) for a window of this copy, the menu's or its game's.
    Window window(int seconds = 20) const {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            const Window w = windowOf(display, pid);
            if (w != 0 || Clock::now() > deadline) return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // The typist on this copy's window: the menu's, or that of the game it
    // runs (a window new to the typist is focused until the focus stays).
    bool onWindow() {
        const Window w = window();
        if (w == 0) return false;
        return w == typist.window() || typist.focus(w);
    }

    // One key pressed and let go on the window, as a player types it.
    bool press(KeySym sym) { return onWindow() && typist.key(sym); }

    bool keys(const std::vector<KeySym>& syms) {
        for (const KeySym sym : syms) {
            if (!press(sym)) return false;
        }
        return true;
    }

    // Lower-case letters, digits, '.' and Enter for '\n'.
    bool type(const std::string& text) { return onWindow() && typist.text(text); }

    std::vector<fs::path> pictures() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("starwake-", 0) == 0 && entry.path().extension() == ".png") {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    // F12, then the picture it wrote (F12 again should the window have
    // missed it while a busy machine was still bringing it up).
    PngImage screenshot() {
        const std::vector<fs::path> before = pictures();
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (!press(XK_F12)) return {};
            const auto deadline = Clock::now() + std::chrono::seconds(5);
            while (Clock::now() < deadline) {
                for (const fs::path& path : pictures()) {
                    if (std::find(before.begin(), before.end(), path) != before.end()) continue;
                    lastShot = path;
                    return readPng(path);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        return {};
    }

    // Waits (bounded) until what the copy printed holds text.
    bool printed(const std::string& text, int seconds) const {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < deadline) {
            if (readFile(dir / "out.txt").find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Whether the menu has its own window again (its game's has gone).
    bool backInMenu(int seconds) const {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < deadline) {
            const Window w = windowOf(display, pid);
            if (w != 0 && windowPid(display, w) == pid) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    int quit() {
        int status = 0;
        press(XK_Escape);  // back to the first screen, or out of it
        press(XK_Escape);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    ~MenuPlayer() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

class MenuTest : public ::testing::Test {
protected:
    PrivateXServer xvfb;
    Display* display = nullptr;
    ScratchFolder scratch{"menu"};
    const fs::path dir = scratch.path();
    LanNamespaces lan;

    void SetUp() override {
        if (findProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
        if (!LanNamespaces::available()) {
            GTEST_SKIP() << "this system allows no user and network namespaces (unshare -rn)";
        }
        ASSERT_TRUE(xvfb.start()) << "Xvfb did not start";
        // Windows come and go while the test looks at them (the menu's and
        // its games'): a request about one that has gone is no error here.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display = XOpenDisplay(xvfb.display.c_str());
        ASSERT_NE(display, nullptr) << "cannot connect to " << xvfb.display;
        // The pointer out of the way, in the screen's corner.
        XTestFakeMotionEvent(display, -1, 0, 0, 0);
        XSync(display, False);
        std::string error;
        ASSERT_TRUE(lan.start(2, &error)) << error;
        // What every copy of the program inherits: the display, and in the
        // sanitizer build no leak report for the memory the X and D-Bus
        // libraries keep to the end of the process.
        ::setenv("DISPLAY", xvfb.display.c_str(), 1);
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan != nullptr ? asan : "") +
                                    (asan != nullptr ? ":" : "") + "detect_leaks=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    }

    void TearDown() override {
        if (display != nullptr) XCloseDisplay(display);
    }

    // A copy of the menu in a folder of its own under dir, on machine n
    // (the lone hub by default: its loopback and nothing else).
    void startPlayer(MenuPlayer* player, const std::string& name, int n = LanNamespaces::HUB) {
        player->display = display;
        player->dir = dir / name;
        fs::create_directories(player->dir);
        player->start(lan, n);
        ASSERT_GT(player->pid, 0);
        ASSERT_NE(player->window(), 0u) << "no menu window; it said:\n"
                                        << readFile(player->dir / "err.txt");
        // The menu answers its keys once it has pictured itself.
        ASSERT_EQ(player->screenshot().width, 320u) << readFile(player->dir / "err.txt");
    }
};

// "" when the picture is the reference, pixel for pixel and colour for
// colour; else the first difference.
std::string compareWithReference(const PngImage& shot, const fs::path& reference) {
    const PngImage want = readPng(reference);
    if (want.width == 0) return "no reference picture " + reference.string();
    if (shot.width != want.width || shot.height != want.height) return "another size";
    for (std::size_t e = 0; e < want.palette.size() && e < shot.palette.size(); ++e) {
        for (int j = 0; j < 3; ++j) {
            if (shot.channel(static_cast<int>(e), j) != want.channel(static_cast<int>(e), j)) {
                return "palette entry " + std::to_string(e) + " differs";
            }
        }
    }
    long differ = 0;
    std::string first;
    for (png_uint_32 y = 0; y < want.height; ++y) {
        for (png_uint_32 x = 0; x < want.width; ++x) {
            const int a = shot.at(static_cast<int>(x), static_cast<int>(y));
            const int b = want.at(static_cast<int>(x), static_cast<int>(y));
            if (a != b && differ++ == 0) {
                first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                        std::to_string(a) + ", the reference has " + std::to_string(b);
            }
        }
    }
    return differ == 0 ? "" : first + " (" + std::to_string(differ) + " pixels differ)";
}

// Each screen of the menu: the keys that lead there from the first screen,
// and the keys that lead back.
struct ScreenCase {
    const char* name;
    std::vector<KeySym> there;
    std::vector<KeySym> back;
};

const std::vector<ScreenCase> SCREENS = {
    {"main", {}, {}},
    {"fly", {XK_Return}, {XK_Escape, XK_Home}},
    {"host", {XK_Down, XK_Return}, {XK_Escape, XK_Home}},
    {"host_kills", {XK_Down, XK_Return, XK_Down, XK_Right, XK_Right}, {XK_Escape, XK_Home}},
    {"join", {XK_Down, XK_Down, XK_Return}, {XK_Escape, XK_Home}},
    {"settings", {XK_Down, XK_Down, XK_Down, XK_Return}, {XK_Escape, XK_Home}},
    {"keys",
     {XK_Down, XK_Down, XK_Down, XK_Return, XK_Down, XK_Down, XK_Down, XK_Down, XK_Down, XK_Return},
     {XK_Escape, XK_Escape, XK_Home}},
};

TEST_F(MenuTest, EveryScreenLooksAsItsReferencePicture) {
    MenuPlayer player;
    startPlayer(&player, "screens");
    if (HasFatalFailure()) return;
    const bool writing = std::getenv("STARWAKE_WRITE_REFERENCES") != nullptr;
    for (const ScreenCase& screen : SCREENS) {
        SCOPED_TRACE(screen.name);
        ASSERT_TRUE(player.keys(screen.there));
        const PngImage shot = player.screenshot();
        ASSERT_EQ(shot.width, 320u) << "no screenshot; the menu said:\n"
                                    << readFile(player.dir / "err.txt");
        ASSERT_EQ(shot.colourType, PNG_COLOR_TYPE_PALETTE);
        const fs::path reference = REFERENCES / (std::string(screen.name) + ".png");
        if (writing) {
            fs::create_directories(REFERENCES);
            fs::copy_file(player.lastShot, reference, fs::copy_options::overwrite_existing);
        }
        EXPECT_EQ(compareWithReference(shot, reference), "");
        // The game's own palette: its grey ramp, its panel blue.
        EXPECT_TRUE(shot.colourIs(63, 63, 63, 63));
        EXPECT_TRUE(shot.colourIs(227, 0, 0, 23));
        ASSERT_TRUE(player.keys(screen.back));
    }
    EXPECT_EQ(player.quit(), 0);
}

// Settings chosen in the menu, the pilot's name and a key bound there are
// in the files the game reads at its next start.
TEST_F(MenuTest, SettingsNameAndKeysChosenInTheMenuAreSaved) {
    MenuPlayer player;
    startPlayer(&player, "settings");
    if (HasFatalFailure()) return;
    // The pilot's name: the fifth line of the first screen.
    ASSERT_TRUE(player.keys({XK_Down, XK_Down, XK_Down, XK_Down}));
    ASSERT_TRUE(player.type("ace"));
    ASSERT_TRUE(player.keys({XK_Up, XK_Return}));  // Settings
    // Scale 2, full screen, 35 frames a second, no sound, laptop keys.
    ASSERT_TRUE(player.keys({XK_Right, XK_Right, XK_Down, XK_Right, XK_Down, XK_Right, XK_Down,
                             XK_Right, XK_Down, XK_Right}));
    // Fire (the eleventh action) on the J key.
    ASSERT_TRUE(player.keys({XK_Down, XK_Return}));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(player.press(XK_Down));
    ASSERT_TRUE(player.keys({XK_Return, XK_j}));
    ASSERT_TRUE(player.keys({XK_Escape, XK_Escape}));  // back to the first screen: saved
    const std::string settings = readFile(player.dir / ".config" / "starwake" / "settings.conf");
    for (const char* line : {"name = ace\n", "scale = 2\n", "fullscreen = yes\n", "fps = 35\n",
                             "no-sound = yes\n", "laptop-keys = yes\n"}) {
        EXPECT_NE(settings.find(line), std::string::npos) << line << "in:\n" << settings;
    }
    const std::string bindings = readFile(player.dir / ".config" / "starwake" / "bindings.conf");
    EXPECT_NE(bindings.find("\nj = space\n"), std::string::npos) << bindings;
    EXPECT_EQ(player.quit(), 0);
}

// One menu hosts a game for two pilots; the other finds it on its list and
// joins. Each pilot types his name into his game's window and a key to
// start; the server's Esc ends the game, and both show and print the
// scoreboard, then come back to their menus on a key.
TEST_F(MenuTest, AMenuHostsAGameThatAnotherFindsAndJoins) {
    MenuPlayer server, client;
    startPlayer(&server, "server", 1);
    if (HasFatalFailure()) return;
    startPlayer(&client, "client", 2);
    if (HasFatalFailure()) return;
    // Host a game: two pilots, game type 0; "Start the game" is the sixth line.
    ASSERT_TRUE(
        server.keys({XK_Down, XK_Return, XK_Down, XK_Down, XK_Down, XK_Down, XK_Down, XK_Return}));
    ASSERT_TRUE(server.printed("Enter your name:", 30)) << readFile(server.dir / "err.txt");
    ASSERT_TRUE(server.type("vega\n"));
    ASSERT_TRUE(server.printed("Waiting for players", 30));
    // Join: the game found shows on the list's first line (white on black:
    // the typed address below stays chosen), Up chooses it.
    ASSERT_TRUE(client.keys({XK_Down, XK_Down, XK_Return}));
    const auto listedGame = [](const PngImage& picture) {
        if (picture.width != 320) return false;
        for (int x = 24; x < 100; ++x) {
            if (picture.at(x, 74) == 63) return true;
        }
        return false;
    };
    PngImage listed;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline && !listedGame(listed)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        listed = client.screenshot();
    }
    ASSERT_TRUE(listedGame(listed)) << "the hosted game never showed on the join list";
    ASSERT_TRUE(client.keys({XK_Up, XK_Return}));
    ASSERT_TRUE(client.printed("Enter your name:", 30)) << readFile(client.dir / "err.txt");
    ASSERT_TRUE(client.type("orion\n"));
    ASSERT_TRUE(server.printed("Press any key to start", 30));
    ASSERT_TRUE(client.printed("Press any key to start", 30));
    ASSERT_TRUE(server.press(XK_space));
    ASSERT_TRUE(client.press(XK_space));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(server.press(XK_Escape));
    // Both print the scoreboard of both pilots, and their game's window
    // holds it until a key; then the menu is back.
    for (MenuPlayer* p : {&server, &client}) {
        EXPECT_TRUE(p->printed("Score\n", 60)) << readFile(p->dir / "out.txt");
        for (const std::string name : {"vega", "orion"}) {
            EXPECT_TRUE(p->printed("\n" + name + std::string(15 - name.size(), ' ') + "\t", 20))
                << name << " is not in the scoreboard:\n"
                << readFile(p->dir / "out.txt");
        }
    }
    for (MenuPlayer* p : {&server, &client}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const Window held = p->window();
        EXPECT_NE(windowPid(display, held), p->pid) << "the game's window did not hold the end";
        const PngImage board = p->screenshot();
        EXPECT_EQ(board.width, 320u) << "no picture of the scoreboard";
        ASSERT_TRUE(p->press(XK_space));
        EXPECT_TRUE(p->backInMenu(20)) << readFile(p->dir / "err.txt");
    }
    EXPECT_EQ(server.quit(), 0);
    EXPECT_EQ(client.quit(), 0);
}

}  // namespace
}  // namespace starwake::testing
