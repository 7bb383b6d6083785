// SPDX-License-Identifier: GPL-2.0-or-later
// Demos from the executable: a recorded single-player game replays to the
// same pictures and statistics without keyboard, clock or console; a time
// demo prints its frame rate; a damaged or foreign demo is refused with the
// line that is wrong, and a demo that no longer fits the game stops the
// replay with the line where it parted.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "integration/run_game.h"
#include "support/child_waits.h"

namespace starwake::testing {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
}

// Flying about: the nose down and left, a few shots, a look back, the
// cruise speed up, the credits on and off, fewer stars, then Esc.
constexpr const char* FLIGHT_KEYS =
    "3 0x48 0x4B\n"        // keypad 8 and 4 down
    "10 0x39\n"            // Space down: fire
    "25 0xB9 0xC8\n"       // Space and keypad 8 up
    "30 0x1F\n"            // S down: look back
    "34 0x9F 0xCB 0x4E\n"  // S and keypad 4 up, keypad + down
    "40 0xCE 0x2E 0xAE\n"  // keypad + up, C: the credits
    "50 0x1A 0x9A\n"       // [: fewer stars (also stops the credits)
    "70 0x01 0x81\n";      // Esc

class Demos : public GameTest {
protected:
    // Records the flight with the real clock (so the ticks of each frame are
    // whatever the clock gave), the seed from the calendar clock (-#1 takes
    // it, a game alone without -R), and the pilot's name from the console.
    GameRun record(const std::string& demo, const std::string& shotPrefix) {
        writeFile(dir_ / "flight.keys", FLIGHT_KEYS);
        return runGame({"--headless", "--fps=60", "--keys=flight.keys", "--record=" + demo,
                        "--screenshot=20:" + shotPrefix + "20.png",
                        "--screenshot=45:" + shotPrefix + "45.png",
                        "--screenshot=69:" + shotPrefix + "69.png", "-#1", "-M"},
                       dir_, "Ace Pilot\n\n");
    }
};

TEST_F(Demos, ASinglePlayerGameReplaysToTheSamePicturesAndStatistics) {
    const GameRun recorded = record("flight.dem", "rec");
    ASSERT_EQ(recorded.exitStatus, 0) << recorded.err;
    ASSERT_TRUE(contains(recorded.out, "Local Information:\n69 frames in")) << recorded.out;

    const std::string demo = readFile(dir_ / "flight.dem");
    EXPECT_EQ(demo.rfind("starwake-demo 2\n", 0), 0u);
    EXPECT_TRUE(contains(demo, "\nframe 1\ncheck "));
    EXPECT_TRUE(contains(demo, "\nline \"Ace Pilot\"\n"));
    EXPECT_TRUE(contains(demo, "\nframe 69\n"));
    EXPECT_TRUE(contains(demo, "\nend\n"));

    // No keys, no console input: everything comes from the demo.
    const GameRun replayed =
        runGame({"--headless", "--play=flight.dem", "--screenshot=20:play20.png",
                 "--screenshot=45:play45.png", "--screenshot=69:play69.png"},
                dir_);
    ASSERT_EQ(replayed.exitStatus, 0) << replayed.err;
    EXPECT_EQ(replayed.out, recorded.out);  // prompts, seed, statistics
    EXPECT_EQ(replayed.err, "");
    for (const char* frame : {"20", "45", "69"}) {
        SCOPED_TRACE(frame);
        const std::string shot = readFile(dir_ / (std::string("rec") + frame + ".png"));
        ASSERT_FALSE(shot.empty());
        EXPECT_TRUE(shot == readFile(dir_ / (std::string("play") + frame + ".png")));
    }
    // The pictures did change along the way.
    EXPECT_FALSE(readFile(dir_ / "rec20.png") == readFile(dir_ / "rec45.png"));
}

TEST_F(Demos, ATimeDemoRunsUnlockedAndPrintsItsFrameRate) {
    ASSERT_EQ(record("flight.dem", "rec").exitStatus, 0);
    const GameRun played = runGame({"--headless", "--play=flight.dem"}, dir_);
    const GameRun timed = runGame({"--headless", "--play=flight.dem", "--fps=0"}, dir_);
    ASSERT_EQ(timed.exitStatus, 0) << timed.err;
    EXPECT_FALSE(contains(played.out, "Time demo"));
    ASSERT_TRUE(contains(timed.out, "Time demo: 69 frames in ")) << timed.out;
    // Apart from the frame rate the output is the replay's.
    EXPECT_EQ(timed.out.substr(0, timed.out.find("Time demo")), played.out);
}

