// Network games of the real executable on loopback: several headless
// machines, each a process of its own, meet in the lobby, play in lock-step
// and print the same scoreboard. Every wait here is bounded and every process
// is stopped at the end, whatever happens.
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
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "integration/port_base.h"
#include "integration/run_game.h"

namespace starwake {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::readFile;
using testing::writeFile;
using testing::freePortBase;

const std::string SCORE_HEADER = "Player\t\tDeaths\tShips Dest.\tDrones Dest.\tFired\tScore\n";

struct Machine {
    std::string name;
    fs::path dir;
    pid_t pid = -1;
    int status = -1;  // exit code, or 128 + signal
    bool running() const { return pid > 0 && status == -1; }
    std::string out() const { return readFile(dir / ".stdout"); }
    std::string err() const { return readFile(dir / ".stderr"); }
};

class NetworkGame : public testing::GameTest {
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
        testing::GameTest::TearDown();
    }

    // exe in the background in dir, stdinText as its standard input.
    static pid_t spawn(const std::string& exe, const std::vector<std::string>& args,
                       const fs::path& dir, const std::string& stdinText) {
        writeFile(dir / ".stdin", stdinText);
        const int in = ::open((dir / ".stdin").c_str(), O_RDONLY | O_CLOEXEC);
        const pid_t pid = testing::spawnProgram(exe, args, dir, in, -1, ".stdout", ".stderr");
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
                              << "):\n" << s.out() << s.err() << "\nclient:\n" << c.out()
                              << c.err().substr(0, 400);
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

TEST_F(NetworkGame, TwoThreeAndNineMachinesPlayAFrameTestToOneScoreboard) {
    for (int players : {2, 3, 9}) {
        SCOPED_TRACE(players);
        const int frames = players == 9 ? 90 : 150;
        ASSERT_TRUE(startGame(players, {"--fps=0", "-*" + std::to_string(frames)}, {"--fps=0"}));
        ASSERT_TRUE(waitForAll(240));
        std::string connected;
        for (int p = 2; p <= players; ++p) {
            connected += std::to_string(p - 1) +
                         (p == 2 ? " player connected.\n" : " players connected.\n");
        }
        EXPECT_NE(machines_[0].out().find("Waiting for players to join...\n" + connected +
                                          "netshipstruct=54, myshipstruct=60, netships=494.\n"),
                  std::string::npos)
            << machines_[0].out();
        for (const Machine& m : machines_) EXPECT_EQ(m.status, 0) << m.name << m.err();
        expectSameScoreboard(players);
        // Nobody failed to report.
        EXPECT_EQ(machines_[0].out().find("did not report"), std::string::npos);
        machines_.clear();
        base_ = freePortBase();
    }
}

TEST_F(NetworkGame, EscOnTheServerOfATypeOneGameEndsEveryMachine) {
    // The server presses Esc in frame 120; a client's Esc in frame 30 does
    // nothing in a game that only the server may end.
    writeFile(dir_ / "server.keys", "120 0x01\n121 0x81\n");
    writeFile(dir_ / "client.keys", "30 0x01\n31 0x81\n");
    ASSERT_TRUE(startGame(3, {"-L1", "--keys=" + (dir_ / "server.keys").string()},
                          {"--keys=" + (dir_ / "client.keys").string()}));
    ASSERT_TRUE(waitForAll(120));
    for (const Machine& m : machines_) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.status, 0) << m.err();
        EXPECT_GE(framesOf(m.out()), 119) << m.out();
    }
    // Esc ends the server inside frame 120, before that frame is counted.
    EXPECT_EQ(framesOf(machines_[0].out()), 119);
    expectSameScoreboard(3);
}

