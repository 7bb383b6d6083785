// The installation: cmake --install into a scratch prefix puts every file in
// its usual place, the desktop entry passes desktop-file-validate, and the
// manual page renders with man -l and lists every host option that --help
// lists (both come from one table).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <sstream>

#include "integration/run_game.h"
#include "png_image.h"

namespace starwake::testing {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The "--name" of every option line of --help.
std::set<std::string> optionsOfHelp(const std::string& help) {
    std::set<std::string> names;
    std::istringstream lines(help);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("  --", 0) != 0) continue;
        const std::size_t end = line.find_first_of("= ", 2);
        names.insert(line.substr(2, end - 2));
    }
    return names;
}

class Install : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        prefix = dir_ / "prefix";
        const GameRun run = runProgram(STARWAKE_CMAKE,
                                       {"--install", STARWAKE_BINARY_DIR, "--prefix", prefix.string()},
                                       dir_);
        ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    }
    fs::path prefix;
};

TEST_F(Install, EveryFileIsInItsPlace) {
    const fs::path exe = prefix / "bin" / "starwake";
    ASSERT_TRUE(fs::is_regular_file(exe));
    EXPECT_NE(fs::status(exe).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_TRUE(fs::is_regular_file(prefix / "share" / "man" / "man6" / "starwake.6"));
    EXPECT_TRUE(fs::is_regular_file(prefix / "share" / "applications" / "starwake.desktop"));
    EXPECT_TRUE(fs::is_regular_file(prefix / "share" / "starwake" / "config.tel"));

    // The icon: the game's logo in the game's palette, square.
    const PngImage icon =
        readPng(prefix / "share" / "icons" / "hicolor" / "128x128" / "apps" / "starwake.png");
    ASSERT_EQ(icon.width, 128u);
    EXPECT_EQ(icon.height, 128u);
    std::set<uint8_t> colours(icon.pixels.begin(), icon.pixels.end());
    EXPECT_EQ(colours, (std::set<uint8_t>{0, 191, 223}));  // black, cyan STAR, yellow WAKE

    // The installed program runs.
    const GameRun run = runProgram(exe.string(), {"--version"}, dir_);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "Starwake 1.3\n");
}

TEST_F(Install, TheDesktopEntryIsValid) {
    const fs::path entry = prefix / "share" / "applications" / "starwake.desktop";
    const GameRun run = runProgram("desktop-file-validate", {entry.string()}, dir_);
    EXPECT_EQ(run.exitStatus, 0) << "desktop-file-validate (desktop-file-utils) is needed";
    EXPECT_EQ(run.out + run.err, "");
    const std::string text = readFile(entry);
    EXPECT_TRUE(contains(text, "\nExec=starwake\n"));
    EXPECT_TRUE(contains(text, "\nIcon=starwake\n"));
}

TEST_F(Install, TheManualPageRendersAndListsEveryHostOptionOfHelp) {
    const fs::path page = prefix / "share" / "man" / "man6" / "starwake.6";
    GameRun run = runProgram("env", {"MANWIDTH=80", "LC_ALL=C.UTF-8", "man", "-P", "cat", "--warnings", "-l",
                                     page.string()},
                             dir_);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");  // no warnings from the formatter
    const std::string manual = run.out;
    for (const char* heading : {"NAME", "SYNOPSIS", "HOST OPTIONS", "GAME OPTIONS", "KEYS",
                                "SETTINGS AND BINDINGS", "DEMOS", "FILES", "EXIT STATUS"}) {
        EXPECT_TRUE(contains(manual, std::string("\n") + heading + "\n")) << heading;
    }
    run = runGame({"--help"}, dir_);
    const std::set<std::string> options = optionsOfHelp(run.out);
    EXPECT_GE(options.size(), 15u);
    for (const auto& option : options) {
        EXPECT_TRUE(contains(manual, "\n       " + option)) << option;
    }
}

}  // namespace
}  // namespace starwake::testing
