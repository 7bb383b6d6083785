// SPDX-License-Identifier: GPL-2.0-or-later
// The real executable as a child that a test can talk to while it runs:
// standard input from a pipe, /dev/zero or a pseudo-terminal, output into
// files, signals at chosen moments, and every wait bounded (a child that
// overruns is killed and reported, never waited for without end).
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "integration/run_game.h"

namespace starwake::testing {

using Clock = std::chrono::steady_clock;

struct ChildGame {
    pid_t pid = -1;
    std::filesystem::path dir;
    int status = -1;  // as waitpid gives it, once ended

    std::string out() const { return readFile(dir / ".out"); }
    std::string err() const { return readFile(dir / ".err"); }

    // Waits up to seconds for the child to end; false (the child killed)
    // when it did not.
    bool waitEnd(double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                pid = -1;
                return true;
            }
            if (Clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        pid = -1;
        status = -1;
        return false;
    }

    // Waits up to seconds until standard output holds text.
    bool waitOutput(const std::string& text, double seconds) const {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            if (out().find(text) != std::string::npos) return true;
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid) {
                return out().find(text) != std::string::npos;  // it ended
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    bool exitedWith(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
    bool killedBy(int sig) const { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }

    ~ChildGame() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// Starts STARWAKE_EXE with args in dir. Standard input is the descriptor
// stdinFd (-1: /dev/null); standard output and error go to dir/.out and
// dir/.err, or to stdoutFd when it is given. inChild runs in the child just
// before the program starts (limits, a session of its own).
inline void startGame(ChildGame* game, const std::vector<std::string>& args,
                      const std::filesystem::path& dir, int stdinFd = -1, int stdoutFd = -1,
                      const std::function<void()>& inChild = {}) {
    game->dir = dir;
    // Nothing of an earlier child may be taken for this one's output.
    std::filesystem::remove(dir / ".out");
    std::filesystem::remove(dir / ".err");
    game->pid = spawnProgram(STARWAKE_EXE, args, dir, stdinFd, stdoutFd, ".out", ".err", inChild);
}

// How a child ended, for messages.
inline std::string describeStatus(int status) {
    if (status == -1) return "did not end in time (killed)";
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("killed by signal ") + ::strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

}  // namespace starwake::testing
