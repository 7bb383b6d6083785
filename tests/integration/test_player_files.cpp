// SPDX-License-Identifier: GPL-2.0-or-later
// The player's own files from the executable: the settings file read before
// the command line and written by --save-settings, and the bindings file;
// a bad one stops the program before play with its name and line.
#include <gtest/gtest.h>

#include "integration/run_game.h"

namespace starwake::testing {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class PlayerFiles : public GameTest {
protected:
    // Creates the directories but not the file, so a test can ask for a path and leave the file
    // absent. Directories that already exist are no error, so repeated calls are fine.
    fs::path configFile(const char* name) {
        fs::create_directories(dir_ / ".config" / "starwake");
        return dir_ / ".config" / "starwake" / name;
    }
};

TEST_F(PlayerFiles, SaveSettingsKeepsTheCommandLinesSettingsAndPlays) {
    // The frame rate appears only in this file, so finding it after the save shows that saving
    // merges with the old settings instead of replacing them.
    writeFile(configFile("settings.conf"), "fps = 500\n");
    const GameRun run =
        runGame({"--headless", "--scale=3", "--laptop-keys", "--save-settings", "-*2"}, dir_);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const fs::path saved = dir_ / ".config" / "starwake" / "settings.conf";
    EXPECT_TRUE(contains(run.err, "starwake: settings saved to " + saved.string())) << run.err;
    EXPECT_TRUE(contains(run.out, "frame testing - running for 2 frames."));
    const std::string text = readFile(saved);
    // The leading newline makes fps start a line of its own, and the three lines must be adjacent
    // and in this order. The bare --laptop-keys is stored as yes.
    EXPECT_TRUE(contains(text, "\nfps = 500\nscale = 3\nlaptop-keys = yes\n")) << text;
    EXPECT_FALSE(contains(text, "headless"));
}

TEST_F(PlayerFiles, BadFilesStopBeforePlayNamingTheFileAndLine) {
    const fs::path settings = configFile("settings.conf");
    const fs::path bindings = configFile("bindings.conf");
    const struct {
        fs::path file;
        std::string text;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {settings,
         "scale = 2\nscale = 99\n",
         {},
         "settings file \"" + settings.string() + "\", line 2: --scale=99: the value must be"},
        {settings,
         "ticks-per-frame = 3\n",
         {},
         "settings.conf\", line 1: \"ticks-per-frame\" is not a setting"},
        {bindings,
         "q = kp+\nq = kp++\n",
         {},
         "bindings file \"" + bindings.string() + "\", line 2: \"kp++\" is not a key name"},
        {dir_ / "pad.conf",
         "pad.a = ",
         {"--bindings=pad.conf"},
         "bindings file \"pad.conf\", line 1: \"\" is not a key name"},
        {dir_ / "x",
         "",
         {"--bindings=missing.conf"},
         "cannot read the bindings file \"missing.conf\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // All cases share one directory, so a bad settings file left from an earlier case would
        // stop the bindings cases first. Removing an absent file is no error.
        fs::remove(settings);
        fs::remove(bindings);
        writeFile(c.file, c.text);
        std::vector<std::string> args = {"--headless", "-*1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const GameRun run = runGame(args, dir_);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.out, "");
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(run.err.rfind("starwake: ", 0), 0u) << run.err;
        EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    }
}

TEST_F(PlayerFiles, TheCommandLineOverridesTheSettingsFile) {
    writeFile(configFile("settings.conf"), "scale = 2\nfullscreen = yes\n");
    GameRun run = runGame({"--headless", "--fullscreen=no", "-*1"}, dir_);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // The file's scale of 2 is still in place, so an error naming 17 shows that the command line's
    // value was used.
    run = runGame({"--headless", "--scale=17", "-*1"}, dir_);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_TRUE(contains(run.err, "--scale=17")) << run.err;
}

}  // namespace
}  // namespace starwake::testing
