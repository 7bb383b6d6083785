// SPDX-License-Identifier: GPL-2.0-or-later
// The executable's host side, headless: option errors, version and help,
// screenshots, the simulated clock, scripted keys and SIGTERM during play.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "integration/run_game.h"
#include "support/child_waits.h"

namespace starwake::testing {
namespace {

namespace fs = std::filesystem;

class HostCli : public ::testing::Test {
protected:
    ScratchFolder scratch{"host-cli"};
    const fs::path dir = scratch.path();
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

uint32_t bigEndian32(const std::string& s, std::size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3]));
}

TEST_F(HostCli, MalformedHostOptionsStopBeforePlayWithStatusTwo) {
    writeFile(dir / "bad.keys", "1 0x39\n2 oops\n");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--colour"}, "unknown option \"--colour\""},
        {{"--scale", "2"}, "--scale needs a value"},
        {{"--fps=fast"}, "--fps=fast: the value must be a whole number"},
        {{"--ticks-per-frame=-3"}, "--ticks-per-frame=-3: the value must be a whole number"},
        {{"--keys=none.keys"}, "cannot read the keys file \"none.keys\""},
        {{"--keys=bad.keys"}, "keys file \"bad.keys\", line 2: \"oops\" is not a byte"},
        {{"--screenshot=1:no/dir/x.png"}, "cannot write the screenshot file \"no/dir/x.png\""},
        {{"--screenshot=one:x.png"}, "--screenshot=one:x.png: expected --screenshot=FRAME:FILE"},
        {{"--find"}, "--find takes no game options and no server"},
        {{"--find=yes"}, "--find takes no value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::vector<std::string> args = {"--headless", "-*1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const GameRun run = runGame(args, dir);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.out, "");  // the game never started
        EXPECT_TRUE(contains(run.err, "starwake: " + c.message)) << run.err;
        EXPECT_TRUE(contains(run.err, "Try 'starwake --help'")) << run.err;
    }
}

TEST_F(HostCli, VersionAndHelp) {
    GameRun run = runGame({"--version"}, dir);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "Starwake 1.3\n");

    run = runGame({"--help"}, dir);
    EXPECT_EQ(run.exitStatus, 0);
    for (const char* option :
         {"--help", "--version", "--headless", "--fullscreen", "--scale=N", "--fps=N",
          "--ticks-per-frame=K", "--keys=FILE", "--screenshot=N:FILE", "--hold-last-frame=MS"}) {
        EXPECT_TRUE(contains(run.out, option)) << option;
    }
}

// --help and --version answer whatever the settings and the bindings hold,
// and say on one line after the answer what is wrong with them.
TEST_F(HostCli, HelpAndVersionAnswerWhateverTheFilesHold) {
    const fs::path config = dir / ".config" / "starwake";
    fs::create_directories(config);
    const struct {
        const char* file;
        const char* text;
        const char* wrong;  // in the one line on standard error
    } cases[] = {
        {"settings.conf", "scale = huge\n", "settings.conf"},
        {"bindings.conf", "j = warp\x1B[31m\n", "bindings.conf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(config / c.file, c.text);
        GameRun run = runGame({"--version"}, dir);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.out, "Starwake 1.3\n");
        EXPECT_TRUE(run.err.rfind("starwake: ", 0) == 0 && run.err.find('\n') + 1 == run.err.size())
            << run.err;
        EXPECT_TRUE(contains(run.err, c.wrong)) << run.err;
        EXPECT_FALSE(contains(run.err, "\x1B")) << run.err;  // escaped, never raw
        const std::string versionErr = run.err;

        run = runGame({"--help"}, dir);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_TRUE(contains(run.out, "--hold-last-frame=MS")) << run.out;
        EXPECT_EQ(run.err, versionErr);
        fs::remove(config / c.file);
    }
}

// Every game option is in --help, -S too (the game's own -? text has no
// line for it).
TEST_F(HostCli, HelpListsEveryGameOption) {
    const GameRun run = runGame({"--help"}, dir);
    for (const char* option : {"-#n", "-*n", "-a ", "-cxxx", "-Dn", "-F<file>", "-Ln [y]", "-M ",
                               "-O ", "-Rn", "-Sn", "-Tn", "-X ", "-? "}) {
        EXPECT_TRUE(contains(run.out, std::string("\n  ") + option)) << option;
    }
}

