// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/options.h"
#include "core/platform.h"
#include "core/state.h"
#include "devices/midi.h"
#include "sim/world.h"
#include "support/fresh_game.h"
#include "support/scratch_folder.h"

namespace starwake {
namespace {

namespace fs = std::filesystem;

// Each test runs in an empty directory of its own, where it writes the
// defaults file and option files it needs.
class Options : public testing::FreshGame {
protected:
    // The base set-up runs first; then the working directory moves to the scratch folder, so that
    // relative names such as defaults.swk resolve there for both write() and loadOptions().
    void SetUp() override {
        FreshGame::SetUp();
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    // The settings as the program starts with them, within a test.
    static void reset() { resetGameState(); }
    // Leaves the scratch folder while it still exists: scratch_ is a member, destroyed only after
    // TearDown has run.
    void TearDown() override { fs::current_path(old_); }

    // Replaces any file of that name. The temporary stream closes at the end of the statement, so
    // the text is on disk before a following load() reads it; binary mode keeps every byte as
    // given.
    static void write(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
    }
    // Builds an argc/argv pair like main's: program name first, closing null pointer not counted.
    // The strings are taken by value because argv needs writable characters, and args must not
    // change once their addresses are collected.
    static void load(std::vector<std::string> args) {
        args.insert(args.begin(), "starwake");
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        loadOptions(static_cast<int>(args.size()), argv.data());
    }

    // Must stay declared before dir_, which is initialised from it.
    testing::ScratchFolder scratch_{"options-" + testing::ScratchFolder::runningTestName()};
    const fs::path dir_ = scratch_.path();
    fs::path old_;
};

TEST_F(Options, DefaultsWithoutFileOrArguments) {
    // The default seed comes from the clock, so it is checked against a reading on either side; an
    // exact comparison would fail whenever the second changed during load().
    const auto before = static_cast<uint32_t>(std::time(nullptr));
    load({});
    const auto after = static_cast<uint32_t>(std::time(nullptr));
    EXPECT_EQ(configInfo.playerCount, 1);
    EXPECT_EQ(configInfo.humanShield, 10);
    EXPECT_EQ(configInfo.droneShield, 4);
    EXPECT_EQ(configInfo.laserOverheat, 1);
    EXPECT_EQ(configInfo.gameType, 0);
    EXPECT_EQ(configInfo.gameLimit, 0);
    EXPECT_GE(configInfo.randomSeed, before);
    EXPECT_LE(configInfo.randomSeed, after);
    EXPECT_EQ(networkGame, 0);
    EXPECT_EQ(playerNumber, 1);
    EXPECT_EQ(frameTestCount, -1);
    EXPECT_STREQ(serverHost, "");
}

// Arguments and the state they must leave behind. A playerNumber of -1 goes with a server name
// being the last of the host and -# choices.
struct LineCase {
    std::vector<std::string> args;
    int16_t playerCount, playerNumber, networkGame, gameType, gameLimit;
    const char* host;
};

// Game types 2 to 4 take the next argument as the limit, so "-L4 5" gives limit 5, while type 1
// and a bare -L leave it to be read as a host. The 16-bit case works out as 70000 - 65536 = 4464.
TEST_F(Options, CommandLineLeftToRight) {
    const LineCase cases[] = {
        {{"-L4", "5"}, 1, 1, 0, 4, 5, ""},
        {{"-L1", "5"}, 1, -1, 1, 1, 0, "5"},   // 5 is a server name
        {{"-l3", "12"}, 1, 1, 0, 3, 12, ""},   // letters in either case
        {{"-L4"}, 1, 1, 0, 4, 0, ""},          // no y to read: limit kept
        {{"-L2", "many"}, 1, 1, 0, 2, 0, ""},  // y not a number, still skipped
        {{"-L", "5"}, 1, -1, 1, 0, 0, "5"},    // no n: type stays 0
        {{"-#3", "-R42"}, 3, 1, 1, 0, 0, ""},
        {{"-#3", "-#1"}, 1, 1, 1, 0, 0, ""},
        {{"-#"}, 1, 1, 1, 0, 0, ""},  // still a networked server
        {{"-#", "4"}, 1, -1, 1, 0, 0, "4"},
        {{"host", "-#2"}, 2, 1, 1, 0, 0, "host"},  // the last of the two wins
        {{"-#2", "host"}, 2, -1, 1, 0, 0, "host"},
        {{"-#4x"}, 4, 1, 1, 0, 0, ""},        // the number ends at the x
        {{"-#70000"}, 4464, 1, 1, 0, 0, ""},  // kept in 16 bits
    };
    for (const auto& c : cases) {
        // Without a fresh state, the limit 12 of the "-l3" case could still stand when "-L4" alone
        // expects 0.
        reset();
        load(c.args);
        std::string name;
        for (const auto& a : c.args) name += a + " ";
        EXPECT_EQ(configInfo.playerCount, c.playerCount) << name;
        EXPECT_EQ(playerNumber, c.playerNumber) << name;
        EXPECT_EQ(networkGame, c.networkGame) << name;
        EXPECT_EQ(configInfo.gameType, c.gameType) << name;
        EXPECT_EQ(configInfo.gameLimit, c.gameLimit) << name;
        EXPECT_STREQ(serverHost, c.host) << name;
    }
}

TEST_F(Options, EveryLetterAndBadNumbers) {
    load({"-S0", "-d7", "-O", "-A", "-m", "-x", "-*5", "-t3", "-R-1", "-Q", "-zz", "-", "--long"});
    EXPECT_EQ(configInfo.humanShield, 0);
    EXPECT_EQ(configInfo.droneShield, 7);
    EXPECT_EQ(configInfo.laserOverheat, 0);
    EXPECT_EQ(asteroidShading, 1);
    EXPECT_EQ(midiState, -1);
    EXPECT_EQ(netDebug, 1);
    EXPECT_EQ(frameTestCount, 5);
    EXPECT_EQ(shipType, 3);
    EXPECT_EQ(configInfo.randomSeed, 0xFFFFFFFFu);
    // A bare dash, "--long" and unknown letters are not mistaken for server names, which would
    // have switched the network game on.
    EXPECT_EQ(networkGame, 0);

    reset();
    // A letter with no readable number leaves its setting alone: -Sx keeps the 3 from -S3, -Rz
    // keeps 42, and bare -* and -T keep the defaults.
    load({"-R42", "-S3", "-Sx", "-Rz", "-*", "-T"});
    EXPECT_EQ(configInfo.randomSeed, 42u);
    EXPECT_EQ(configInfo.humanShield, 3);
    EXPECT_EQ(frameTestCount, -1);
    EXPECT_EQ(shipType, 1);
}

// The position of a letter picks the colour slot, and the letter gives the brightest entry of a
// palette ramp: w 63, b 95, g 127, r 159, c 191, y 223.
TEST_F(Options, ColourLettersOnTheCommandLineKeepWhatIsMissing) {
    load({"-cwyc"});
    EXPECT_EQ(shipColours[0], 63);
    EXPECT_EQ(shipColours[1], 223);
    EXPECT_EQ(shipColours[2], 191);
    load({"-cwyc", "-cr"});
    EXPECT_EQ(shipColours[0], 159);
    EXPECT_EQ(shipColours[1], 223);
    EXPECT_EQ(shipColours[2], 191);
    // An unknown letter counts as missing but still holds its place: q and q keep 127 and 95, and
    // r lands in the third slot.
    load({"-cgbw", "-cqqr"});
    EXPECT_EQ(shipColours[0], 127);
    EXPECT_EQ(shipColours[1], 95);
    EXPECT_EQ(shipColours[2], 159);
}

// In a file each -c sets all three slots, so after "-cwyc -cr" only the first is non-zero. In the
// second file -cby alone decides the result: 95, 223, 0.
TEST_F(Options, ColourLettersInAFileClearWhatIsMissing) {
    write("defaults.swk", "-cwyc -cr");
    load({});
    EXPECT_EQ(shipColours[0], 159);
    EXPECT_EQ(shipColours[1], 0);
    EXPECT_EQ(shipColours[2], 0);
    write("defaults.swk", "-cwyc -cgqb -cby");
    load({"-Fnone"});
    EXPECT_EQ(shipColours[0], 95);
    EXPECT_EQ(shipColours[1], 223);
    EXPECT_EQ(shipColours[2], 0);
}

TEST_F(Options, DefaultsFileThenCommandLineThenFilesInPlace) {
    write("defaults.swk", "-S5 -D5\t-O\n-L4\n7\n");
    write("more.swk", "-S2 -D3");
    load({"-S1", "-Fmore.swk", "-D9"});
    EXPECT_EQ(configInfo.humanShield, 2);  // the file beats what came before it
    EXPECT_EQ(configInfo.droneShield, 9);  // and is beaten by what follows
    EXPECT_EQ(configInfo.laserOverheat, 0);
    EXPECT_EQ(configInfo.gameType, 4);  // -L4 at a line end, 7 on the next
    EXPECT_EQ(configInfo.gameLimit, 7);
}

// The ship type stays as the command line set it, and -? in a file does not end the program. That
// -S3 still counts shows reading goes on after both; the closing -F has no name and does nothing.
TEST_F(Options, FilesIgnoreShipTypeAndHelp) {
    write("opts", "-T5 -? -S3 -F");
    load({"-T2", "-Fopts"});
    EXPECT_EQ(shipType, 2);
    EXPECT_EQ(configInfo.humanShield, 3);
}

// In a file the word after -L2 to -L4 is the limit only if it is a number, and "-6" is one despite
// its dash. Any other word is handled as an item of its own, unlike on the command line, where
// "many" is swallowed.
TEST_F(Options, GameLimitInAFile) {
    struct Case {
        const char* text;
        int16_t gameType, gameLimit, networkGame;
        const char* host;
    } cases[] = {
        {"-L4 5", 4, 5, 0, ""},
        {"-L3 -S2", 3, 0, 0, ""},  // not a number: the item is the next word
        {"-L2 somehost", 2, 0, 1, "somehost"},
        {"-L4", 4, 0, 0, ""},  // end of file instead of y
        {"-L1 9", 1, 0, 1, "9"},
        {"-L4 -6", 4, -6, 0, ""},
    };
    for (const auto& c : cases) {
        reset();
        write("defaults.swk", c.text);
        load({});
        EXPECT_EQ(configInfo.gameType, c.gameType) << c.text;
        EXPECT_EQ(configInfo.gameLimit, c.gameLimit) << c.text;
        EXPECT_EQ(networkGame, c.networkGame) << c.text;
        EXPECT_STREQ(serverHost, c.host) << c.text;
    }
    // Checks that the word refused as a limit takes effect as an option.
    reset();
    write("defaults.swk", "-L4 -S2");
    load({});
    EXPECT_EQ(configInfo.humanShield, 2);
}

TEST_F(Options, OverlongWordsAreCut) {
    const std::string longName(50, 'h');
    write("defaults.swk", longName + " -S7");
    load({});
    EXPECT_EQ(std::string(serverHost), longName.substr(0, OPTION_WORD_MAX));
    EXPECT_EQ(configInfo.humanShield, 7);  // the next word is read as usual

    // A name given directly as an argument is cut at the host limit instead of the file word
    // limit, and replaces the one from defaults.swk, which is still present.
    const std::string hugeHost(1000, 'n');
    load({hugeHost});
    EXPECT_EQ(std::string(serverHost), hugeHost.substr(0, SERVER_HOST_MAX));
}

// The files name themselves and each other, so load() returns only if the nesting is stopped. The
// -a and -X stand after a nested -F, so they also show that reading resumes in the outer file.
TEST_F(Options, SelfNamingFilesStop) {
    write("loop.swk", "-Floop.swk -a -Fother.swk");
    write("other.swk", "-Floop.swk -X");
    load({"-Floop.swk"});
    EXPECT_EQ(asteroidShading, 1);
    EXPECT_EQ(netDebug, 1);
}

// Missing and unreadable option files are skipped silently; a directory is
// skipped with a line that says what it is.
TEST_F(Options, UnreadableFilesAreSkipped) {
    fs::create_directory("adir");
    write("noaccess.swk", "-S9");
    fs::permissions("noaccess.swk", fs::perms::none);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Root can read a file whatever its permissions, so for user 0 an added x turns the name into
    // that of a missing file.
    load({"-Fmissing.swk", "-Fadir", "-F",
          "-Fnoaccess.swk" + std::string(getuid() == 0 ? "x" : "")});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "starwake: option file \"adir\" skipped: it is a directory\n");
    EXPECT_EQ(configInfo.humanShield, 10);
}

// Whatever bytes a file holds, the reader neither crashes nor writes past its
// buffers (the sanitizer build watches).
TEST_F(Options, HostileFiles) {
    // The fixed seed yields the same files on every run, so a failure can be repeated.
    std::mt19937 gen(7);
    for (int round = 0; round < 50; ++round) {
        std::string text;
        const int length = static_cast<int>(gen() % 2000);
        for (int i = 0; i < length; ++i) {
            // About two thirds of the characters come from this list, so that dashes, option
            // letters and separators meet often enough to get past the first checks; the rest are
            // arbitrary bytes.
            const char pick[] = {'-', 'L', 'c',  '#',    'F', ' ', '\n',
                                 '4', 'x', '\0', '\xFF', '?', 'T'};
            text += (gen() % 3 == 0) ? static_cast<char>(gen()) : pick[gen() % sizeof pick];
        }
        write("defaults.swk", text);
        // The same bytes are read again through -Fx, and a "-Fx" arising inside them makes the
        // file name itself.
        write("x", text);
        load({"-Fx"});
        EXPECT_LE(std::strlen(serverHost), static_cast<std::size_t>(SERVER_HOST_MAX));
    }
}

int waitedKeys = 0;
// Stands in for the key wait and returns at once, so the usage text does not block the test; the
// count shows how often it paused.
int countKey() {
    ++waitedKeys;
    return 0;
}

TEST_F(Options, HelpPrintsUsageAndExits) {
    consoleHooks.waitKey = countKey;
    ::testing::internal::CaptureStdout();
    printUsage();
    const std::string text = ::testing::internal::GetCapturedStdout();
    // Restored before the checks, so that later code does not run with the counting hook.
    consoleHooks = standardConsole();
    EXPECT_EQ(waitedKeys, 1);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // opening of the text.
    EXPECT_EQ(text.rfind("\n\nStarwake! - version 1.3  (January 1992)\n", 0), 0u);
    EXPECT_NE(text.find("(press any key to continue)\r-M       : Turn auto-detection"),
              std::string::npos);

    // The statement runs in a child process, so the exit, the redirected stdout and the replaced
    // hook do not reach this one. The usage text goes to /dev/null, and -? must end the child with
    // code 0.
    EXPECT_EXIT(
        {
            consoleHooks.waitKey = countKey;
            if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
            load({"-S3", "-?", "-Fnever"});
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace starwake
