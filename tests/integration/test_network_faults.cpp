// SPDX-License-Identifier: GPL-2.0-or-later
// A network game meets the real world: pilots killed, stopped, quitting or
// ending their own game in play, and strangers at the lobby's door. Every
// machine is the real executable, paced in real time at the default frame
// rate, since only real time shows a machine that never ends. Every wait is
// bounded and every process is stopped at the end.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "integration/network_machines.h"

namespace starwake {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::freePortBase;
using testing::readFile;
using testing::SCORE_HEADER;
using testing::writeFile;

// How a pilot leaves a game in play.
enum class Fault { killed, stopped, terminated, escaped };

const char* faultName(Fault f) {
    switch (f) {
        case Fault::killed: return "SIGKILL";
        case Fault::stopped: return "SIGSTOP for 10 s";
        case Fault::terminated: return "SIGTERM";
        case Fault::escaped: return "Esc";
    }
    return "?";
}

// One machine of a game: the real executable in a folder of its own.
struct Pilot {
    int player = 0;
    fs::path dir;
    pid_t pid = -1;
    int status = -1;  // exit code, or 128 + signal; -1 while running
    Clock::time_point ended{};
    std::string out() const { return readFile(dir / ".stdout"); }
    std::string err() const { return readFile(dir / ".stderr"); }
    bool running() const { return pid > 0 && status == -1; }

    void reap() {
        if (!running()) return;
        int st = 0;
        if (::waitpid(pid, &st, WNOHANG) == pid) {
            status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            ended = Clock::now();
        }
    }
    void stop() {
        if (!running()) return;
        ::kill(pid, SIGCONT);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        status = 128 + SIGKILL;
    }
};

std::string pilotName(int player) { return "P" + std::to_string(player); }

// The scoreboard row of a pilot (names are padded to 15 columns).
std::string rowOf(int player) {
    std::string name = pilotName(player);
    return name + std::string(15 - name.size(), ' ') + "\t";
}

// A game of the given size on a port base of its own, type 0 (anyone's Esc
// ends it), every pilot's name typed at the prompt and a key pressed.
struct Game {
    fs::path dir;
    int base = freePortBase();
    std::deque<Pilot> pilots;  // by player number - 1

    ~Game() {
        for (Pilot& p : pilots) p.stop();
    }

    // stdinFd: the pilot's standard input (-1: his name and a key).
    Pilot& spawn(int player, std::vector<std::string> args, const std::string& keys = "",
                 int stdinFd = -1) {
        Pilot p;
        p.player = player;
        p.dir = dir / ("p" + std::to_string(player));
        fs::create_directories(p.dir);
        args.insert(args.begin(), {"--headless", "-M", "--port-base=" + std::to_string(base)});
        if (!keys.empty()) {
            writeFile(p.dir / "pilot.keys", keys);
            args.push_back("--keys=pilot.keys");
        }
        writeFile(p.dir / ".stdin", pilotName(player) + "\nk");
        const int in =
            stdinFd >= 0 ? stdinFd : ::open((p.dir / ".stdin").c_str(), O_RDONLY | O_CLOEXEC);
        p.pid = testing::spawnProgram(STARWAKE_EXE, args, p.dir, in, -1, ".stdout", ".stderr");
        if (stdinFd < 0) ::close(in);
        pilots.push_back(p);
        return pilots.back();
    }

