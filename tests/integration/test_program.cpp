// SPDX-License-Identifier: GPL-2.0-or-later
// The whole program from the outside: usage text, frame tests, timed games,
// Esc, the settings files, and the start-up errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>

#include "integration/run_game.h"

namespace starwake {
namespace {

using testing::GameRun;
using testing::runGame;
using testing::writeFile;

class Program : public testing::GameTest {
protected:
    GameRun run(const std::vector<std::string>& args, const std::string& input = "") {
        return runGame(args, dir_, input);
    }
};

const char* const USAGE =
    "\n\n"
    "Starwake! - version 1.3  (January 1992)\n"
    "---------------------------------------\n"
    "Command line options: (Server only)\n\n"
    "-#n      : n = number of players - mandatory for net games\n"
    "-*n      : Frame testing - run for n frames\n"
    "-a       : Turn on 3D effect for asteroids\n"
    "-cxxx    : Set my ship colors to xxx, where the first x is the\n"
    "           main ship color, and the other two are auxiliary colors.\n"
    "           x = r (Red)\n"
    "               g (Green)\n"
    "               b (Blue)\n"
    "               c (Cyan)\n"
    "               y (Yellow)\n"
    "               w (White)\n"
    "-Dn      : Shield strength of drone ships (default 4 hits)\n"
    "-F<file> : read in option file\n"
    "-Ln [y]  : n=Game Type \n"
    "            0= Any player can abort (ESC key aborts) (default)\n"
    "            1= Only server can abort (ESC)\n"
    "            2= Play until one player has y number of kills\n"
    "            3= Play until y total kills\n"
    "            4= Timed game for y minutes\n"
    "(press any key to continue)"
    "\r-M       : Turn auto-detection of midi card off (available to clients)\n"
    "-O       : Turn laser-overheating off\n"
    "-Rn      : The random seed to use (optional)\n"
    "-Tn      : Type of ship (1-7)\n"
    "-X       : Turn network debugging info on\n"
    "-?       : This help screen\n";

// After a key the second page starts over the prompt; at the end of the
// input, where no key comes, on a line of its own.
TEST_F(Program, UsageTextAfterOneKey) {
    const std::string usage = USAGE;
    const std::size_t prompt = usage.find("(press any key to continue)\r") + 27;
    const std::string atEnd = usage.substr(0, prompt) + "\n" + usage.substr(prompt);
    for (const auto& [input, expected] :
         {std::pair<std::string, std::string>{"q", usage}, {"", atEnd}}) {
        const GameRun r = run({"--headless", "-*5", "-?", "-#3"}, input);
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, "");
    }
}

// --help lists the game's options too, every line of them as -? prints
// them, and waits for no key.
TEST_F(Program, HelpListsTheGameOptionsOfTheUsageText) {
    const GameRun help = run({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.out.find("press any key"), std::string::npos);
    std::string usage = USAGE;
    usage.replace(usage.find("(press any key to continue)\r"), 28, "");
    std::istringstream lines(usage.substr(usage.find("-#n")));
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        EXPECT_NE(help.out.find("\n  " + line + "\n"), std::string::npos) << line;
    }
    EXPECT_EQ(count, 25);
}

// The statistics of a game of `frames` frames and `seconds` of play, up to
// the line with the seed.
std::string statistics(const std::string& frames, const std::string& seconds,
                       const std::string& rate, const std::string& seed) {
    return "\n\n\nLocal Information:\n" + frames + " frames in " + seconds + " seconds = " + rate +
           " frames/second.\nSeed: " + seed + ".  Final velocity: ";
}

TEST_F(Program, FrameTestOfFiveFramesPrintsNoStatistics) {
    const GameRun r =
        run({"--headless", "-*5", "--screenshot=5:five.png", "--screenshot=6:six.png"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, "frame testing - running for 5 frames.\r\n");
    EXPECT_TRUE(std::filesystem::exists(dir_ / "five.png"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "six.png"));
}

TEST_F(Program, FrameTestWithStatistics) {
    // 910 frames of 2 ticks: 1820 ticks are 100 seconds.
    const GameRun r = run({"--headless", "--ticks-per-frame=2", "-*910"});
    EXPECT_EQ(r.exitStatus, 0);
    const std::string head = "frame testing - running for 910 frames.\r\n" +
                             statistics("910", "100.000", "9.100000", "0");
    EXPECT_EQ(r.out.substr(0, head.size()), head);
    EXPECT_NE(r.out.find(" objects.\n\nLaser hits - on ships:  0   on planets:  0\n"),
              std::string::npos);
    EXPECT_EQ(r.out.find("Shots fired"), std::string::npos);  // no shot, no line
    EXPECT_EQ(r.out.substr(r.out.size() - 1), "\n");
}

TEST_F(Program, OneSecondOrLessOfPlayPrintsNothing) {
    // 18 ticks are under a second; 19 are just over.
    EXPECT_EQ(run({"--headless", "--ticks-per-frame=6", "-*3"}).out,
              "frame testing - running for 3 frames.\r\n");
    const GameRun r = run({"--headless", "--ticks-per-frame=19", "-*1"});
    EXPECT_NE(r.out.find(statistics("1", "1.044", "0.957895", "0")), std::string::npos);
}

TEST_F(Program, TimedGamesEndOnTheirMinute) {
    struct Case {
        std::vector<std::string> args;
        std::string stats;
    } cases[] = {
        // One minute is 1092 ticks: the 110th frame of 10 ticks passes it.
        {{"--ticks-per-frame=10", "-L4", "1"}, statistics("110", "60.440", "1.820000", "0")},
        {{"--ticks-per-frame=1", "-L4", "2"}, statistics("2184", "120.000", "18.200000", "0")},
        // The limit from an option file, the seed through the one-player lobby.
        {{"--ticks-per-frame=91", "-Ftimed", "-#1", "-R42"},
         statistics("12", "60.000", "0.200000", "42")},
    };
    writeFile(dir_ / "timed", "-L4\n1\n");
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--headless", "--fps=0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const GameRun r = run(args, "Ace\n");
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_NE(r.out.find(c.stats), std::string::npos) << r.out;
    }
}

TEST_F(Program, TimedGameWithoutMinutesEndsAtOnce) {
    const GameRun r = run({"--headless", "-L4", "0", "--screenshot=1:one.png"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "one.png"));
}

TEST_F(Program, OnePlayerLobbyAsksTheNameAndUsesTheSeed) {
    const GameRun r = run({"--headless", "--ticks-per-frame=10", "-*2", "-R42", "-#1"},
                          "Ace of Spades and more\n");
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out.substr(0, 200).find("Starwake v1.3 \n"
                                        "Enter your name: "
                                        "Starting server...\n"
                                        "---------------------- \n\n"
                                        "Press any key to start \n"
                                        "frame testing - running for 2 frames.\r\n"),
              0u);
    EXPECT_NE(r.out.find("Seed: 42."), std::string::npos);

