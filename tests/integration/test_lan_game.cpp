// The game on a LAN of network namespaces (see lan_namespaces.h): machines
// on addresses of their own, the game on its own ports (no --port-base;
// root inside the namespaces may bind them), played in real time at the
// default frame rate. Every process is stopped and the LAN taken down at
// the end.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "integration/child_game.h"
#include "integration/lan_namespaces.h"
#include "integration/run_game.h"

namespace starwake {
namespace {

using testing::ChildGame;
using testing::LanNamespaces;

// Two games of three machines each can play at once.
constexpr int MACHINES = 6;

class LanGame : public testing::GameTest {
protected:
    void SetUp() override {
        testing::GameTest::SetUp();
        if (!LanNamespaces::available()) {
            GTEST_SKIP() << "this system allows no user and network namespaces (unshare -rn)";
        }
        std::string error;
        ASSERT_TRUE(lan_.start(MACHINES, &error)) << error;
    }

    // A machine's own directory, with its pilot's name as standard input
    // (and then a key, which starts play).
    int pilot(const std::string& machine, const std::string& name, const std::string& then = "") {
        const auto dir = dir_ / machine;
        std::filesystem::create_directories(dir);
        testing::writeFile(dir / "stdin", name + "\n" + then);
        return ::open((dir / "stdin").c_str(), O_RDONLY | O_CLOEXEC);
    }

    LanNamespaces lan_;
};

TEST_F(LanGame, TwoMachinesMeetInTheLobbyOnTheGamesOwnPorts) {
    ChildGame server;
    ChildGame client;
    const int serverIn = pilot("server", "Vega");
    const int clientIn = pilot("client", "Orion");
    lan_.startGameOn(&server, 1, {"--headless", "-#2"}, dir_ / "server", serverIn);
    ASSERT_TRUE(server.waitOutput("Waiting for players to join...", 10.0)) << server.err();
    lan_.startGameOn(&client, 2, {"--headless", LanNamespaces::address(1)}, dir_ / "client",
                     clientIn);
    ::close(serverIn);
    ::close(clientIn);
    EXPECT_TRUE(server.waitOutput("1 player connected.", 10.0)) << server.err();
    EXPECT_TRUE(
        client.waitOutput("Connected to server,  waiting for other players to join...", 10.0))
        << client.err();
    for (ChildGame* game : {&client, &server}) {
        ::kill(game->pid, SIGTERM);
        EXPECT_TRUE(game->waitEnd(15.0)) << game->err();
    }
}

// A game of three machines on their own addresses, to the server's Esc in
// its frame ESC_FRAME (about twelve seconds of play); with --keep-playing,
// the victim's program is killed about three seconds into play.
struct LanCase {
    const char* what;
    bool keepPlaying;
    int victim;  // player number, 0: none
    std::vector<ChildGame> games = std::vector<ChildGame>(3);
    bool started = false;
};

constexpr long ESC_FRAME = 360;

TEST_F(LanGame, ThreeMachinesPlayToTheServersEscAndPlayOnWithoutALostPilot) {
    std::deque<LanCase> cases;
    cases.push_back({"a game to the server's Esc", false, 0});
    cases.push_back({"--keep-playing, player 2 killed", true, 2});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        LanCase& c = cases[i];
        const int first = static_cast<int>(3 * i) + 1;  // the server's machine
        const std::string game = "game" + std::to_string(i);
        std::vector<std::string> serverArgs = {"--headless", "-M", "-#3", "-L0", "--keys=esc.keys"};
        if (c.keepPlaying) serverArgs.push_back("--keep-playing");
        for (int p = 1; p <= 3; ++p) {
            const std::string machine = game + "p" + std::to_string(p);
            const int in = pilot(machine, "Pilot" + std::to_string(p), "k");
            std::vector<std::string> args = serverArgs;
            if (p == 1) {
                testing::writeFile(dir_ / machine / "esc.keys",
                                   std::to_string(ESC_FRAME) + " 0x01\n" +
                                       std::to_string(ESC_FRAME + 1) + " 0x81\n");
            } else {
                args = {"--headless", "-M", LanNamespaces::address(first)};
            }
            ChildGame& g = c.games[static_cast<std::size_t>(p - 1)];
            lan_.startGameOn(&g, first + p - 1, args, dir_ / machine, in);
            ::close(in);
            const char* joined = p == 1 ? "Waiting for players to join" : "Connected to server";
            ASSERT_TRUE(g.waitOutput(joined, 20.0)) << c.what << ": player " << p << "\n"
                                                    << g.out() << g.err();
        }
        c.started = true;
    }
    for (LanCase& c : cases) {
        for (ChildGame& g : c.games) {
            ASSERT_TRUE(g.waitOutput("Press any key to start", 30.0))
                << c.what << g.out() << g.err();
        }
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    for (LanCase& c : cases) {
        if (c.victim != 0) ::kill(c.games[static_cast<std::size_t>(c.victim - 1)].pid, SIGKILL);
    }

    for (LanCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (ChildGame& g : c.games) EXPECT_TRUE(g.waitEnd(60.0)) << g.out() << g.err();
        const std::string serverOut = c.games[0].out();
        const auto head = serverOut.find("Player\t\tDeaths");
        ASSERT_NE(head, std::string::npos) << serverOut << c.games[0].err();
        const std::string board = serverOut.substr(head);
        for (int p = 1; p <= 3; ++p) {
            SCOPED_TRACE("player " + std::to_string(p));
            const ChildGame& g = c.games[static_cast<std::size_t>(p - 1)];
            if (p == c.victim) {
                EXPECT_TRUE(g.killedBy(SIGKILL));
                continue;
            }
            const std::string out = g.out();
            EXPECT_TRUE(g.exitedWith(0)) << testing::describeStatus(g.status) << out << g.err();
            // Played on to the server's Esc, and the same scoreboard.
            const auto frames = out.find("Local Information:\n");
            ASSERT_NE(frames, std::string::npos) << out;
            EXPECT_GE(std::stol(out.substr(frames + 19)), ESC_FRAME - 5) << out;
            const auto at = out.find("Player\t\tDeaths");
            ASSERT_NE(at, std::string::npos) << out;
            EXPECT_EQ(out.substr(at), board);
            // The server, who lost him, says how.
            const std::string left = std::string("Player 2 (Pilot2) has left the game") +
                                     (p == 1 ? ": his connection was lost.\n" : ".\n");
            std::size_t lines = 0;
            for (auto i = out.find(left); i != std::string::npos; i = out.find(left, i + 1)) {
                ++lines;
            }
            EXPECT_EQ(lines, c.victim == 2 ? 1u : 0u) << out;
        }
        for (int p = 1; p <= 3; ++p) {
            const std::string row = "Pilot" + std::to_string(p) + "         \t";
            const std::string missing = "Player " + std::to_string(p) + " (Pilot" +
                                        std::to_string(p) + ") did not report a final score.";
            EXPECT_NE(board.find(p == c.victim ? missing : row), std::string::npos) << board;
        }
    }
}

}  // namespace
}  // namespace starwake