TEST_F(Demos, AGameEndedByTheHostReplaysToTheSameEnd) {
    // SIGTERM ends the recorded game wherever it is; the replay ends there
    // too, with the same statistics.
    const pid_t pid = spawnProgram(STARWAKE_EXE,
                                   {"--headless", "--fps=20", "--record=quit.dem",
                                    "--screenshot=20:twenty.png", "-M"},
                                   dir_, -1, -1, "out.txt", ".stderr");
    ASSERT_GT(pid, 0);
    waitForFile(dir_ / "twenty.png", std::chrono::seconds(30));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string recorded = readFile(dir_ / "out.txt");
    ASSERT_TRUE(contains(recorded, "Local Information:")) << recorded;
    EXPECT_TRUE(contains(readFile(dir_ / "quit.dem"), "\nquit\n"));

    const GameRun replayed = runGame({"--headless", "--play=quit.dem"}, dir_);
    ASSERT_EQ(replayed.exitStatus, 0) << replayed.err;
    EXPECT_EQ(replayed.out, recorded);
}

TEST_F(Demos, DamagedOrForeignDemosAreRefusedNamingTheLine) {
    writeFile(dir_ / "short.keys", "5 0x39\n6 0xB9\n");
    ASSERT_EQ(runGame({"--headless", "--ticks-per-frame=2", "--keys=short.keys",
                       "--record=good.dem", "-*8", "-M"},
                      dir_)
                  .exitStatus,
              0);
    const std::vector<std::string> good = linesOf(readFile(dir_ / "good.dem"));
    // The line numbers of a few entries of the good demo.
    auto lineOf = [&](const std::string& entry) {
        for (std::size_t i = 0; i < good.size(); ++i) {
            if (good[i] == entry) return static_cast<int>(i);
        }
        ADD_FAILURE() << "no " << entry;
        return 0;
    };
    auto with = [&](int index, const std::string& replacement) {
        std::vector<std::string> lines = good;
        lines[static_cast<std::size_t>(index)] = replacement;
        return joined(lines);
    };
    auto without = [&](int index) {
        std::vector<std::string> lines = good;
        lines.erase(lines.begin() + index);
        return joined(lines);
    };
    const int frame5 = lineOf("frame 5");
    const int keys = lineOf("keys 0x39");
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "line 1: the file is empty: not a Starwake demo"},
        {"5 0x39\n",
         "line 1: not a Starwake demo (the first line of a demo is \"starwake-demo 2\")"},
        {with(0, "starwake-demo 3"),
         "line 1: a demo of version 3; this Starwake plays versions 1 to 2"},
        {with(lineOf("frame 5") + 1, "check 12345"), "a check is 16 hex digits"},
        {with(frame5, "frame 6"),
         "line " + std::to_string(frame5 + 1) + ": frame 6 follows frame 4"},
        {with(keys, "keys 0x139"),
         "line " + std::to_string(keys + 1) + ": \"0x139\" is not a key byte (0 to 255)"},
        {with(keys, "kees 0x39"),
         "line " + std::to_string(keys + 1) + ": \"kees\" is not an entry of a demo"},
        {with(lineOf("setting humanShield 10"), "setting humanShield 99999"),
         "line " + std::to_string(lineOf("setting humanShield 10") + 1) +
             ": \"99999\" is not a 16-bit setting"},
        {without(lineOf("setting droneShield 4")), "the setting droneShield is missing"},
        {with(lineOf("setting serverHost \"\""), "setting serverHost \"unclosed"),
         "serverHost is a quoted text"},
        {good.front() + "\n" + std::string(100, '\x01'),
         "line 2: the demo was cut short within its settings"},
        {good.front() + "\nsetting \x1b]0;pwn\x07 1\n",
         "line 2: \"\\x1B]0;pwn\\x07\" is not a setting of the game"},
        {with(lineOf("lead auto 33333"), "lead 31 33333"),
         "line " + std::to_string(lineOf("lead auto 33333") + 1) +
             ": \"31\" is not a lead in frames, or auto (0 to 30)"},
        {with(lineOf("lead auto 33333"), "lead -1 0"),
         "\"-1\" is not a lead in frames, or auto (0 to 30)"},
        {with(lineOf("lead auto 33333"), "lead 2 0"),
         "\"0\" is not a frame length in microseconds (1 to 1000000)"},
        {with(lineOf("lead auto 33333"), "lead auto"),
         "the lead is auto or a number of frames, then the frame length"},
        {with(lineOf("lead auto 33333"), "lead auto 33333\nlead 4 20000"),
         "the lead is given twice"},
        {with(keys, "lead 4 20000"), "the lead comes before the first frame"},
        {joined(good) + "frame 9\n",
         "line " + std::to_string(good.size() + 1) + ": nothing may follow the end line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        writeFile(dir_ / "bad.dem", c.text);
        const GameRun run = runGame({"--headless", "--play=bad.dem"}, dir_);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.out, "");  // the game never started
        EXPECT_TRUE(contains(run.err, "starwake: demo \"bad.dem\" refused, line ")) << run.err;
        EXPECT_TRUE(contains(run.err, c.message)) << run.err;
        EXPECT_FALSE(contains(run.err, "\x1b")) << run.err;
    }
    const GameRun missing = runGame({"--headless", "--play=none.dem"}, dir_);
    EXPECT_EQ(missing.exitStatus, 2);
    EXPECT_TRUE(contains(missing.err, "cannot read the demo \"none.dem\"")) << missing.err;
}