// --help and --version into a pipe nobody reads: status 1 and a line
// saying so, as the README says (not the death by SIGPIPE, 141).
TEST_F(HostCli, HelpIntoAClosedPipeEndsWithStatusOne) {
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ::close(ends[0]);
        const pid_t pid = spawnProgram(STARWAKE_EXE, {option}, dir, -1, ends[1], "", ".stderr");
        ::close(ends[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_TRUE(contains(readFile(dir / ".stderr"), "could not write"))
            << readFile(dir / ".stderr");
    }
}

// -? with its input at an end: no key comes, and the second page starts on
// a line of its own instead of after the prompt.
TEST_F(HostCli, UsagePagesApartAtTheEndOfInput) {
    const GameRun run = runGame({"-?"}, dir);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(contains(run.out, "(press any key to continue)\n\r-M       : Turn")) << run.out;
}

// A word of an option file reaches the terminal escaped: a server named in
// defaults.swk that no lookup finds.
TEST_F(HostCli, AServerNameFromAFileIsShownEscaped) {
    writeFile(dir / "defaults.swk", "\x1B[31mRED\n");
    const GameRun run = runGame({"--headless", "-M", "--port-base=30000"}, dir, "Vega\n");
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_TRUE(contains(run.out + run.err, "domain lookup failed for \\x1B[31mRED."))
        << run.out << run.err;
    EXPECT_FALSE(contains(run.out + run.err, "\x1B")) << run.out << run.err;
}

TEST_F(HostCli, HeadlessScreenshotIsAPalettedPngOfThePage) {
    const GameRun run = runGame({"--headless", "--screenshot=3:shot.png", "-M", "-*3"}, dir);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string png = readFile(dir / "shot.png");
    ASSERT_GT(png.size(), 33u + 12u + 768u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(bigEndian32(png, 16), 320u);
    EXPECT_EQ(bigEndian32(png, 20), 240u);
    EXPECT_EQ(png[24], 8);  // bits per index
    EXPECT_EQ(png[25], 3);  // paletted
    EXPECT_EQ(png.substr(37, 4), "PLTE");
    EXPECT_EQ(bigEndian32(png, 33), 768u);  // all 256 colours
    EXPECT_FALSE(fs::exists(dir / "shot.png.tmp"));
}

TEST_F(HostCli, TicksPerFrameMakeTheClockExact) {
    // 40 frames of 10 ticks: 400 ticks are 21.978 seconds of play.
    const GameRun run = runGame({"--headless", "--ticks-per-frame=10", "-M", "-*40"}, dir);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "40 frames in 21.978 seconds")) << run.out;
}

// A frame test runs unlocked wherever its -*n was given, also in the
// defaults file; a -* without a number is no frame test and keeps the cap.
TEST_F(HostCli, FrameTestsRunUnlockedAndOrdinaryGamesAtTheCap) {
    const auto timed = [&](const std::vector<std::string>& args) {
        const auto start = std::chrono::steady_clock::now();
        const GameRun run = runGame(args, dir);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // 300 frames at the cap of 30 a second would take 10 seconds; unlocked
    // they take well under one even in the sanitizer build.
    writeFile(dir / "defaults.swk", "-*300\n");
    EXPECT_LT(timed({"--headless", "-M"}), 6.0);
    fs::remove(dir / "defaults.swk");

    // Esc before frame 16: 15 frames at 30 a second take half a second.
    writeFile(dir / "esc.keys", "16 0x01\n");
    EXPECT_GE(timed({"--headless", "-M", "-*", "--keys=esc.keys"}), 0.45);
}

TEST_F(HostCli, ScriptedEscEndsTheGameInItsFrame) {
    // Esc reaches the game before frame 3 and ends it inside that frame, so
    // frame 2 is the last one shown.
    writeFile(dir / "esc.keys", "# Esc down and up\n3 0x01 0x81\n");
    const GameRun run = runGame({"--headless", "--ticks-per-frame=1", "--fps=0", "--keys=esc.keys",
                                 "--screenshot=2:two.png", "--screenshot=3:three.png", "-M"},
                                dir);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(fs::exists(dir / "two.png"));
    EXPECT_FALSE(fs::exists(dir / "three.png"));
    EXPECT_TRUE(contains(run.err, "no screenshot of frame 3 was written to three.png")) << run.err;
}

TEST_F(HostCli, SigtermDuringPlayEndsTheGameWithItsStatistics) {
    // 20 ticks a frame: more than a second of play has passed by frame 2,
    // so the statistics are printed.
    const pid_t pid = spawnProgram(STARWAKE_EXE,
                                   {"--headless", "--ticks-per-frame=20", "--fps=20",
                                    "--screenshot=2:two.png", "-M"},
                                   dir, -1, -1, "out.txt", ".stderr");
    ASSERT_GT(pid, 0);
    waitForFile(dir / "two.png", std::chrono::seconds(30));
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(fs::exists(dir / "two.png"));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(contains(readFile(dir / "out.txt"), "Local Information:"));
}

}  // namespace
}  // namespace starwake::testing
