// SPDX-License-Identifier: GPL-2.0-or-later
// Without a display the game is not played unseen by mistake: unless
// --headless is given it stops before anything else, names what is missing
// and --headless, and ends with status 2. -? still prints the usage, and a
// stand-in display asked for by name (SDL_VIDEODRIVER) is taken.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "integration/child_game.h"
#include "integration/run_game.h"
#include "support/child_waits.h"

namespace starwake::testing {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// An X display number nobody serves here.
std::string unusedDisplay() {
    for (int n = 90; n < 400; ++n) {
        const std::string number = std::to_string(n);
        if (!fs::exists(fs::path("/tmp/.X11-unix") / ("X" + number)) &&
            !fs::exists(fs::path("/tmp") / (".X" + number + "-lock"))) {
            return std::string(":").append(number);
        }
    }
    return ":399";
}

class NoDisplay : public GameTest {};

TEST_F(NoDisplay, StopsAtOnceUnlessHeadlessOrAskedForAStandIn) {
    const std::string unused = unusedDisplay();
    const struct Case {
        const char* what;
        std::string display;      // "" : DISPLAY unset
        const char* videoDriver;  // SDL_VIDEODRIVER, or null: unset
        std::vector<std::string> args;
        int status;
        std::string errorText;  // of a stop (status 2)
        std::string output;     // what standard output starts with otherwise
    } cases[] = {
        {"no DISPLAY",
         "",
         nullptr,
         {"-M", "-*3"},
         2,
         "starwake: there is no display to show the game on (neither DISPLAY nor WAYLAND_DISPLAY "
         "is set); give --headless to play without a window\n",
         ""},
        {"a display nobody serves",
         unused,
         nullptr,
         {"-M", "-*3"},
         2,
         "starwake: the display " + unused +
             " cannot be opened; give --headless to play without a window\n",
         ""},
        {"--headless", "", nullptr, {"--headless", "-M", "-*3"}, 0, "", "frame testing"},
        {"-?", "", nullptr, {"-?"}, 0, "", "\n\nStarwake! - version"},
        {"a stand-in by name", "", "offscreen", {"-M", "-*3"}, 0, "", "frame testing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildGame game;
        fs::remove(dir_ / ".out");
        game.dir = dir_;
        const std::string display = c.display;
        const char* driver = c.videoDriver;
        game.pid =
            spawnProgram(STARWAKE_EXE, c.args, dir_, -1, -1, ".out", ".err", [display, driver] {
                if (display.empty()) {
                    ::unsetenv("DISPLAY");
                } else {
                    ::setenv("DISPLAY", display.c_str(), 1);
                }
                ::unsetenv("WAYLAND_DISPLAY");
                if (driver != nullptr) {
                    ::setenv("SDL_VIDEODRIVER", driver, 1);
                } else {
                    ::unsetenv("SDL_VIDEODRIVER");
                }
                ignoreDisplayLibraryLeaks();
            });
        ASSERT_TRUE(game.waitEnd(60)) << "it did not end";
        EXPECT_TRUE(game.exitedWith(c.status)) << describeStatus(game.status) << "\n" << game.err();
        if (c.status == 2) {
            EXPECT_EQ(game.out(), "");  // the game never started
            EXPECT_TRUE(contains(game.err(), c.errorText)) << game.err();
        } else {
            EXPECT_EQ(game.out().rfind(c.output, 0), 0u) << game.out();
        }
    }
}

}  // namespace
}  // namespace starwake::testing
