// SPDX-License-Identifier: GPL-2.0-or-later
// Network games of the real executable on loopback, for the tests: several
// headless machines, each a process of its own in a folder of its own, with
// their output in files, every wait bounded and every process stopped at
// the end, whatever happens.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "integration/port_base.h"
#include "integration/run_game.h"

namespace starwake::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline const std::string SCORE_HEADER =
    "Player\t\tDeaths\tShips Dest.\tDrones Dest.\tFired\tScore\n";

struct Machine {
    std::string name;
    fs::path dir;
    pid_t pid = -1;
    int status = -1;  // exit code, or 128 + signal
    bool running() const { return pid > 0 && status == -1; }
    std::string out() const { return readFile(dir / ".stdout"); }
    std::string err() const { return readFile(dir / ".stderr"); }
};

class NetworkGame : public GameTest {
protected:
    void TearDown() override {
        for (Machine& m : machines_) {
            if (m.running()) {
                ::kill(m.pid, SIGKILL);
                ::waitpid(m.pid, nullptr, 0);
            }
        }
        if (relay_ > 0) {
            ::kill(relay_, SIGKILL);
            ::waitpid(relay_, nullptr, 0);
        }
        GameTest::TearDown();
    }

    // exe in the background in dir, stdinText as its standard input.
    static pid_t spawn(const std::string& exe, const std::vector<std::string>& args,
                       const fs::path& dir, const std::string& stdinText) {
        writeFile(dir / ".stdin", stdinText);
        const int in = ::open((dir / ".stdin").c_str(), O_RDONLY | O_CLOEXEC);
        const pid_t pid = spawnProgram(exe, args, dir, in, -1, ".stdout", ".stderr");
        ::close(in);
        return pid;
    }

    // Starts a machine in a directory of its own; its name is typed at the
    // prompt and any key starts play.
    Machine& start(const std::string& name, std::vector<std::string> args) {
        Machine m;
        m.name = name;
        m.dir = dir_ / ("m" + std::to_string(machines_.size()));
        fs::create_directories(m.dir);
        args.insert(args.begin(), {"--headless", "-M"});
        m.pid = spawn(STARWAKE_EXE, args, m.dir, name + "\nk");
        machines_.push_back(m);
        return machines_.back();
    }

    Machine& server(const std::string& name, int players, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--port-base=" + std::to_string(base_),
                                         "-#" + std::to_string(players), "-R4242"};
        args.insert(args.end(), extra.begin(), extra.end());
        return start(name, args);
    }

    Machine& client(const std::string& name, std::vector<std::string> extra = {}, int base = 0) {
        std::vector<std::string> args = {"--port-base=" + std::to_string(base ? base : base_),
                                         "127.0.0.1"};
        args.insert(args.end(), extra.begin(), extra.end());
        return start(name, args);
    }

    void reap(Machine& m) {
        if (!m.running()) return;
        int status = 0;
        if (::waitpid(m.pid, &status, WNOHANG) == m.pid) {
            m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }

    // Waits until the machine's output holds text (or the machine ended).
    bool waitForOutput(Machine& m, const std::string& text, int seconds, bool onStderr = false) {
        const auto until = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < until) {
            if ((onStderr ? m.err() : m.out()).find(text) != std::string::npos) return true;
            reap(m);
            if (!m.running()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Waits until every machine has ended; false when one is still running
    // after the given seconds.
    bool waitForAll(int seconds) {
        const auto until = Clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            bool any = false;
            for (Machine& m : machines_) {
                reap(m);
                any = any || m.running();
            }
            if (!any) return true;
            if (Clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // A server, then each client once the one before it has joined, so that
    // the player numbers follow the order of the names.
    // False (with what the machines said) when one did not get as far.
    bool startGame(int players, const std::vector<std::string>& serverArgs,
                   const std::vector<std::string>& clientArgs, int clientBase = 0) {
        Machine& s = server("Pilot1", players, serverArgs);
        if (!waitForOutput(s, "Waiting for players to join", 60)) {
            ADD_FAILURE() << "the server did not start:\n" << s.out() << s.err();
            return false;
        }
        for (int p = 2; p <= players; ++p) {
            std::vector<std::string> args = clientArgs;
            args.push_back("-T" + std::to_string((p - 1) % 7 + 1));
            Machine& c = client("Pilot" + std::to_string(p), args, clientBase);
            if (!waitForOutput(c, "Connected to server", 60)) {
                reap(s);
                ADD_FAILURE() << "client " << p << " did not join; server (status " << s.status
                              << "):\n"
                              << s.out() << s.err() << "\nclient:\n"
                              << c.out() << c.err().substr(0, 400);
                return false;
            }
        }
        return true;
    }

    static std::string scoreboardOf(const std::string& out) {
        const auto at = out.find(SCORE_HEADER);
        return at == std::string::npos ? std::string() : out.substr(at);
    }

    static long framesOf(const std::string& out) {
        const auto at = out.find("Local Information:\n");
        if (at == std::string::npos) return -1;
        return std::stol(out.substr(at + 19));
    }

    void expectSameScoreboard(int players) {
        const std::string board = scoreboardOf(machines_[0].out());
        ASSERT_FALSE(board.empty()) << machines_[0].out();
        for (int p = 1; p <= players; ++p) {
            EXPECT_NE(board.find("Pilot" + std::to_string(p) + "         \t"), std::string::npos)
                << board;
        }
        for (const Machine& m : machines_) {
            SCOPED_TRACE(m.name);
            EXPECT_EQ(scoreboardOf(m.out()), board) << m.out() << m.err();
        }
    }

    int base_ = freePortBase();
    std::deque<Machine> machines_;
    pid_t relay_ = -1;
};

}  // namespace starwake::testing