    static bool waitFor(Pilot& p, const std::string& text, double seconds) {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < until) {
            if (p.out().find(text) != std::string::npos) return true;
            p.reap();
            if (!p.running()) return p.out().find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The server and then each client once the one before it has its
    // number, so that player numbers follow the order of starting.
    bool start(int players, const std::vector<std::string>& options,
               const std::vector<std::string>& keysByPlayer) {
        auto keys = [&](int p) {
            return p - 1 < static_cast<int>(keysByPlayer.size()) ? keysByPlayer[p - 1] : "";
        };
        std::vector<std::string> serverArgs = options;
        serverArgs.push_back("-#" + std::to_string(players));
        if (!waitFor(spawn(1, serverArgs, keys(1)), "Waiting for players to join", 60))
            return false;
        for (int p = 2; p <= players; ++p) {
            std::vector<std::string> args = options;
            args.push_back("127.0.0.1");
            if (!waitFor(spawn(p, args, keys(p)), "Connected to server", 60)) return false;
        }
        for (Pilot& p : pilots) {
            if (!waitFor(p, "Press any key to start", 60)) return false;
        }
        return true;
    }

    // Waits until no pilot runs; false when one still does after seconds.
    bool waitAll(double seconds) {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            bool any = false;
            for (Pilot& p : pilots) {
                p.reap();
                any = any || p.running();
            }
            if (!any) return true;
            if (Clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    std::string report() const {
        std::string text;
        for (const Pilot& p : pilots) {
            text += "--- player " + std::to_string(p.player) + " (status " +
                    std::to_string(p.status) + ")\n" + p.out() + p.err();
        }
        return text;
    }
};

// One case of the table: a game of `players`, where `victim` meets `fault`
// about three seconds into play.
struct FaultCase {
    int players;
    int victim;
    Fault fault;
    Game game;
    Clock::time_point faultAt{};
    bool started = false;
};

// Plays every case at once (each on its own ports), then checks that every
// other machine ended within 15 seconds of the fault with its statistics
// and a scoreboard, and that a pilot who quit keeps his row.
void playFaults(const fs::path& dir, std::deque<FaultCase>& cases) {
    int n = 0;
    for (FaultCase& c : cases) {
        c.game.dir = dir / ("case" + std::to_string(n++));
        std::vector<std::string> keys(static_cast<std::size_t>(c.players));
        // Esc in frame 90 of play, about three seconds in.
        if (c.fault == Fault::escaped)
            keys[static_cast<std::size_t>(c.victim - 1)] = "90 0x01\n91 0x81\n";
        c.started = c.game.start(c.players, {"-L0"}, keys);
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    for (FaultCase& c : cases) {
        if (!c.started) continue;
        Pilot& v = c.game.pilots[static_cast<std::size_t>(c.victim - 1)];
        c.faultAt = Clock::now();
        switch (c.fault) {
            case Fault::killed: ::kill(v.pid, SIGKILL); break;
            case Fault::stopped: ::kill(v.pid, SIGSTOP); break;
            case Fault::terminated: ::kill(v.pid, SIGTERM); break;
            case Fault::escaped: break;  // the pilot's own key
        }
    }
    // The Esc happens in the pilot's own frame 90: its moment is when the
    // pilot's statistics appear.
    for (FaultCase& c : cases) {
        if (!c.started || c.fault != Fault::escaped) continue;
        Pilot& v = c.game.pilots[static_cast<std::size_t>(c.victim - 1)];
        Game::waitFor(v, "Local Information:", 20);
        c.faultAt = Clock::now();
    }
    // The stopped pilots go on after 10 seconds.
    std::this_thread::sleep_for(std::chrono::seconds(7));
    for (FaultCase& c : cases) {
        if (c.started && c.fault == Fault::stopped) {
            ::kill(c.game.pilots[static_cast<std::size_t>(c.victim - 1)].pid, SIGCONT);
        }
    }

    for (FaultCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.players) + " machines, player " + std::to_string(c.victim) +
                     ": " + faultName(c.fault));
        ASSERT_TRUE(c.started) << c.game.report();
        EXPECT_TRUE(c.game.waitAll(40)) << c.game.report();
        const bool quits = c.fault == Fault::terminated || c.fault == Fault::escaped;
        for (const Pilot& p : c.game.pilots) {
            SCOPED_TRACE("player " + std::to_string(p.player));
            const std::string out = p.out();
            if (p.player == c.victim && c.fault == Fault::killed) continue;
            EXPECT_EQ(p.status, 0) << out << p.err();
            EXPECT_NE(out.find("Local Information:"), std::string::npos) << out;
            const auto board = out.find(SCORE_HEADER);
            ASSERT_NE(board, std::string::npos) << out << p.err();
            if (p.player != c.victim) {
                EXPECT_LT(p.ended - c.faultAt, std::chrono::seconds(15)) << c.game.report();
            }
            // Whoever ended his own game sees himself in the table, and so
            // does everyone else.
            if (quits) {
                EXPECT_NE(out.find(rowOf(c.victim), board), std::string::npos) << out;
            }
            if (c.fault == Fault::killed) {
                EXPECT_NE(out.find("Player " + std::to_string(c.victim) + " (" +
                                       pilotName(c.victim) + ") did not report a final score.",
                                   board),
                          std::string::npos)
                    << out;
            }
        }
    }
}

class NetworkFaults : public testing::GameTest {};

// Each pilot of a three-machine game in turn meets every fault: a middle
// pilot, the last one and the server.
struct Victim {
    int player;
    const char* name;
};
const Victim VICTIMS[] = {{2, "AMiddlePilot"}, {3, "TheLastPilot"}, {1, "TheServer"}};

class NetworkFaultVictims : public testing::GameTest,
                            public ::testing::WithParamInterface<Victim> {};

TEST_P(NetworkFaultVictims, LostInPlayEndsEveryOtherMachine) {
    std::deque<FaultCase> cases;
    for (Fault f : {Fault::killed, Fault::stopped, Fault::terminated, Fault::escaped}) {
        cases.push_back({3, GetParam().player, f, {}, {}, false});
    }
    playFaults(dir_, cases);
}

INSTANTIATE_TEST_SUITE_P(Victims, NetworkFaultVictims, ::testing::ValuesIn(VICTIMS),
                         [](const ::testing::TestParamInfo<Victim>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(NetworkFaults, NineMachinesLosingAMiddlePilot) {
    std::deque<FaultCase> cases;
    cases.push_back({9, 5, Fault::killed, {}, {}, false});
    playFaults(dir_, cases);
}

TEST_F(NetworkFaults, AServerGoneBeforeTheFirstFrameEndsTheClientAtOnce) {
    // The server's pilot never presses a key (his input stays open and
    // silent); the client is in play and waits for the first frame when the
    // server is killed.
    int keyboard[2];
    ASSERT_EQ(::pipe2(keyboard, O_CLOEXEC), 0);
    ASSERT_EQ(::write(keyboard[1], "P1\n", 3), 3);
    Game game;
    game.dir = dir_;
    Pilot& server = game.spawn(1, {"-#2"}, "", keyboard[0]);
    ::close(keyboard[0]);
    ASSERT_TRUE(Game::waitFor(server, "Waiting for players to join", 60)) << game.report();
    Pilot& client = game.spawn(2, {"127.0.0.1"});
    ASSERT_TRUE(Game::waitFor(client, "Press any key to start", 60)) << game.report();
    ASSERT_TRUE(Game::waitFor(game.pilots[0], "Press any key to start", 60)) << game.report();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    game.pilots[0].stop();
    ::close(keyboard[1]);
    const auto killed = Clock::now();
    ASSERT_TRUE(game.waitAll(20)) << game.report();
    Pilot& c = game.pilots[1];
    EXPECT_EQ(c.status, 0) << game.report();
    EXPECT_LT(c.ended - killed, std::chrono::seconds(8)) << game.report();
    const std::string out = c.out();
    EXPECT_NE(out.find("The server closed the connection before play began."), std::string::npos)
        << out;
    EXPECT_NE(out.find(SCORE_HEADER), std::string::npos) << out;
}

// ------------------------------------------------------------ playing on

// The frames a machine played, from its statistics (-1: none printed).
long framesPlayed(const std::string& out) {
    const auto at = out.find("Local Information:\n");
    return at == std::string::npos ? -1 : std::stol(out.substr(at + 19));
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(NetworkFaults, AServerThatKeepsPlayingLosesEachPilotInTurnAndPlaysOn) {
    // Three machines, the server with --keep-playing; in each game another
    // player is lost about three seconds in, and the server's Esc in its
    // frame 360 (about twelve seconds in) ends the game. A lost server
    // still ends every client's game.
    constexpr long ESC_FRAME = 360;
    struct KeepCase {
        int victim;
        Fault fault;
        Game game;
        bool started = false;
    };
    std::deque<KeepCase> cases;
    cases.push_back({1, Fault::killed, {}});
    cases.push_back({2, Fault::killed, {}});
    cases.push_back({3, Fault::killed, {}});
    cases.push_back({2, Fault::stopped, {}});
    int n = 0;
    for (KeepCase& c : cases) {
        c.game.dir = dir_ / ("keep" + std::to_string(n++));
        const std::string esc =
            std::to_string(ESC_FRAME) + " 0x01\n" + std::to_string(ESC_FRAME + 1) + " 0x81\n";
        c.started = c.game.start(3, {"-L0", "--keep-playing"}, {esc});
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    for (KeepCase& c : cases) {
        if (c.started)
            ::kill(c.game.pilots[static_cast<std::size_t>(c.victim - 1)].pid,
                   c.fault == Fault::killed ? SIGKILL : SIGSTOP);
    }
    // A stopped pilot goes on once the game has gone on without him (the
    // server gives him three seconds).
    std::this_thread::sleep_for(std::chrono::seconds(5));
    for (KeepCase& c : cases) {
        if (c.started && c.fault == Fault::stopped) {
            ::kill(c.game.pilots[static_cast<std::size_t>(c.victim - 1)].pid, SIGCONT);
        }
    }

    for (KeepCase& c : cases) {
        SCOPED_TRACE("player " + std::to_string(c.victim) + " of 3: " + faultName(c.fault));
        ASSERT_TRUE(c.started) << c.game.report();
        EXPECT_TRUE(c.game.waitAll(60)) << c.game.report();
        // Every survivor names him once; the server, who lost him, says how.
        const std::string left = "Player " + std::to_string(c.victim) + " (" + pilotName(c.victim) +
                                 ") has left the game";
        const std::string how =
            c.fault == Fault::killed ? ": his connection was lost.\n" : ": he stopped answering.\n";
        const std::string board = c.game.pilots[c.victim == 1 ? 1 : 0].out();
        for (const Pilot& p : c.game.pilots) {
            SCOPED_TRACE("player " + std::to_string(p.player));
            if (p.player == c.victim) {
                // A pilot whose paused machine was taken over is told so
                // when it goes on, not that the server left.
                if (c.fault == Fault::stopped) {
                    const std::string out = p.out();
                    EXPECT_EQ(p.status, 0) << out << p.err();
                    EXPECT_NE(out.find("This machine was stopped for "), std::string::npos) << out;
                    EXPECT_EQ(out.find("The server has left the game"), std::string::npos) << out;
                }
                continue;
            }
            const std::string out = p.out();
            EXPECT_EQ(p.status, 0) << out << p.err();
            ASSERT_NE(out.find(SCORE_HEADER), std::string::npos) << c.game.report();
            if (c.victim == 1) {
                EXPECT_NE(out.find("The server has left the game."), std::string::npos) << out;
                EXPECT_LT(framesPlayed(out), ESC_FRAME) << out;
                continue;
            }
            // One line for the pilot who left, play on to the server's Esc,
            // and the one scoreboard, where he did not report.
            EXPECT_EQ(count(out, left), 1u) << out;
            EXPECT_EQ(count(out, left + (p.player == 1 ? how : ".\n")), 1u) << out;
            EXPECT_GE(framesPlayed(out), ESC_FRAME - 5) << out;
            EXPECT_NE(out.find("Player " + std::to_string(c.victim) + " (" + pilotName(c.victim) +
                                   ") did not report a final score.",
                               out.find(SCORE_HEADER)),
                      std::string::npos)
                << out;
            EXPECT_EQ(out.substr(out.find(SCORE_HEADER)), board.substr(board.find(SCORE_HEADER)));
        }
    }
}

// ---------------------------------------------------------------- strangers

// A connection of a stranger to a TCP port on loopback, from the given
// local address (127.0.0.1 unless said otherwise); -1 when refused.
int knock(int port, const char* from = "127.0.0.1") {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the server closes on the connection within the given seconds
// (what it sent first is read and dropped).
bool closedOn(int fd, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    timeval tv{0, 100000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buffer[512];
    while (Clock::now() < until) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return true;
    }
    return false;
}

TEST_F(NetworkFaults, StrangersAndLeaversAtTheLobbyKeepNoPilotOut) {
    Game game;
    game.dir = dir_;
    const int lobby = game.base;
    Pilot& server = game.spawn(1, {"-#3", "-*90", "--fps=30"});
    ASSERT_TRUE(Game::waitFor(server, "Waiting for players to join", 60)) << game.report();

    // A port scan: one connect and close.
    const int scan = knock(lobby);
    ASSERT_GE(scan, 0);
    ::close(scan);
    // A stranger on a play port before anyone has that number: closed on
    // once the time a slow pilot's lobby would take has passed.
    const int early = knock(lobby + 2);
    ASSERT_GE(early, 0);
    EXPECT_TRUE(closedOn(early, 9)) << game.report();
    ::close(early);
    // One silent connection, then 100 idle ones.
    std::vector<int> idle;
    for (int i = 0; i < 101; ++i) {
        const int fd = knock(lobby);
        if (fd >= 0) idle.push_back(fd);
    }
    EXPECT_GE(idle.size(), 100u);

    // A pilot who joins and then leaves before play gives his number back.
    const auto first = Clock::now();
    Pilot& leaver = game.spawn(2, {"127.0.0.1"});
    EXPECT_TRUE(Game::waitFor(leaver, "Connected to server", 12)) << game.report();
    EXPECT_LT(Clock::now() - first, std::chrono::seconds(11));
    EXPECT_TRUE(Game::waitFor(server, "1 player connected.\n", 10)) << game.report();
    game.pilots[1].stop();
    EXPECT_TRUE(
        Game::waitFor(server, "Player 2 (P2) left before play began.\n0 players connected.\n", 10))
        << game.report();

    // A stranger on the play port of player 3 from another machine of the
    // loopback network, once player 3 has his number: closed on, the port
    // still listens for him.
    const auto second = Clock::now();
    Pilot& two = game.spawn(3, {"127.0.0.1"});  // takes number 2 again
    EXPECT_TRUE(Game::waitFor(two, "Connected to server", 12)) << game.report();
    EXPECT_LT(Clock::now() - second, std::chrono::seconds(11));
    const int stranger = knock(lobby + 3, "127.0.0.2");
    if (stranger >= 0) {
        EXPECT_TRUE(closedOn(stranger, 9)) << game.report();
        ::close(stranger);
    }
    Pilot& three = game.spawn(4, {"127.0.0.1"});
    EXPECT_TRUE(Game::waitFor(three, "Connected to server", 12)) << game.report();

    // The game begins; a pilot who comes now is told.
    EXPECT_TRUE(Game::waitFor(server, "netshipstruct=54", 20)) << game.report();
    Pilot& late = game.spawn(5, {"127.0.0.1"});
    late.reap();
    for (int fd : idle) ::close(fd);

    EXPECT_TRUE(game.waitAll(60)) << game.report();
    EXPECT_EQ(game.pilots[4].status, 1) << game.report();
    EXPECT_NE(game.pilots[4].err().find("The game at 127.0.0.1 has already begun or is full.\n"),
              std::string::npos)
        << game.report();
    for (std::size_t i : {0u, 2u, 3u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(game.pilots[i].status, 0) << game.report();
        const std::string out = game.pilots[i].out();
        EXPECT_NE(out.find(SCORE_HEADER), std::string::npos) << out;
        EXPECT_EQ(out.find("did not report"), std::string::npos) << out;
    }
    const std::string log = server.out();
    EXPECT_NE(log.find("A caller at 127.0.0.1 left the lobby before giving a name.\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("A connection from 127.0.0.1 to the play port of player 2 was closed: no "
                       "pilot has that number yet.\n"),
              std::string::npos)
        << log;
    if (stranger >= 0) {
        EXPECT_NE(log.find("A connection from 127.0.0.2 to the play port of player 3 was closed"),
                  std::string::npos)
            << log;
    }
}

// ------------------------------------------------------------ the lobby in trouble

// The processor time a process has used so far, in seconds, from /proc.
double cpuSeconds(pid_t pid) {
    const std::string text = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1.0;
    std::istringstream fields(text.substr(close + 2));  // from field 3, the state
    std::string field;
    unsigned long long used = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) used += std::stoull(field);  // utime, stime
    }
    return static_cast<double>(used) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The scoreboard a machine printed, from its header on.
std::string boardOf(const std::string& out) {
    const auto at = out.find(SCORE_HEADER);
    return at == std::string::npos ? std::string() : out.substr(at);
}

// No machine uses more than this share of a core while it waits.
constexpr double WAIT_CPU_MAX = 0.02;

// Each pilot's share of a core over the next `seconds`, while they wait.
void expectQuietWait(const std::vector<Pilot*>& pilots, double seconds, const std::string& what) {
    std::vector<double> before;
    for (Pilot* p : pilots) before.push_back(cpuSeconds(p->pid));
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    for (std::size_t i = 0; i < pilots.size(); ++i) {
        const double share = (cpuSeconds(pilots[i]->pid) - before[i]) / wall;
        EXPECT_LE(share, WAIT_CPU_MAX) << "player " << pilots[i]->player << " while " << what
                                       << ": " << share * 100 << "% of a core";
    }
}

// A game finder's query as the program's own --find sends it.
std::vector<uint8_t> finderQuery(uint32_t nonce) {
    std::vector<uint8_t> q(52, 0);
    q[0] = 'S';
    q[1] = 'W';
    q[2] = 'F';
    q[3] = 'Q';
    q[4] = 1;
    for (int i = 0; i < 4; ++i)
        q[static_cast<std::size_t>(8 + i)] = static_cast<uint8_t>(nonce >> (8 * i));
    return q;
}

// A UDP socket on loopback from the given address; -1 when none.
int udpFrom(const char* from) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void sendQuery(int fd, int port, uint32_t nonce) {
    const std::vector<uint8_t> q = finderQuery(nonce);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, q.data(), q.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// Whether the game at the port answers a finder at 127.0.0.1 within a second.
bool gameFound(int port, uint32_t nonce) {
    const int fd = udpFrom("127.0.0.1");
    if (fd < 0) return false;
    timeval tv{0, 100000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const auto until = Clock::now() + std::chrono::seconds(1);
    bool found = false;
    sendQuery(fd, port, nonce);
    while (!found && Clock::now() < until) {
        uint8_t reply[128];
        const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
        found = n >= 12 && reply[3] == 'R' &&
                (reply[8] | reply[9] << 8 | reply[10] << 16 |
                 static_cast<uint32_t>(reply[11]) << 24) == nonce;
    }
    ::close(fd);
    return found;
}

// Strangers who keep at it in the background until told to stop: callers
// who give one byte a second once told a number (and call again when let
// go), or a flood of finder queries from one address.
class Strangers {
public:
    ~Strangers() { stop(); }
    void dribble(int port, int callers) {
        worker_ = std::thread([this, port, callers] {
            std::vector<int> fds(static_cast<std::size_t>(callers), -1);
            std::vector<bool> told(fds.size(), false);
            while (!done_) {
                for (std::size_t i = 0; i < fds.size(); ++i) {
                    const std::string from = "127.0.0." + std::to_string(2 + i);
                    if (fds[i] < 0) {
                        fds[i] = knock(port, from.c_str());
                        told[i] = false;
                        if (fds[i] >= 0) ::fcntl(fds[i], F_SETFL, O_NONBLOCK);
                        continue;
                    }
                    char buffer[64];
                    const ssize_t n = ::recv(fds[i], buffer, sizeof buffer, 0);
                    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                        ::close(fds[i]);
                        fds[i] = -1;
                        continue;
                    }
                    told[i] = told[i] || n > 0;
                    if (told[i]) (void)::send(fds[i], "d", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                }
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
            for (int fd : fds) {
                if (fd >= 0) ::close(fd);
            }
        });
    }
    void flood(int port) {
        worker_ = std::thread([this, port] {
            const int fd = udpFrom("127.0.0.2");
            if (fd < 0) return;
            uint32_t nonce = 1;
            while (!done_) {
                for (int i = 0; i < 20; ++i) sendQuery(fd, port, ++nonce);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ::close(fd);
        });
    }
    void stop() {
        done_ = true;
        if (worker_.joinable()) worker_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread worker_;
};

// What troubles the lobby of a three-pilot game, and when.
enum class Trouble {
    probes,                // a connect-and-close on each play port before the pilots come
    scan,                  // a scan of the whole port range, before and between the pilots
    stopped,               // player 2 stopped (SIGSTOP) as the last seat fills
    closedAtFill,          // player 2 gone (killed) at the moment the last seat fills
    dribblers,             // 14 callers dribbling at the door as the pilots come
    finderFlood,           // a flood of finder queries from one address
    latePilot,             // a pilot who calls while the server is at its key prompt
    keyNeverPressed,       // the server's pilot never presses his key
    serverStoppedAtKey,    // the server stopped (SIGSTOP) at its key prompt
    secondStoppedAtKey,    // player 2 stopped at his key prompt
    thirdStoppedAtKey,     // player 3 stopped at his key prompt
    serverStoppedInLobby,  // the server stopped while a client waits for the others
    serverStoppedAtDoor,   // the server stopped before a client calls
};

// The pilot stopped at his key prompt, or 0.
int stoppedAtKey(Trouble t) {
    switch (t) {
        case Trouble::serverStoppedAtKey: return 1;
        case Trouble::secondStoppedAtKey: return 2;
        case Trouble::thirdStoppedAtKey: return 3;
        default: return 0;
    }
}

const char* troubleName(Trouble t) {
    switch (t) {
        case Trouble::probes: return "a connect-and-close on each play port";
        case Trouble::scan: return "a scan of the port range";
        case Trouble::stopped: return "player 2 stopped as the last seat fills";
        case Trouble::closedAtFill: return "player 2 gone as the last seat fills";
        case Trouble::dribblers: return "14 dribbling callers";
        case Trouble::finderFlood: return "a finder flood";
        case Trouble::latePilot: return "a late pilot at the key prompt";
        case Trouble::keyNeverPressed: return "the server's key never pressed";
        case Trouble::serverStoppedAtKey: return "the server stopped at its key prompt";
        case Trouble::secondStoppedAtKey: return "player 2 stopped at his key prompt";
        case Trouble::thirdStoppedAtKey: return "player 3 stopped at his key prompt";
        case Trouble::serverStoppedInLobby: return "the server stopped in the lobby";
        case Trouble::serverStoppedAtDoor: return "the server stopped before a client calls";
    }
    return "?";
}

void knockAndClose(int port) {
    const int fd = knock(port);
    if (fd >= 0) ::close(fd);
}

void scanPorts(int base) {
    for (int port = base; port <= base + 9; ++port) knockAndClose(port);
}

// Waits until the pilot has printed text; when, or none after seconds.
std::optional<Clock::time_point> whenSaid(Pilot& p, const std::string& text, double seconds) {
    if (!Game::waitFor(p, text, seconds)) return std::nullopt;
    return Clock::now();
}

// Every machine of a game of three is at its key prompt, and the victim's
// machine is stopped there (SIGSTOP). The others, whose pilots pressed
// their keys, wait for the first frame without spinning; within the first
// frame's wait (15 seconds, and the half second by which a client outwaits
// the server) each says who stopped and how, then ends with the scoreboard.
// Continued, the victim ends too.
void stopsAtTheKeyPrompt(Game& game, int victim) {
    for (Pilot& p : game.pilots) {
        ASSERT_TRUE(Game::waitFor(p, "Press any key to start", 20)) << game.report();
    }
    Pilot& stopped = game.pilots[static_cast<std::size_t>(victim - 1)];
    ::kill(stopped.pid, SIGSTOP);
    const auto stoppedAt = Clock::now();
    std::vector<Pilot*> others;
    for (Pilot& p : game.pilots) {
        if (p.player != victim) others.push_back(&p);
    }
    expectQuietWait(others, 3, "a pilot is stopped at his key prompt");
    const std::string who = "Player " + std::to_string(victim) + " (" + pilotName(victim) + ")";
    for (Pilot* p : others) {
        SCOPED_TRACE("player " + std::to_string(p->player));
        const std::string why =
            victim == 1      ? "\nThe server did not begin play; it stopped answering.\n"
            : p->player == 1 ? "\n" + who + " has left the game: he stopped answering.\n"
                             : "\n" + who + " has left the game.\n";
        const auto said = whenSaid(*p, why, 30);
        ASSERT_TRUE(said.has_value()) << game.report();
        EXPECT_GE(*said - stoppedAt, std::chrono::seconds(12)) << game.report();
        EXPECT_LE(*said - stoppedAt, std::chrono::seconds(20)) << game.report();
    }
    // The scoreboard's own waits follow: a few seconds for the others to
    // come, six for an entry that does not.
    for (Pilot* p : others) {
        const auto until = stoppedAt + std::chrono::seconds(45);
        while (p->running() && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            p->reap();
        }
        SCOPED_TRACE("player " + std::to_string(p->player));
        EXPECT_FALSE(p->running()) << game.report();
        EXPECT_EQ(p->status, 0) << game.report();
        EXPECT_EQ(count(p->out(), "left the game"), victim == 1 ? 0u : 1u) << game.report();
        EXPECT_NE(boardOf(p->out()), "") << game.report();
        EXPECT_NE(p->out().find(who + " did not report a final score."), std::string::npos)
            << game.report();
    }
    ::kill(stopped.pid, SIGCONT);
    EXPECT_TRUE(game.waitAll(40)) << game.report();
}

// The server of a game of three stops (SIGSTOP) while player 2 waits in
// the lobby for the others. That wait may rightly last minutes: as long as
// the server runs, player 2 waits on, without spinning. Once it is stopped,
// player 2 gives up within the silence it allows (15 seconds, and the two
// between its questions), with a line that says so, and status 1 as for a
// server that left the lobby. Stopped before he calls (the system still
// takes his call at the door), he gives up on its silence the same way.
void serverStopsInTheLobby(Game& game, bool beforeTheCall) {
    Pilot& server = game.pilots[0];
    Clock::time_point stoppedAt;
    if (beforeTheCall) {
        ::kill(server.pid, SIGSTOP);
        stoppedAt = Clock::now();
        game.spawn(2, {"127.0.0.1", "--fps=30"});
    }
    Pilot& two = game.pilots[1];
    if (beforeTheCall) {
        // His own start-up is no wait.
        EXPECT_TRUE(Game::waitFor(two, "connecting to server...", 10)) << game.report();
        std::this_thread::sleep_for(std::chrono::seconds(1));
    } else {
        expectQuietWait({&server, &two}, 20, "player 2 waits for the others");
        two.reap();
        ASSERT_TRUE(two.running()) << game.report();
        ::kill(server.pid, SIGSTOP);
        stoppedAt = Clock::now();
    }
    expectQuietWait({&two}, 3, "player 2 waits for a stopped server");
    const auto until = stoppedAt + std::chrono::seconds(30);
    while (two.running() && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        two.reap();
    }
    ASSERT_FALSE(two.running()) << game.report();
    EXPECT_GE(two.ended - stoppedAt, std::chrono::seconds(12)) << game.report();
    EXPECT_LE(two.ended - stoppedAt, std::chrono::seconds(20)) << game.report();
    EXPECT_EQ(two.status, 1) << game.report();
    EXPECT_NE(two.err().find("\nError: the server stopped answering in the lobby (silent for 15 "
                             "seconds).\n"),
              std::string::npos)
        << game.report();
    ::kill(server.pid, SIGCONT);
    server.stop();
}

// One game of three whose lobby meets the trouble: the pilots who can still
// play do, quickly let in, every machine says who left and ends with its
// statistics and the scoreboard, and no machine spins while it waits.
void playThrough(const fs::path& dir, Trouble trouble) {
    SCOPED_TRACE(troubleName(trouble));
    Game game;
    game.dir = dir;
    const int lobby = game.base;
    // One pilot's key waits on a pipe: the server's in the late pilot's
    // game (pressed when the test says so) and where it is never pressed,
    // the stopped pilot's where he is stopped at the prompt; everyone
    // else's is pressed at once.
    int keyboard[2] = {-1, -1};
    const int keyLater = trouble == Trouble::latePilot || trouble == Trouble::keyNeverPressed
                             ? 1
                             : stoppedAtKey(trouble);
    auto spawnPilot = [&](int player, const std::vector<std::string>& args) -> Pilot& {
        if (player != keyLater) return game.spawn(player, args);
        EXPECT_EQ(::pipe2(keyboard, O_CLOEXEC), 0);
        const std::string name = pilotName(player) + "\n";
        EXPECT_EQ(::write(keyboard[1], name.data(), name.size()),
                  static_cast<ssize_t>(name.size()));
        Pilot& p = game.spawn(player, args, "", keyboard[0]);
        ::close(keyboard[0]);
        return p;
    };
    struct KeyboardCloser {
        int* fd;
        ~KeyboardCloser() {
            if (*fd >= 0) ::close(*fd);
        }
    } closer{&keyboard[1]};
    Pilot& server = spawnPilot(1, {"-#3", "-*90", "--fps=30"});
    ASSERT_TRUE(Game::waitFor(server, "Waiting for players to join", 60)) << game.report();

    Strangers strangers;
    switch (trouble) {
        case Trouble::probes:
            for (int p = 2; p <= 3; ++p) knockAndClose(lobby + p);
            break;
        case Trouble::scan: scanPorts(lobby); break;
        case Trouble::dribblers: strangers.dribble(lobby, 14); break;
        case Trouble::finderFlood: strangers.flood(lobby); break;
        default: break;
    }
    if (trouble == Trouble::finderFlood) {
        // The flood spends its own address's answers only.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        for (uint32_t n = 1; n <= 3; ++n) EXPECT_TRUE(gameFound(lobby, 0x5EED0000 + n)) << n;
    } else {
        expectQuietWait({&server}, 3, "the lobby waits");
    }

    const std::vector<std::string> client = {"127.0.0.1", "--fps=30"};
    auto join = [&](int player) -> Pilot& {
        const auto asked = Clock::now();
        Pilot& p = spawnPilot(player, client);
        EXPECT_TRUE(Game::waitFor(p, "Connected to server", 30)) << game.report();
        EXPECT_LT(Clock::now() - asked, std::chrono::seconds(10)) << game.report();
        return p;
    };
    if (trouble == Trouble::serverStoppedAtDoor) {
        serverStopsInTheLobby(game, true);
        return;
    }
    join(2);
    if (trouble == Trouble::serverStoppedInLobby) {
        serverStopsInTheLobby(game, false);
        return;
    }
    if (trouble == Trouble::scan) scanPorts(lobby);
    if (trouble == Trouble::stopped || trouble == Trouble::closedAtFill) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // his play port opened
        ::kill(game.pilots[1].pid, SIGSTOP);
    }
    join(3);
    if (stoppedAtKey(trouble) != 0) {
        stopsAtTheKeyPrompt(game, stoppedAtKey(trouble));
        return;
    }
    Pilot& two = game.pilots[1];
    Pilot& three = game.pilots[2];
    if (trouble == Trouble::closedAtFill) {
        // Player 3 at his key prompt: the settings have gone out to both,
        // so the seat is no longer a lobby seat that a close gives back.
        EXPECT_TRUE(Game::waitFor(three, "Press any key to start", 20)) << game.report();
        // Killed while still stopped: continued first, he could answer the
        // settings before he died.
        ::kill(two.pid, SIGKILL);
        two.stop();
        EXPECT_TRUE(Game::waitFor(server,
                                  "Player 2 (P2) left as the game began; it begins without him.\n",
                                  8))
            << game.report();
    }
    if (trouble == Trouble::stopped) {
        // The server waits for his answer to the settings, and player 3
        // for the first frame.
        expectQuietWait({&server, &three}, 3, "player 2 is stopped");
        EXPECT_TRUE(Game::waitFor(server,
                                  "Player 2 (P2) stopped answering and was let go after 5 "
                                  "seconds; the game begins without him.\n",
                                  8))
            << game.report();
    }
    if (trouble == Trouble::latePilot) {
        ASSERT_TRUE(Game::waitFor(server, "Press any key to start", 20)) << game.report();
        expectQuietWait({&server, &two, &three}, 3, "the server is at its key prompt");
        EXPECT_TRUE(gameFound(lobby, 0xC0FFEE)) << game.report();
        const auto called = Clock::now();
        Pilot& late = game.spawn(4, client);
        const auto until = Clock::now() + std::chrono::seconds(8);
        while (late.running() && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            late.reap();
        }
        EXPECT_EQ(late.status, 1) << game.report();
        EXPECT_LT(late.ended - called, std::chrono::seconds(5)) << game.report();
        EXPECT_NE(late.err().find("The game at 127.0.0.1 has already begun or is full.\n"),
                  std::string::npos)
            << game.report();
        ASSERT_EQ(::write(keyboard[1], "k", 1), 1);
    }
    strangers.stop();

    // Every machine still in the game ends with its statistics and the one
    // scoreboard, and waits for the scoreboard without spinning.
    const bool twoPlays = trouble != Trouble::stopped && trouble != Trouble::closedAtFill;
    std::vector<Pilot*> survivors = {&server, &three};
    if (twoPlays) survivors.push_back(&two);
    for (Pilot* p : survivors) {
        EXPECT_TRUE(Game::waitFor(*p, "Local Information:", 40)) << game.report();
    }
    expectQuietWait(survivors, 2, "the scoreboard is awaited");
    if (trouble == Trouble::stopped) ::kill(two.pid, SIGCONT);
    EXPECT_TRUE(game.waitAll(40)) << game.report();
    const std::string board = boardOf(server.out());
    for (Pilot* p : survivors) {
        SCOPED_TRACE("player " + std::to_string(p->player));
        const std::string out = p->out();
        EXPECT_EQ(p->status, 0) << game.report();
        EXPECT_FALSE(board.empty()) << game.report();
        EXPECT_EQ(boardOf(out), board) << game.report();
        // The frame rate counts play only, not the wait for the others.
        const auto at = out.find(" frames/second.");
        ASSERT_NE(at, std::string::npos) << out;
        const double fps = std::stod(out.substr(out.rfind(" = ", at) + 3));
        EXPECT_GE(fps, 20.0) << out;
        if (!twoPlays && p->player == 3) {
            EXPECT_EQ(count(out, "Player 2 (P2) has left the game.\n"), 1u) << out;
        }
        // A pilot who takes his time at the key prompt is nobody's fault:
        // play begins by itself and nobody is let go.
        if (trouble == Trouble::keyNeverPressed) {
            EXPECT_EQ(out.find(") has left the game"), std::string::npos) << out;
            EXPECT_EQ(out.find("did not begin play"), std::string::npos) << out;
        }
    }
    if (trouble == Trouble::stopped) {
        // Continued, he learns that the game went on without him.
        EXPECT_EQ(two.status, 0) << game.report();
        EXPECT_NE(two.out().find("The server closed the connection before play began."),
                  std::string::npos)
            << game.report();
    }
}

TEST_F(NetworkFaults, TroubleAtTheLobbyCostsNoSeatAndNoWaitWithoutEnd) {
    int n = 0;
    for (Trouble t :
         {Trouble::probes, Trouble::scan, Trouble::stopped, Trouble::closedAtFill,
          Trouble::dribblers, Trouble::finderFlood, Trouble::latePilot, Trouble::keyNeverPressed,
          Trouble::serverStoppedAtKey, Trouble::secondStoppedAtKey, Trouble::thirdStoppedAtKey,
          Trouble::serverStoppedInLobby, Trouble::serverStoppedAtDoor}) {
        playThrough(dir_ / ("trouble" + std::to_string(n++)), t);
    }
}

TEST_F(NetworkFaults, PortsInMessagesAreTheTcpPortsInUse) {
    // A play port taken by another program.
    Game game;
    game.dir = dir_;
    const int taken = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(taken, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(static_cast<uint16_t>(game.base + 2));
    a.sin6_addr = in6addr_any;
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    game.spawn(1, {"-#2"});
    ASSERT_TRUE(game.waitAll(20)) << game.report();
    ::close(taken);
    EXPECT_EQ(game.pilots[0].status, 1);
    const std::string err = game.pilots[0].err();
    EXPECT_NE(err.find("Error: cannot listen on TCP port " + std::to_string(game.base + 2) + "."),
              std::string::npos)
        << err;

    // No server: one line with the host, the TCP port and the hint, then
    // at most one a ten seconds.
    Game lonely;
    lonely.dir = dir_ / "lonely";
    Pilot& c = lonely.spawn(2, {"127.0.0.1"});
    std::this_thread::sleep_for(std::chrono::seconds(12));
    c.stop();
    const std::string said = c.err();
    EXPECT_NE(said.find("No game server answers at 127.0.0.1 (TCP port " +
                        std::to_string(lonely.base) + ") yet"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("--port-base"), std::string::npos) << said;
    EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 3) << said;
}

}  // namespace
}  // namespace starwake
