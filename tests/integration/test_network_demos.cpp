// SPDX-License-Identifier: GPL-2.0-or-later
// A three-machine network game on loopback, each machine recording its own
// demo; each demo then replays alone, without the network, to the same
// screenshots, statistics and scoreboard.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "integration/port_base.h"
#include "integration/run_game.h"

namespace starwake::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// One machine of the game, started in the background. One that is still
// running when the test leaves (a failed step) is killed then.
struct Machine {
    pid_t pid = -1;
    std::string name;
    Machine() = default;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    Machine(Machine&& other) noexcept : pid(other.pid), name(std::move(other.name)) {
        other.pid = -1;
    }
    ~Machine() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

Machine start(const std::string& name, const std::vector<std::string>& args, const fs::path& dir,
              const std::string& stdinText) {
    writeFile(dir / (name + ".in"), stdinText);
    const int in = ::open((dir / (name + ".in")).c_str(), O_RDONLY | O_CLOEXEC);
    Machine m;
    m.name = name;
    m.pid = spawnProgram(STARWAKE_EXE, args, dir, in, -1, name + ".out", name + ".err");
    ::close(in);
    return m;
}

// Waits until text appears in the file or the time is up.
bool waitFor(const fs::path& file, const std::string& text, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (contains(readFile(file), text)) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// The exit status of m, waiting at most until the deadline; a machine still
// running then is killed (status -1).
int finish(Machine& m, std::chrono::steady_clock::time_point deadline) {
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t done = ::waitpid(m.pid, &status, WNOHANG);
        if (done == m.pid) {
            m.pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(20ms);
    }
    ::kill(m.pid, SIGKILL);
    ::waitpid(m.pid, &status, 0);
    m.pid = -1;
    return -1;
}

class NetworkDemos : public GameTest {};

TEST_F(NetworkDemos, AThreeMachineGameReplaysOnEachMachineWithoutTheNetwork) {
    const int base = freePortBase();
    ASSERT_GT(base, 0);
    const std::string port = "--port-base=" + std::to_string(base);
    // The server's pilot dives and fires, then ends the game with Esc; one
    // client turns and fires, the other flies straight on.
    writeFile(dir_ / "server.keys", "5 0x48 0x39\n20 0xC8 0xB9\n60 0x01 0x81\n");
    writeFile(dir_ / "client.keys", "3 0x4B 0x39\n30 0xCB 0xB9\n");
    const std::vector<std::string> common = {"--headless", "--fps=30", port, "-M"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = common;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };

    Machine server = start("server",
                           with({"--keys=server.keys", "--record=server.dem",
                                 "--screenshot=50:server-rec.png", "-#3", "-R77"}),
                           dir_, "Boss\n\n");
    ASSERT_TRUE(waitFor(dir_ / "server.out", "Waiting for players to join", 30s));
    Machine alpha = start("alpha",
                          with({"--keys=client.keys", "--record=alpha.dem",
                                "--screenshot=50:alpha-rec.png", "127.0.0.1"}),
                          dir_, "Alpha\n\n");
    ASSERT_TRUE(waitFor(dir_ / "server.out", "1 player connected.", 30s));
    Machine bravo =
        start("bravo", with({"--record=bravo.dem", "--screenshot=50:bravo-rec.png", "127.0.0.1"}),
              dir_, "Bravo\n\n");
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    int status[3];
    Machine* machines[3] = {&server, &alpha, &bravo};
    for (int i = 0; i < 3; ++i) status[i] = finish(*machines[i], deadline);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(status[i], 0) << machines[i]->name << ": "
                                << readFile(dir_ / (machines[i]->name + ".err"));
    }

    for (const char* name : {"server", "alpha", "bravo"}) {
        SCOPED_TRACE(name);
        const std::string recorded = readFile(dir_ / (std::string(name) + ".out"));
        ASSERT_TRUE(contains(recorded, "Local Information:")) << recorded;
        ASSERT_TRUE(contains(recorded, "Player\t\tDeaths")) << recorded;  // the scoreboard
        const std::string demo = readFile(dir_ / (std::string(name) + ".dem"));
        EXPECT_TRUE(contains(demo, "\nnet read ")) << "no network blocks kept";

        const GameRun replayed = runGame({"--headless", std::string("--play=") + name + ".dem",
                                          std::string("--screenshot=50:") + name + "-play.png"},
                                         dir_);
        EXPECT_EQ(replayed.exitStatus, 0) << replayed.err;
        EXPECT_EQ(replayed.err, "");
        EXPECT_EQ(replayed.out, recorded);
        const std::string shot = readFile(dir_ / (std::string(name) + "-rec.png"));
        ASSERT_FALSE(shot.empty());
        EXPECT_TRUE(shot == readFile(dir_ / (std::string(name) + "-play.png")));
    }

    // A network demo with a block taken away is out of step at that place.
    std::string demo = readFile(dir_ / "alpha.dem");
    const std::size_t read = demo.find("\nnet read ", demo.find("\nframe 10\n"));
    ASSERT_NE(read, std::string::npos);
    const std::size_t lineNumber = static_cast<std::size_t>(
        std::count(demo.begin(), demo.begin() + static_cast<long>(read) + 1, '\n') + 1);
    demo.erase(read, demo.find('\n', read + 1) - read);
    writeFile(dir_ / "cut.dem", demo);
    const GameRun cut = runGame({"--headless", "--play=cut.dem"}, dir_);
    EXPECT_EQ(cut.exitStatus, 1);
    EXPECT_TRUE(contains(cut.err, "starwake: demo \"cut.dem\", line " + std::to_string(lineNumber) +
                                      ": the replay went out of step"))
        << cut.err;
}

}  // namespace
}  // namespace starwake::testing
