// SPDX-License-Identifier: GPL-2.0-or-later
// Stops: Ctrl+C, SIGTERM and SIGHUP at every wait before play end the
// program at once with a line saying so, the terminal as it was and the
// signal's own status; during play they end the game with its statistics.
// SIGQUIT still quits, but puts the terminal back first. A closed output
// pipe is reported, not fatal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>

#include <cstring>

#include "integration/child_game.h"
#include "support/child_waits.h"

namespace starwake::testing {
namespace {

namespace fs = std::filesystem;

const char* nameOf(int sig) {
    switch (sig) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        case SIGQUIT: return "SIGQUIT";
        default: return "?";
    }
}

// The two console waits before play that need no network: the pilot's name
// (a network game asks for it first) and the key in the middle of -?.
struct Wait {
    const char* name;
    std::vector<std::string> args;
    const char* prompt;
};
const Wait NAME_PROMPT = {"name prompt", {"--headless", "-M", "-#2"}, "Enter your name: "};
const Wait KEY_WAIT = {"key wait", {"--headless", "-M", "-?"}, "(press any key to continue)"};

class Stops : public GameTest {};

// Standard input a pipe that stays open and silent, or /dev/zero that never
// stops giving bytes (and never a line end): either way the stop is acted on
// and nothing of the game follows.
TEST_F(Stops, AStopAtAWaitBeforePlayEndsTheProgramWithItsSignal) {
    enum Input { SILENT_PIPE, ENDLESS_ZEROS };
    const struct {
        const Wait& wait;
        Input input;
    } places[] = {
        {NAME_PROMPT, SILENT_PIPE},
        {KEY_WAIT, SILENT_PIPE},
        {NAME_PROMPT, ENDLESS_ZEROS},
    };
    for (const auto& place : places) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(place.wait.name) +
                         (place.input == SILENT_PIPE ? " (pipe) " : " (/dev/zero) ") + nameOf(sig));
            int pipeFds[2] = {-1, -1};
            int in;
            if (place.input == SILENT_PIPE) {
                ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
                in = pipeFds[0];
            } else {
                in = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
            }
            ChildGame game;
            startGame(&game, place.wait.args, dir_, in);
            ::close(in);
            ASSERT_TRUE(game.waitOutput(place.wait.prompt, 20)) << game.out() << game.err();
            ::kill(game.pid, sig);
            const bool ended = game.waitEnd(10);
            if (pipeFds[1] >= 0) ::close(pipeFds[1]);
            EXPECT_TRUE(ended) << "the stop was ignored";
            EXPECT_TRUE(game.killedBy(sig)) << describeStatus(game.status);
            EXPECT_NE(game.err().find(std::string("starwake: stopped (") + nameOf(sig) + ")"),
                      std::string::npos)
                << game.err();
            EXPECT_EQ(game.out().find("Starting server"), std::string::npos);
            EXPECT_EQ(game.out().find("-M       :"), std::string::npos);  // no more usage
        }
    }
}

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string modes(const termios& t) {
    char text[96];
    std::snprintf(text, sizeof text, "iflag %o oflag %o lflag %o", t.c_iflag, t.c_oflag, t.c_lflag);
    return text;
}

// A pseudo-terminal with echo off, as a script might leave one.
bool openTestTerminal(int* master, int* slave) {
    termios initial{};
    initial.c_iflag = ICRNL | IXON;
    initial.c_oflag = OPOST | ONLCR;
    initial.c_cflag = CS8 | CREAD;
    initial.c_lflag = ISIG | ICANON | IEXTEN;  // echo off
    initial.c_cc[VINTR] = 3;
    initial.c_cc[VQUIT] = 28;
    initial.c_cc[VERASE] = 127;
    initial.c_cc[VEOF] = 4;
    initial.c_cc[VMIN] = 1;
    cfsetispeed(&initial, B38400);
    cfsetospeed(&initial, B38400);
    if (::openpty(master, slave, nullptr, &initial, nullptr) != 0) return false;
    ::fcntl(*master, F_SETFD, FD_CLOEXEC);
    return true;
}

// Waits up to ten seconds until the terminal's modes are (or are not) the
// given ones.
bool waitForModes(int terminal, const termios& modes, bool same) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    termios now{};
    do {
        ::tcgetattr(terminal, &now);
        if (sameModes(now, modes) == same) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (Clock::now() < deadline);
    return false;
}

