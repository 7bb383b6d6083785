// SPDX-License-Identifier: GPL-2.0-or-later
// --find as a player runs it, on a LAN of network namespaces that the test
// makes (see lan_namespaces.h): stand-in servers answer on some machines,
// the program lists them from another, from their own machine, and on a
// lone machine's loopback under a port base. Every process is stopped and
// the LAN taken down at the end.
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "integration/lan_namespaces.h"
#include "integration/run_game.h"

namespace starwake {
namespace {

using testing::LanNamespaces;

constexpr int MACHINES = 3;

// A stand-in server: where it runs, its port base and the facts it gives.
struct Server {
    int machine;
    std::vector<std::string> args;  // PORT_BASE PILOT JOINED COUNT STATE TYPE LIMIT
};

struct Case {
    const char* what;
    std::vector<Server> servers;
    int finder;                        // the machine --find runs on
    std::vector<std::string> options;  // after --find
    int status;
    std::string out;
};

class FindOnTheLan : public testing::GameTest {
protected:
    static void SetUpTestSuite() {
        if (!LanNamespaces::available()) return;
        lan_ = new LanNamespaces;
        std::string error;
        if (!lan_->start(MACHINES, &error)) {
            lanError_ = error;
            delete lan_;
            lan_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete lan_;
        lan_ = nullptr;
    }
    void SetUp() override {
        testing::GameTest::SetUp();
        if (!LanNamespaces::available()) {
            GTEST_SKIP() << "this system allows no user and network namespaces (unshare -rn)";
        }
        ASSERT_NE(lan_, nullptr) << lanError_;
    }
    void TearDown() override {
        stopServers();
        testing::GameTest::TearDown();
    }

    // Starts a stand-in server and waits until it answers.
    void serve(const Server& s) {
        const std::string out = "answerer" + std::to_string(servers_.size()) + ".out";
        std::vector<std::string> args = s.args;
        args.push_back("60");  // it ends by itself should the test not stop it
        servers_.push_back(lan_->spawnOn(s.machine, STARWAKE_FIND_ANSWERER, args, dir_, out, out));
        ASSERT_TRUE(LanNamespaces::waitForText(dir_ / out, "answering on", 10.0))
            << testing::readFile(dir_ / out);
    }

    void stopServers() {
        for (const pid_t pid : servers_) {
            ::kill(pid, SIGTERM);
            int status = 0;
            LanNamespaces::waitBounded(pid, &status, 5.0);
        }
        servers_.clear();
    }

    static LanNamespaces* lan_;
    static std::string lanError_;
    std::vector<pid_t> servers_;
};

LanNamespaces* FindOnTheLan::lan_ = nullptr;
std::string FindOnTheLan::lanError_;

const std::string VEGA_LINE =
    "\"Vega\"  waiting, 2 of 3 pilots  game type 2: until one pilot has 5 kills  Starwake 1.3\n";
const std::string ORION_LINE =
    "\"Orion\"  playing, 4 of 4 pilots  game type 4: 10 minutes  Starwake 1.3\n";

TEST_F(FindOnTheLan, ListsTheGamesThatAnswer) {
    const std::vector<std::string> vega = {"300", "Vega", "2", "3", "waiting", "2", "5"};
    const std::vector<std::string> orion = {"300", "Orion", "4", "4", "playing", "4", "10"};
    const std::vector<std::string> vegaAt5000 = {"5000", "Vega", "2", "3", "waiting", "2", "5"};
    const std::vector<std::string> sly = {"300", "\x1b]0;pwned\x07", "1", "2", "waiting", "0", "0"};
    const Case cases[] = {
        {"a game on another machine", {{1, vega}}, 2, {}, 0, "10.77.0.1  " + VEGA_LINE},
        {"two games, listed by address",
         {{3, orion}, {1, vega}},
         2,
         {},
         0,
         "10.77.0.1  " + VEGA_LINE + "10.77.0.3  " + ORION_LINE},
        {"a game on the finder's own machine, once, under its LAN address",
         {{1, vega}},
         1,
         {},
         0,
         "10.77.0.1  " + VEGA_LINE},
        {"a lone machine's loopback under a port base",
         {{LanNamespaces::HUB, vegaAt5000}},
         LanNamespaces::HUB,
         {"--port-base=5000"},
         0,
         "127.0.0.1  " + VEGA_LINE},
        {"a game under another port base is not seen",
         {{1, vegaAt5000}},
         2,
         {},
         1,
         "No game found on the local network (UDP port 300).\n"},
        {"no game at all",
         {},
         3,
         {"--port-base=5000"},
         1,
         "No game found on the local network (UDP port 5000).\n"},
        {"a name that would talk to the terminal is shown escaped",
         {{1, sly}},
         2,
         {},
         0,
         "10.77.0.1  \"\\x1B]0;pwned\\x07\"  waiting, 1 of 2 pilots  game type 0: anyone may end "
         "it with Esc  Starwake 1.3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Server& s : c.servers) serve(s);
        std::vector<std::string> args = {"--find"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto run = lan_->runOn(c.finder, STARWAKE_EXE, args, dir_, 10.0);
        // A finder listens for a second: on a machine loaded by other tests
        // an answer may come after it; one more look settles it.
        if (run.exitStatus != c.status || run.out != c.out) {
            run = lan_->runOn(c.finder, STARWAKE_EXE, args, dir_, 10.0);
        }
        EXPECT_EQ(run.exitStatus, c.status) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
        stopServers();
    }
}

}  // namespace
}  // namespace starwake