TEST_F(NetworkGame, AClientKilledInPlayEndsTheOthersWithTheirScores) {
    ASSERT_TRUE(startGame(3, {"-L1"}, {}));
    for (Machine& m : machines_) ASSERT_TRUE(waitForOutput(m, "Press any key to start", 60));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Machine& victim = machines_[2];
    ::kill(victim.pid, SIGKILL);
    ::waitpid(victim.pid, nullptr, 0);
    victim.status = 128 + SIGKILL;

    const auto killed = Clock::now();
    ASSERT_TRUE(waitForAll(40));
    EXPECT_LT(Clock::now() - killed, std::chrono::seconds(15));
    for (int i = 0; i < 2; ++i) {
        const Machine& m = machines_[i];
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.status, 0) << m.err();
        EXPECT_GT(framesOf(m.out()), 0) << m.out();
        const std::string board = scoreboardOf(m.out());
        EXPECT_NE(board.find("Pilot1         \t"), std::string::npos) << board;
        EXPECT_NE(board.find("Pilot2         \t"), std::string::npos) << board;
        EXPECT_NE(board.find("Player 3 (Pilot3) did not report a final score.\n"),
                  std::string::npos)
            << board;
    }
    EXPECT_EQ(scoreboardOf(machines_[0].out()), scoreboardOf(machines_[1].out()));
}

TEST_F(NetworkGame, AClientStartedBeforeTheServerJoinsOnceItIsUp) {
    Machine& c = client("Early", {"--fps=0"});
    ASSERT_TRUE(waitForOutput(c, "No game server answers at 127.0.0.1 yet; trying again", 30,
                              true))
        << c.out() << c.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    server("Late", 2, {"--fps=0", "-*60"});
    ASSERT_TRUE(waitForAll(120));
    for (const Machine& m : machines_) EXPECT_EQ(m.status, 0) << m.name << m.err();
    const std::string board = scoreboardOf(machines_[0].out());
    EXPECT_NE(board.find("Early"), std::string::npos) << machines_[0].out();
    EXPECT_EQ(scoreboardOf(machines_[1].out()), board);
}

TEST_F(NetworkGame, AGameThroughASlowAndStallingNetworkPlaysToItsEnd) {
    const int relayBase = freePortBase();
    relay_ = spawn(STARWAKE_RELAY,
                   {std::to_string(relayBase), std::to_string(base_), "50", "10", "700", "3000",
                    "240"},
                   dir_, "");
    ASSERT_GT(relay_, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int frames = 70;
    ASSERT_TRUE(startGame(3, {"--fps=0", "-*" + std::to_string(frames)}, {"--fps=0"}, relayBase));
    ASSERT_TRUE(waitForAll(180));
    for (const Machine& m : machines_) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.status, 0) << m.err();
        // Every machine played every frame of the server's test: none timed
        // out early.
        EXPECT_EQ(framesOf(m.out()), frames) << m.out();
    }
    expectSameScoreboard(3);
}

TEST_F(NetworkGame, AStopInTheLobbyAbandonsTheGame) {
    // A server waiting for its players, and a client waiting for a server
    // that never comes: a stop ends each with a line, and no scoreboard.
    Machine& s = server("Host", 3);
    ASSERT_TRUE(waitForOutput(s, "Waiting for players to join", 30));
    Machine& c = client("Guest", {}, freePortBase());
    ASSERT_TRUE(waitForOutput(c, "No game server answers", 30, true));
    ::kill(s.pid, SIGTERM);
    ::kill(c.pid, SIGINT);
    ASSERT_TRUE(waitForAll(20));
    for (const Machine& m : machines_) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.status, 1);
        EXPECT_NE(m.err().find("Game abandoned: the lobby was left before play began.\n"),
                  std::string::npos)
            << m.err();
        EXPECT_EQ(m.out().find(SCORE_HEADER), std::string::npos);
    }
}

TEST_F(NetworkGame, OnePlayerPrintsNoScoreboard) {
    const testing::GameRun r =
        testing::runGame({"--headless", "--fps=0", "-M", "-#1", "-*5"}, dir_, "Solo\nk");
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out.find("Waiting for players"), std::string::npos);
    EXPECT_EQ(r.out.find(SCORE_HEADER), std::string::npos) << r.out;
}

}  // namespace
}  // namespace starwake
