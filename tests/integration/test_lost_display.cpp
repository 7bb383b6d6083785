// The X server goes away under a running game (killed, the session ended):
// the game ends as when its window is closed, with its statistics and
// status 0, whether it was playing or holding its last frame.
#include <gtest/gtest.h>

#include "integration/child_game.h"
#include "integration/xvfb.h"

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
            // In the sanitizer build: the X and D-Bus libraries that SDL
            // loads keep memory to the end of the process.
            const char* asan = std::getenv("ASAN_OPTIONS");
            const std::string options = std::string(asan != nullptr ? asan : "") +
                                        (asan != nullptr ? ":" : "") + "detect_leaks=0";
            ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        });
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (!fs::exists(dir_ / "five.png") && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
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

}  // namespace
}  // namespace starwake::testing
