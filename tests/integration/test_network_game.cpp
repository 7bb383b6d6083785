// SPDX-License-Identifier: GPL-2.0-or-later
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

#include "integration/network_machines.h"

namespace starwake {
namespace {

using Clock = std::chrono::steady_clock;
using testing::freePortBase;
using testing::Machine;
using testing::NetworkGame;
using testing::SCORE_HEADER;
using testing::writeFile;

TEST_F(NetworkGame, TwoThreeAndNineMachinesPlayAFrameTestToOneScoreboard) {
    for (int players : {2, 3, 9}) {
        SCOPED_TRACE(players);
        const int frames = players == 9 ? 90 : 150;
        ASSERT_TRUE(startGame(players, {"--fps=0", "-*" + std::to_string(frames)}, {"--fps=0"}));
        ASSERT_TRUE(waitForAll(240));
        std::string connected;
        for (int p = 2; p <= players; ++p) {
            connected +=
                std::to_string(p - 1) + (p == 2 ? " player connected.\n" : " players connected.\n");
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
    ASSERT_TRUE(waitForOutput(c,
                              "No game server answers at 127.0.0.1 (TCP port " +
                                  std::to_string(base_ + 0) + ") yet",
                              30, true))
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
    relay_ =
        spawn(STARWAKE_RELAY,
              {std::to_string(relayBase), std::to_string(base_), "50", "10", "700", "3000", "240"},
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
        // out early. A client running ahead of a slow link plays on by as
        // many frames as it had unanswered when the server stopped.
        if (&m == &machines_[0]) {
            EXPECT_EQ(framesOf(m.out()), frames) << m.out();
        } else {
            EXPECT_GE(framesOf(m.out()), frames) << m.out();
            EXPECT_LE(framesOf(m.out()), frames + 30) << m.out();
        }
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