    // Without a lobby the universe comes from seed 0, whatever -R says.
    const GameRun solo = run({"--headless", "--ticks-per-frame=10", "-*2", "-R42"});
    EXPECT_NE(solo.out.find("Seed: 0."), std::string::npos);
}

// The pilot's name kept in the settings (the menu keeps it there) answers
// the name prompt, shown after it as if typed; the command line's wins.
TEST_F(Program, ThePilotsNameFromTheSettingsAnswersTheNamePrompt) {
    std::filesystem::create_directories(dir_ / ".config" / "starwake");
    writeFile(dir_ / ".config" / "starwake" / "settings.conf", "name = Ace\n");
    const struct {
        std::vector<std::string> extra;
        const char* answered;
    } cases[] = {{{}, "Enter your name: Ace\nStarting server...\n"},
                 {{"--name=Bo Dee"}, "Enter your name: Bo Dee\nStarting server...\n"}};
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--headless", "--ticks-per-frame=10", "-*2", "-#1"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const GameRun r = run(args, "k");
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(r.out.find(std::string("Starwake v1.3 \n") + c.answered), 0u) << r.out;
    }
}

TEST_F(Program, EscEndsTheGame) {
    writeFile(dir_ / "esc.keys", "3 1\n");
    const std::vector<std::string> types[] = {{"-L0"}, {"-L1"}, {"-L3", "9"}, {"-L4", "9"}};
    for (const auto& type : types) {
        std::vector<std::string> args = {"--headless", "--keys=esc.keys", "--ticks-per-frame=20"};
        args.insert(args.end(), type.begin(), type.end());
        const GameRun r = run(args);
        EXPECT_EQ(r.exitStatus, 0);
        // Esc is read late in the third frame: two frames were completed.
        EXPECT_EQ(r.out.find(statistics("2", "2.198", "0.910000", "0")), 0u) << type[0];
    }
}

TEST_F(Program, DefaultsFileIsReadFromTheCurrentDirectory) {
    writeFile(dir_ / "defaults.swk", "-*3\n-Fmore\n");
    writeFile(dir_ / "more", "-*4");
    const GameRun r = run({"--headless"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, "frame testing - running for 4 frames.\r\n");
}

TEST_F(Program, BadPlayerCountsStopBeforeAnythingStarts) {
    for (const char* count : {"-#0", "-#10", "-#-3", "-#70000"}) {
        const GameRun r = run({"--headless", count, "-*1"});
        EXPECT_NE(r.exitStatus, 0) << count;
        EXPECT_EQ(r.out, "") << count;
        EXPECT_NE(r.err.find("Error: the number of players must be 1 to 9"), std::string::npos)
            << count;
    }
}

}  // namespace
}  // namespace starwake
