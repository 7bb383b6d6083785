// SPDX-License-Identifier: GPL-2.0-or-later
// The host settings file: read before the command line, which overrides it,
// and written only by --save-settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/settings.h"
#include "host/system/config_paths.h"
#include "support/scratch_folder.h"

namespace starwake::host {
namespace {

namespace fs = std::filesystem;

// Checks the host settings file from path to save. The fixture points XDG_CONFIG_HOME into a
// scratch folder of its own, so the paths the tests look up there lead to a throwaway file. Its
// start() helper writes that file, loads it and then parses a command line into the same
// HostOptions, so a later word replaces a value the file has set. The tests then look at the
// options, at the error text, or at what saveSettings writes back.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        const char* home = std::getenv("HOME");
        // Copied, because a later setenv may invalidate the pointer getenv returned.
        savedHome = home != nullptr ? home : "";
    }
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_HOME");
        if (!savedHome.empty()) ::setenv("HOME", savedHome.c_str(), 1);
    }
    std::string savedHome;

    // The settings file's text, then the command line, as main takes them.
    bool start(const std::string& fileText, std::vector<std::string> words, HostOptions* o,
               std::string* error) {
        // Empty text writes nothing, so in a fresh folder the load meets a missing file, not an
        // empty one.
        if (!fileText.empty()) {
            fs::create_directories(dir / "config" / "starwake");
            std::ofstream(dir / "config" / "starwake" / "settings.conf") << fileText;
        }
        // A bad file ends the start here, with the command line unparsed and the error the
        // loader's own.
        if (!loadSettingsFile(settingsFilePath(), o, error)) return false;
        // Takes the program name's place at argv[0].
        words.insert(words.begin(), "starwake");
        std::vector<char*> argv;
        argv.reserve(words.size() + 1);
        // The pointers lead into the strings of words, which must not be changed or resized from
        // here on.
        for (auto& w : words) argv.push_back(w.data());
        // As for main, argv[argc] is null and argc does not count it.
        argv.push_back(nullptr);
        int argc = static_cast<int>(words.size());
        return parseHostOptions(&argc, argv.data(), o, error);
    }

    testing::ScratchFolder scratch{"settings"};
    // Members are built in the order declared, so scratch must stay above dir.
    const fs::path dir = scratch.path();
};

TEST_F(SettingsTest, ThePathFollowsTheXdgRules) {
    EXPECT_EQ(settingsFilePath(), (dir / "config" / "starwake" / "settings.conf").string());
    EXPECT_EQ(bindingsFilePath(), (dir / "config" / "starwake" / "bindings.conf").string());
    ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);  // not absolute: ignored
    ::setenv("HOME", dir.c_str(), 1);
    EXPECT_EQ(settingsFilePath(), (dir / ".config" / "starwake" / "settings.conf").string());
}

TEST_F(SettingsTest, TheFileSetsAndTheCommandLineOverrides) {
    HostOptions o;
    std::string error;
    // The file covers a comment, a blank line, outer spaces and "=" with and without spaces. Scale
    // goes 3 then 2 and fullscreen yes then no, while fps keeps the file's 60.
    ASSERT_TRUE(
        start("# mine\n"
              "scale = 3\n"
              "  fullscreen=yes  \n"
              "\n"
              "fps = 60\n"
              "laptop-keys = yes\n"
              "keep-playing = yes\n"
              "bindings = /home/me/pad.conf\n",
              {"--scale=2", "--fullscreen=no", "-*5"}, &o, &error))
        << error;
    EXPECT_EQ(o.scale, 2);
    EXPECT_FALSE(o.fullscreen);
    EXPECT_EQ(o.fps, 60);
    EXPECT_TRUE(o.laptopKeys);
    EXPECT_TRUE(o.keepPlaying);
    EXPECT_EQ(o.bindingsFile, "/home/me/pad.conf");
    // A frame cap kept in the file is for play; a frame test still runs
    // unlocked unless --fps is given on the command line.
    EXPECT_FALSE(o.fpsGiven);
    EXPECT_EQ(effectiveFps(o, true), 0);
}

