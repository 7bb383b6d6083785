// SPDX-License-Identifier: GPL-2.0-or-later
// Runs the real executable in a scratch directory and collects what it
// printed and its exit status. Shared by the integration tests.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace starwake::testing {

struct GameRun {
    int exitStatus = -1;  // exit code, or 128 + signal number
    std::string out;
    std::string err;
};

inline std::string readFile(const std::filesystem::path& path) { return readWholeFile(path); }

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Starts program exe (a path, or a name looked up in PATH) with args in
// the background, in dir. Standard input is
// the descriptor stdinFd (-1: /dev/null); standard output goes to stdoutFd
// when it is given, else to the file outFile, and standard error to errFile
// (both in dir; the same name puts both streams in one file). The child starts with the signals of
// a fresh start, no core files and a settings directory of its own in dir; inChild runs in it just
// before the program starts (limits, a session of its own). Returns its pid.
inline pid_t spawnProgram(const std::string& exe, const std::vector<std::string>& args,
                          const std::filesystem::path& dir, int stdinFd, int stdoutFd,
                          const std::string& outFile, const std::string& errFile,
                          const std::function<void()>& inChild = {}) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) std::_Exit(126);
        const int in = stdinFd >= 0 ? stdinFd : ::open("/dev/null", O_RDONLY);
        const int out =
            stdoutFd >= 0 ? stdoutFd : ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err =
            errFile == outFile ? out : ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // A clean start: what the test runner blocked or ignored is not the
        // program's business, nor are the settings of whoever runs the tests.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::signal(sig, SIG_DFL);
        ::setenv("XDG_CONFIG_HOME", (dir / ".config").c_str(), 1);
        // No core files from a test of SIGQUIT.
        rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (inChild) inChild();
        std::vector<char*> argv;
        std::string program = exe;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(program.c_str(), argv.data());
        std::_Exit(127);
    }
    return pid;
}

// Runs the program exe with args in dir and waits for its end; standard
// input is stdinText (then end of input). Output goes through files so that
// nothing can block.
inline GameRun runProgram(const std::string& exe, const std::vector<std::string>& args,
                          const std::filesystem::path& dir, const std::string& stdinText = "") {
    writeFile(dir / ".stdin", stdinText);
    const int in = ::open((dir / ".stdin").c_str(), O_RDONLY | O_CLOEXEC);
    const pid_t pid = spawnProgram(exe, args, dir, in, -1, ".stdout", ".stderr");
    ::close(in);
    GameRun run;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.exitStatus = 128 + WTERMSIG(status);
    run.out = readFile(dir / ".stdout");
    run.err = readFile(dir / ".stderr");
    return run;
}

// Runs the game (STARWAKE_EXE) as runProgram does.
inline GameRun runGame(const std::vector<std::string>& args, const std::filesystem::path& dir,
                       const std::string& stdinText = "") {
    return runProgram(STARWAKE_EXE, args, dir, stdinText);
}

// A test of the executable with a scratch directory of its own, named after
// the suite and the test, removed afterwards.
class GameTest : public ::testing::Test {
protected:
    static std::string suiteAndTest() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string suite = info->test_suite_name();
        for (char& c : suite) {
            if (c == '/') c = '-';  // a parameterised suite's "Cases/Suite"
        }
        return suite + "-" + ScratchFolder::runningTestName();
    }

    // Plays `frames` frames of one tick each, unlocked and headless, with the
    // given key script; the game must end normally.
    GameRun playScript(const std::string& keys, int frames, std::vector<std::string> options = {}) {
        writeFile(dir_ / "play.keys", keys);
        std::vector<std::string> args = {"--headless", "--fps=0", "--ticks-per-frame=1",
                                         "--keys=play.keys", "-*" + std::to_string(frames)};
        args.insert(args.end(), options.begin(), options.end());
        GameRun r = runGame(args, dir_);
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        return r;
    }

    ScratchFolder scratch_{suiteAndTest()};
    const std::filesystem::path dir_ = scratch_.path();
};

// The keys of the scripted chase of seed 2 (run with -R2 -D1, drones with
// one shield): Space held from the first frame and the nose turned onto the
// nearest drone with taps of the keypad, one per frame of each run below.
// The shot of frame 32 hits and destroys the drone.
inline std::string seedTwoChaseKeys() {
    struct Run {
        int key, first, last;
    };
    const Run runs[] = {
        {77, 1, 1},   {80, 1, 1},   {72, 2, 11},  {75, 2, 14},
        {75, 20, 20}, {72, 21, 21}, {75, 29, 29}, {75, 31, 31},
    };
    std::map<int, std::string> lines;
    lines[1] = " 57";
    for (const Run& run : runs) {
        for (int f = run.first; f <= run.last; ++f) {
            std::string& line = lines[f];
            line.append(" ").append(std::to_string(run.key));
            line.append(" ").append(std::to_string(run.key | 0x80));
        }
    }
    std::string keys;
    for (const auto& [frame, bytes] : lines) keys += std::to_string(frame) + bytes + "\n";
    return keys;
}

}  // namespace starwake::testing