TEST_F(Demos, ADemoThatNoLongerFitsStopsTheReplayWhereItParts) {
    ASSERT_EQ(runGame({"--headless", "--ticks-per-frame=2", "--record=good.dem", "-*8", "-M"}, dir_)
                  .exitStatus,
              0);
    std::vector<std::string> lines = linesOf(readFile(dir_ / "good.dem"));
    // Take away the page shown in frame 3: the ticks after it now follow
    // the start of frame 3 (and its check), and where frame 3 shows its
    // page the replay finds the start of frame 4.
    std::size_t at = 0;
    while (lines[at] != "frame 3") ++at;
    ASSERT_EQ(lines[at + 1].rfind("check ", 0), 0u);
    ASSERT_EQ(lines[at + 2], "show");
    lines.erase(lines.begin() + static_cast<long>(at) + 2);
    writeFile(dir_ / "bad.dem", joined(lines));
    const GameRun run = runGame({"--headless", "--play=bad.dem"}, dir_);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(contains(run.err, "starwake: demo \"bad.dem\", line " + std::to_string(at + 4) +
                                      ": the replay went out of step: the game showed a page "
                                      "where the demo has the start of a frame"))
        << run.err;
}

// A recording ended by SIGKILL (a crash, a killed terminal) holds every
// frame up to about a second before: its replay runs to there, prints the
// statistics, says where the demo was cut and ends with status 0. A file
// cut in the middle of a line (or one that only lost its end line) replays
// the same way.
TEST_F(Demos, ARecordingCutShortReplaysToWhereItWasCut) {
    const pid_t pid = spawnProgram(STARWAKE_EXE,
                                   {"--headless", "--fps=20", "--record=killed.dem",
                                    "--screenshot=40:forty.png", "-M"},
                                   dir_, -1, -1, ".out", ".stderr");
    ASSERT_GT(pid, 0);
    waitForFile(dir_ / "forty.png", std::chrono::seconds(30));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(fs::exists(dir_ / "forty.png"));
    const std::string killed = readFile(dir_ / "killed.dem");
    ASSERT_TRUE(contains(killed, "\nframe 40\n")) << killed.size();
    EXPECT_FALSE(contains(killed, "\nend\n"));

    // A whole game, then cut: in the middle of a line, and before its end.
    ASSERT_EQ(runGame({"--headless", "--ticks-per-frame=20", "--record=whole.dem", "-*30", "-M"},
                      dir_)
                  .exitStatus,
              0);
    const std::string whole = readFile(dir_ / "whole.dem");
    const std::size_t frame20 = whole.find("\nframe 20\n");
    ASSERT_NE(frame20, std::string::npos);
    const std::size_t check20 = whole.find("\ncheck ", frame20 + 1);
    writeFile(dir_ / "midline.dem", whole.substr(0, check20 + 10));  // "\ncheck 012"
    writeFile(dir_ / "noend.dem", whole.substr(0, whole.rfind("end\n")));

    const struct {
        const char* demo;
        std::string frames;
    } cases[] = {
        {"killed.dem", ""},
        {"midline.dem", "19 frames"},  // frame 20 was cut before its check
        {"noend.dem", "30 frames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.demo);
        const GameRun replayed = runGame({"--headless", std::string("--play=") + c.demo}, dir_);
        EXPECT_EQ(replayed.exitStatus, 0) << replayed.err;
        EXPECT_TRUE(contains(replayed.err, std::string("starwake: demo \"") + c.demo +
                                               "\" was cut short at line "))
            << replayed.err;
        EXPECT_TRUE(contains(replayed.err, "the replay ran to that point, " + c.frames))
            << replayed.err;
        EXPECT_FALSE(contains(replayed.err, "is not an entry")) << replayed.err;
        EXPECT_TRUE(contains(replayed.out, "Local Information:")) << replayed.out;
    }
}

// A recording killed before its first second (before the demo took its
// place) leaves its hidden file behind; the next recording into that
// folder takes it away, and leaves the files of a recording still going.
TEST_F(Demos, ARecordingKilledEarlyLeavesNoHiddenFileAfterTheNextStart) {
    const auto hidden = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(".starwake-", 0) == 0) names.push_back(name);
        }
        return names;
    };
    // Killed at the name prompt, before play: its demo never took its place.
    int firstPrompt[2];
    ASSERT_EQ(::pipe(firstPrompt), 0);
    const pid_t killed =
        spawnProgram(STARWAKE_EXE, {"--headless", "--record=early.dem", "-#1", "-M"}, dir_,
                     firstPrompt[0], -1, ".killed.out", ".killed.err");
    ::close(firstPrompt[0]);
    ASSERT_GT(killed, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!contains(readFile(dir_ / ".killed.out"), "name") &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(killed, SIGKILL);
    ::close(firstPrompt[1]);
    int status = 0;
    ::waitpid(killed, &status, 0);
    ASSERT_EQ(hidden().size(), 1u) << "no hidden file while recording";
    EXPECT_FALSE(fs::exists(dir_ / "early.dem"));

    // A recording that goes on while the next one starts keeps its file:
    // this one waits at the name prompt, its demo not yet in place.
    int prompt[2];
    ASSERT_EQ(::pipe(prompt), 0);
    const pid_t going =
        spawnProgram(STARWAKE_EXE, {"--headless", "--record=going.dem", "-#1", "-M"}, dir_,
                     prompt[0], -1, ".going.out", ".going.err");
    ::close(prompt[0]);
    ASSERT_GT(going, 0);
    while (!contains(readFile(dir_ / ".going.out"), "name") &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::vector<std::string> goingFile = hidden();
    EXPECT_EQ(goingFile.size(), 1u) << "the killed recording's file is still there";
    ASSERT_EQ(runGame({"--headless", "--ticks-per-frame=2", "--record=next.dem", "-*3", "-M"}, dir_)
                  .exitStatus,
              0);
    EXPECT_TRUE(fs::exists(dir_ / "next.dem"));
    EXPECT_EQ(hidden(), goingFile) << "the waiting recording's file is gone";
    ::close(prompt[1]);
    ::kill(going, SIGKILL);
    ::waitpid(going, &status, 0);
}

// A demo whose seed, keys or settings were edited replays another game: the
// checks of the game's state it carries stop the replay at the frame where
// it parts, with status 1. A demo of the first version (no checks) still
// plays.
TEST_F(Demos, AnEditedDemoStopsAtTheFrameWhereItParts) {
    writeFile(dir_ / "short.keys", "5 0x39\n6 0xB9\n");
    ASSERT_EQ(runGame({"--headless", "--ticks-per-frame=2", "--keys=short.keys",
                       "--record=good.dem", "-*12", "-M"},
                      dir_)
                  .exitStatus,
              0);
    const GameRun original = runGame({"--headless", "--play=good.dem"}, dir_);
    ASSERT_EQ(original.exitStatus, 0) << original.err;
    const std::vector<std::string> good = linesOf(readFile(dir_ / "good.dem"));
    auto edited = [&](const std::string& from, const std::string& to) {
        std::vector<std::string> lines = good;
        for (auto& l : lines) {
            if (l.rfind(from, 0) == 0) {
                l = to;
                return joined(lines);
            }
        }
        ADD_FAILURE() << "no " << from;
        return std::string();
    };
    const struct {
        const char* what;
        std::string text;
        std::string message;
    } cases[] = {
        {"seed", edited("seed ", "seed 12345"), "parted from the recording at frame 1:"},
        {"setting", edited("setting humanShield ", "setting humanShield 9"),
         "parted from the recording at frame 1:"},
        {"key", edited("keys 0x39", "keys 0x48"), "parted from the recording at frame 6:"},
        // A key let go that nothing yet reads, and a tick more, which only
        // the statistics' time would show: the check covers both.
        {"key up", edited("keys 0xb9", "keys 0xb8"), "parted from the recording at frame 7:"},
        {"ticks", edited("ticks 2", "ticks 9"), "parted from the recording at frame 2:"},
        {"statistics", edited("check ", "check 0000000000000000"),
         "parted from the recording at frame 1:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir_ / "edited.dem", c.text);
        const GameRun run = runGame({"--headless", "--play=edited.dem"}, dir_);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_TRUE(contains(run.err, "starwake: demo \"edited.dem\", line ")) << run.err;
        EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    }
    // The last check is the state at the end, statistics and all.
    std::vector<std::string> lines = good;
    ASSERT_EQ(lines.back(), "end");
    ASSERT_EQ(lines[lines.size() - 2].rfind("check ", 0), 0u);
    lines[lines.size() - 2] = "check 0123456789abcdef";
    writeFile(dir_ / "edited.dem", joined(lines));
    const GameRun end = runGame({"--headless", "--play=edited.dem"}, dir_);
    EXPECT_EQ(end.exitStatus, 1);
    EXPECT_TRUE(
        contains(end.err, "parted from the recording by the end of the game (after frame 12)"))
        << end.err;

    // The first version: no checks.
    std::vector<std::string> old;
    for (const auto& l : good) {
        if (l.rfind("check ", 0) != 0) old.push_back(l);
    }
    old[0] = "starwake-demo 1";
    writeFile(dir_ / "old.dem", joined(old));
    const GameRun replayed = runGame({"--headless", "--play=old.dem"}, dir_);
    EXPECT_EQ(replayed.exitStatus, 0) << replayed.err;
    // (A frame test replays unlocked, as a time demo: its rate differs.)
    const auto played = [](const std::string& out) { return out.substr(0, out.find("Time demo")); };
    EXPECT_EQ(played(replayed.out), played(original.out));
    EXPECT_EQ(replayed.err, "");
    // A check in a demo of the first version is foreign to it.
    old.insert(old.begin() +
                   static_cast<long>(std::find(old.begin(), old.end(), "frame 1") - old.begin()) +
                   1,
               "check 0123456789abcdef");
    writeFile(dir_ / "old.dem", joined(old));
    EXPECT_TRUE(contains(runGame({"--headless", "--play=old.dem"}, dir_).err,
                         "\"check\" is not an entry of a demo"));
}

TEST_F(Demos, AReplayTakesNothingElseFromTheCommandLine) {
    ASSERT_EQ(runGame({"--headless", "--record=a.dem", "-*2", "-M"}, dir_).exitStatus, 0);
    writeFile(dir_ / "a.keys", "1 0x01\n");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-S3"}, "the game's own options cannot go with --play"},
        {{"--keys=a.keys"}, "--keys cannot go with --play"},
        {{"--ticks-per-frame=3"}, "--ticks-per-frame cannot go with --play"},
        {{"--record=b.dem"}, "--play and --record cannot go together"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"--headless", "--play=a.dem"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const GameRun run = runGame(args, dir_);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_TRUE(contains(run.err, "starwake: " + c.message)) << run.err;
    }
}

}  // namespace
}  // namespace starwake::testing