TEST_F(SettingsTest, MissingFileIsNoErrorAndMalformedLinesAreNamed) {
    HostOptions o;
    std::string error;
    // Must come before the cases below, which leave a settings file behind.
    EXPECT_TRUE(start("", {}, &o, &error)) << error;
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"scale = 2\nscale\n", "line 2: expected \"name = value\""},
        {"= 4\n", "line 1: a setting's name is missing before \"=\""},
        {"scale = 0\n", "line 1: --scale=0: the value must be a whole number from 1 to 16"},
        {"fps = fast\n", "line 1: --fps=fast: the value must be a whole number from 0 to 1000"},
        {"fullscreen = maybe\n", "line 1: --fullscreen=maybe: the value must be yes or no"},
        {"headless = yes\n", "line 1: \"headless\" is not a setting (settings are: fullscreen"},
        {"keys = a.keys\n", "line 1: \"keys\" is not a setting"},
        {"colour = red\n", "line 1: \"colour\" is not a setting"},
    };
    // Each start overwrites the last case's file, and fresh options keep one case from affecting
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        HostOptions bad;
        EXPECT_FALSE(start(c.text, {}, &bad, &error));
        // A search, not an equality, since some messages in the table are only the beginning. A
        // bad value is quoted in its command line form: "scale = 0" is reported as --scale=0.
        EXPECT_NE(error.find("settings file \"" + settingsFilePath() + "\", " + c.message),
                  std::string::npos)
            << error;
    }
}

TEST_F(SettingsTest, SwitchesKeptInTheFileTakeYesOrNoOnTheCommandLine) {
    HostOptions o;
    std::string error;
    // A switch without a value counts as yes.
    ASSERT_TRUE(start("", {"--fullscreen", "--laptop-keys=yes"}, &o, &error)) << error;
    EXPECT_TRUE(o.fullscreen);
    EXPECT_TRUE(o.laptopKeys);
    HostOptions bad;
    EXPECT_FALSE(start("", {"--laptop-keys=on"}, &bad, &error));
    // An error from the command line carries no file name or line number, so the whole text is
    // compared.
    EXPECT_EQ(error, "--laptop-keys=on: the value must be yes or no");
}

TEST_F(SettingsTest, SavingWritesTheFileAndTheCommandLineOnTopAndReadsBackTheSame) {
    HostOptions o;
    std::string error;
    // Scale is in both places: the 4 replaces the 3 but keeps its place after fps, and
    // laptop-keys, new here, goes last.
    ASSERT_TRUE(start("fps = 60\nscale = 3\n",
                      {"--scale=4", "--laptop-keys", "--headless", "--save-settings"}, &o, &error))
        << error;
    EXPECT_TRUE(o.saveSettings);
    // The option only sets a flag in start(); the writing is this separate call, which returns the
    // path written.
    const std::string path = saveSettings(o, &error);
    ASSERT_EQ(path, settingsFilePath()) << error;
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only settings are kept, in the order first given, each at its last value.
    EXPECT_NE(text.find("fps = 60\nscale = 4\nlaptop-keys = yes\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("headless"), std::string::npos);
    HostOptions again;
    // Loaded into fresh options with no command line, so each value below can only come from the
    // saved file.
    ASSERT_TRUE(loadSettingsFile(path, &again, &error)) << error;
    EXPECT_EQ(again.fps, 60);
    EXPECT_EQ(again.scale, 4);
    EXPECT_TRUE(again.laptopKeys);
    EXPECT_EQ(again.settings, o.settings);
}

TEST_F(SettingsTest, SavingWithoutAConfigurationDirectoryFailsClearly) {
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    HostOptions o;
    std::string error;
    // With both variables gone no path can be formed; the empty result marks the failure and error
    // holds the reason.
    EXPECT_EQ(saveSettings(o, &error), "");
    EXPECT_NE(error.find("no configuration directory"), std::string::npos) << error;
}

}  // namespace
}  // namespace starwake::host
