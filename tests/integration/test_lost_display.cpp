// SPDX-License-Identifier: GPL-2.0-or-later
// The X server goes away under a running game (killed, the session ended):
// the game ends as when its window is closed, with its statistics and
// status 0, whether it was playing or holding its last frame.
#include <gtest/gtest.h>

#include "integration/child_game.h"
#include "integration/xvfb.h"
#include "support/child_waits.h"

#include <cctype>
#include <cstdlib>

// Xlib last: its macros (None, Bool, Status) must not meet other headers.
#include <X11/Xlib.h>

namespace starwake::testing {
namespace {

namespace fs = std::filesystem;

class LostDisplay : public GameTest {};

TEST_F(LostDisplay, TheGameEndsAsWhenItsWindowIsClosed) {
    if (findProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    const struct {
        const char* when;
        std::vector<std::string> args;
    } cases[] = {
        // Frame 5 shown, play goes on at 20 frames a second.
        {"during play", {"--ticks-per-frame=20", "--fps=20", "--screenshot=5:five.png", "-M"}},
        // Frame 5 is the last; the window holds it for a minute.
        {"holding the last frame",
         {"--ticks-per-frame=20", "--hold-last-frame=60000", "--screenshot=5:five.png", "-M",
          "-*5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        fs::remove(dir_ / "five.png");
        PrivateXServer x;
        ASSERT_TRUE(x.start()) << "Xvfb did not start";
        ChildGame game;
        const std::string display = x.display;
        startGame(&game, c.args, dir_, -1, -1, [display] {
            ::setenv("DISPLAY", display.c_str(), 1);
            ignoreDisplayLibraryLeaks();
        });
        waitForFile(dir_ / "five.png", std::chrono::seconds(60));
        ASSERT_TRUE(fs::exists(dir_ / "five.png")) << game.err();
        EXPECT_EQ(game.err().find("running headless"), std::string::npos) << "no window opened";
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        x.kill();
        ASSERT_TRUE(game.waitEnd(20)) << "the game went on without its display";
        EXPECT_TRUE(game.exitedWith(0)) << describeStatus(game.status) << game.err();
        EXPECT_NE(game.out().find("Local Information:"), std::string::npos) << game.out();
        EXPECT_NE(game.err().find("starwake: the connection to the display was lost"),
                  std::string::npos)
            << game.err();
    }
}

// The first window under root (depth first) whose name holds "starwake",
// in any letter case; 0 when there is none.
Window findGameWindow(Display* display, Window under) {
    char* name = nullptr;
    if (XFetchName(display, under, &name) != 0 && name != nullptr) {
        std::string text = name;
        XFree(name);
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (text.find("starwake") != std::string::npos) return under;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, under, &root, &parent, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) found = findGameWindow(display, children[i]);
    if (children != nullptr) XFree(children);
    return found;
}

// Another program destroys the game's window (the display itself stays):
// Xlib's "BadWindow" ended the game with status 1 and no statistics; now the
// game ends as when its window is closed.
TEST_F(LostDisplay, AWindowDestroyedByAnotherProgramEndsTheGameAsAClosedOne) {
    if (findProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    PrivateXServer x;
    ASSERT_TRUE(x.start()) << "Xvfb did not start";
    ChildGame game;
    const std::string display = x.display;
    startGame(&game, {"--ticks-per-frame=20", "--fps=20", "--screenshot=5:five.png", "-M"}, dir_,
              -1, -1, [display] {
                  ::setenv("DISPLAY", display.c_str(), 1);
                  ignoreDisplayLibraryLeaks();
              });
    waitForFile(dir_ / "five.png", std::chrono::seconds(60));
    ASSERT_TRUE(fs::exists(dir_ / "five.png")) << game.err();
    Display* other = XOpenDisplay(display.c_str());
    ASSERT_NE(other, nullptr);
    const Window window = findGameWindow(other, DefaultRootWindow(other));
    ASSERT_NE(window, 0u) << "no window of the game";
    XDestroyWindow(other, window);
    XSync(other, False);
    XCloseDisplay(other);
    ASSERT_TRUE(game.waitEnd(20)) << "the game went on without its window";
    EXPECT_TRUE(game.exitedWith(0)) << describeStatus(game.status) << game.err();
    EXPECT_NE(game.out().find("Local Information:"), std::string::npos) << game.out();
    EXPECT_NE(game.err().find("starwake: the game's window was destroyed by another program"),
              std::string::npos)
        << game.err();
}

}  // namespace
}  // namespace starwake::testing