// Ctrl+Z at the key wait: while the program is stopped the terminal is as it
// was found, once continued the wait is raw again and takes its key.
TEST_F(Stops, CtrlZAtTheKeyWaitGivesTheTerminalBackUntilContinued) {
    int master = -1, slave = -1;
    ASSERT_TRUE(openTestTerminal(&master, &slave));
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    ChildGame game;
    // A process group of its own in this session, as a shell starts a job:
    // the stop signals of the terminal then stop it.
    startGame(&game, KEY_WAIT.args, dir_, slave, -1, [] { ::setpgid(0, 0); });
    ASSERT_TRUE(game.waitOutput(KEY_WAIT.prompt, 20)) << game.out() << game.err();
    ASSERT_TRUE(waitForModes(slave, before, false)) << "the wait did not change the terminal";
    termios raw{};
    ::tcgetattr(slave, &raw);

    ::kill(game.pid, SIGTSTP);
    int status = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    pid_t seen = 0;
    while ((seen = ::waitpid(game.pid, &status, WUNTRACED | WNOHANG)) == 0 &&
           Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(seen, game.pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << describeStatus(status);
    termios stopped{};
    ::tcgetattr(slave, &stopped);
    EXPECT_TRUE(sameModes(stopped, before)) << "stopped: " << modes(stopped);

    ::kill(game.pid, SIGCONT);
    EXPECT_TRUE(waitForModes(slave, raw, true)) << "not raw again after SIGCONT";
    ASSERT_EQ(::write(master, "k", 1), 1);
    EXPECT_TRUE(game.waitEnd(20)) << game.err();
    EXPECT_TRUE(game.exitedWith(0)) << describeStatus(game.status) << game.err();
    termios after{};
    ::tcgetattr(slave, &after);
    EXPECT_TRUE(sameModes(after, before)) << "after: " << modes(after);
    ::close(slave);
    ::close(master);
}

// At a terminal the key wait switches to raw input and the name prompt to
// line input with echo (the terminal here starts with echo off, as a script
// might leave it). Whatever signal ends the program there, the terminal is
// left exactly as it was found.
TEST_F(Stops, EverySignalAtATerminalWaitLeavesTheTerminalAsItWas) {
    for (const Wait* wait : {&NAME_PROMPT, &KEY_WAIT}) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            SCOPED_TRACE(std::string(wait->name) + " " + nameOf(sig));
            int master = -1, slave = -1;
            ASSERT_TRUE(openTestTerminal(&master, &slave));
            termios before{};
            ASSERT_EQ(::tcgetattr(slave, &before), 0);

            ChildGame game;
            // A session of its own, without a controlling terminal: the
            // signals come from the test alone.
            startGame(&game, wait->args, dir_, slave, -1, [] { ::setsid(); });
            ASSERT_TRUE(game.waitOutput(wait->prompt, 20)) << game.out() << game.err();
            // The wait has changed the terminal's mode.
            ASSERT_TRUE(waitForModes(slave, before, false))
                << "the wait did not change the terminal";

            ::kill(game.pid, sig);
            EXPECT_TRUE(game.waitEnd(10)) << "the stop was ignored";
            EXPECT_TRUE(game.killedBy(sig)) << describeStatus(game.status);
            termios after{};
            ASSERT_EQ(::tcgetattr(slave, &after), 0);
            EXPECT_TRUE(sameModes(after, before))
                << "before: " << modes(before) << ", after: " << modes(after);
            ::close(slave);
            ::close(master);
        }
    }
}

// During play a closed terminal (SIGHUP) ends the game as SIGTERM does:
// statistics and status 0. Started under nohup, the game ignores it.
TEST_F(Stops, SighupDuringPlayEndsTheGameWithItsStatistics) {
    for (const bool nohup : {false, true}) {
        SCOPED_TRACE(nohup ? "under nohup" : "plain");
        fs::remove(dir_ / "two.png");
        ChildGame game;
        // 20 ticks a frame: more than a second of play has passed by frame
        // 2, so the statistics are printed.
        startGame(&game,
                  {"--headless", "--ticks-per-frame=20", "--fps=20", "--screenshot=2:two.png",
                   "-M"},
                  dir_, -1, -1, [nohup] {
                      if (nohup) ::signal(SIGHUP, SIG_IGN);
                  });
        waitForFile(dir_ / "two.png", std::chrono::seconds(30));
        ASSERT_TRUE(fs::exists(dir_ / "two.png")) << game.err();
        ::kill(game.pid, SIGHUP);
        if (nohup) {
            EXPECT_FALSE(game.waitOutput("Local Information:", 0.5)) << "SIGHUP was not ignored";
            ::kill(game.pid, SIGTERM);
        }
        ASSERT_TRUE(game.waitEnd(10));
        EXPECT_TRUE(game.exitedWith(0)) << describeStatus(game.status) << game.err();
        EXPECT_NE(game.out().find("Local Information:"), std::string::npos) << game.out();
    }
}

// starwake ... | head -1: the reader goes away after one line. The game goes
// on to its normal end and says on standard error that its output was lost.
TEST_F(Stops, AClosedOutputPipeIsReportedAndTheGameEndsNormally) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ChildGame game;
    // 30 frames at 20 a second: the statistics come well after the reader
    // has gone.
    startGame(&game, {"--headless", "--ticks-per-frame=20", "--fps=20", "-M", "-*30"}, dir_, -1,
              fds[1]);
    ::close(fds[1]);
    std::string line;
    char c;
    pollfd readable{fds[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && ::poll(&readable, 1, 20000) > 0 &&
           ::read(fds[0], &c, 1) == 1) {
        line += c;
    }
    ::close(fds[0]);
    EXPECT_EQ(line, "frame testing - running for 30 frames.\r\n");
    ASSERT_TRUE(game.waitEnd(30));
    EXPECT_TRUE(game.exitedWith(0)) << describeStatus(game.status) << game.err();
    EXPECT_NE(game.err().find("starwake: could not write to standard output: Broken pipe"),
              std::string::npos)
        << game.err();
}

}  // namespace
}  // namespace starwake::testing
