// The game on a LAN of network namespaces (see lan_namespaces.h): machines
// on addresses of their own, the game on its own ports (no --port-base;
// root inside the namespaces may bind them). Every process is stopped and
// the LAN taken down at the end.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "integration/child_game.h"
#include "integration/lan_namespaces.h"
#include "integration/run_game.h"

namespace starwake {
namespace {

using testing::ChildGame;
using testing::LanNamespaces;

class LanGame : public testing::GameTest {
protected:
    void SetUp() override {
        testing::GameTest::SetUp();
        if (!LanNamespaces::available()) {
            GTEST_SKIP() << "this system allows no user and network namespaces (unshare -rn)";
        }
        std::string error;
        ASSERT_TRUE(lan_.start(2, &error)) << error;
    }

    // A machine's own directory, with its pilot's name as standard input.
    int pilot(const std::string& machine, const std::string& name) {
        const auto dir = dir_ / machine;
        std::filesystem::create_directories(dir);
        testing::writeFile(dir / "stdin", name + "\n");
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
    EXPECT_TRUE(client.waitOutput("Connected to server,  waiting for other players to join...", 10.0))
        << client.err();
    for (ChildGame* game : {&client, &server}) {
        ::kill(game->pid, SIGTERM);
        EXPECT_TRUE(game->waitEnd(15.0)) << game->err();
    }
}

}  // namespace
}  // namespace starwake
