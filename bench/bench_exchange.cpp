// The network game's exchange, measured beside plain TCP doing the same.
//
// For 2 and for 9 machines, processes on loopback run the game's own lobby
// and then exchangeFrame frame after frame, with nothing drawn. Beside them,
// in the same run, a raw harness of the same pattern and sizes: blocking
// sockets with TCP_NODELAY, each client writing a 60-byte request and
// reading a 494-byte reply, the server reading from each client in turn and
// writing to each. Raw and game take turns for a few rounds, so that a busy
// moment of the machine falls on both alike; printed are the frames a
// second of each and the game's rate over the raw rate of its own round,
// min, median and max over the rounds, and the server's frame-time
// distribution. Goals: the game at 80% or more of the raw rate with 2 and
// with 9 machines, no frame over 40 ms on a quiet machine. The system
// places the processes where it likes; --pin holds each machine to one
// processor core, the cores taken in turn (on a machine shared with other
// work a pinned process cannot move to an idle core, and the rates swing).
//
// Last, the whole game with 3 machines unlocked (--fps=0, headless), a few
// times over: the frame rate a player would feel, from the server's own
// statistics.
//
// Every game and harness listens on the ports from the port base on (the
// lobby's and the nine play ports): --port-base=N, or by default a free
// base chosen as the network tests choose theirs.
//
//   bench_exchange [--port-base=N] [--pin] [FRAMES [WHOLE_GAME_FRAMES [ROUNDS [MACHINES...]]]]
//       defaults 100000, 30000, 3, and 2 and 9 machines; 0 whole-game
//       frames leaves the whole game out. The whole game is a frame test
//       (-*N), whose count is 16-bit (-*200000 runs 3,392 frames): at most
//       32,767 frames a run; it runs ROUNDS times.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_common.h"
#include "core/game.h"
#include "core/options.h"
#include "host/network/socket_kit.h"
#include "integration/port_base.h"
#include "net/connection.h"
#include "net/exchange.h"
#include "net/lobby.h"
#include "sim/records.h"
#include "sim/world.h"

using namespace starwake;
using starwake::testing::freePortBase;
using namespace starwake::bench;
using Clock = std::chrono::steady_clock;

namespace {

struct Result {
    double seconds = 0;
    double p50 = 0, p99 = 0, p999 = 0, max = 0;  // milliseconds
    long over40 = 0;
};

Result summarize(std::vector<float>& ms, double seconds) {
    Result r;
    r.seconds = seconds;
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[static_cast<std::size_t>(q * (ms.size() - 1))]; };
    r.p50 = at(0.5);
    r.p99 = at(0.99);
    r.p999 = at(0.999);
    r.max = ms.back();
    r.over40 = std::count_if(ms.begin(), ms.end(), [](float v) { return v > 40.0f; });
    return r;
}

// With --pin, machine p stays on one processor core, the cores taken in
// turn: on a quiet machine the system then does not move the two harnesses
// around differently.
bool pinned = false;

void pinToCore(int p) {
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    const int cores = CPU_COUNT(&allowed);
    if (cores < 1) return;
    int wanted = (p - 1) % cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        if (wanted-- > 0) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        ::sched_setaffinity(0, sizeof one, &one);
        return;
    }
}

// Runs body(player) in n processes, player 1 (the server) reporting its
// Result through a pipe.
Result inProcesses(int n, void (*body)(int player, int base, long frames, int out), int base,
                   long frames) {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    std::vector<pid_t> pids;
    for (int p = 1; p <= n; ++p) {
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            if (pinned) pinToCore(p);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);  // the lobby's lines
            body(p, base, frames, fds[1]);
            std::fflush(nullptr);
            ::_exit(0);
        }
        pids.push_back(pid);
        if (p == 1) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ::close(fds[1]);
    Result r;
    if (::read(fds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) {
        std::fprintf(stderr, "bench_exchange: the server did not report\n");
    }
    ::close(fds[0]);
    for (pid_t pid : pids) ::waitpid(pid, nullptr, 0);
    return r;
}

// The game: its lobby, then its exchange frame after frame.
void gameMachine(int player, int base, long frames, int out) {
    host::SocketKitSettings settings;
    settings.portBase = base;
    std::string shipped = STARWAKE_SOURCE_DIR;
    shipped.append("/data/config.tel");
    settings.shippedConfigFiles = {shipped};
    host::installSocketKit(settings);
    configInfo.randomSeed = 1;
    configInfo.humanShield = 10;
    configInfo.droneShield = 4;
    shipType = 1;
    std::snprintf(pilotName, sizeof pilotName, "Bench%d", player);
    networkGame = 1;
    const int n = static_cast<int>(std::getenv("BENCH_N") ? std::atoi(std::getenv("BENCH_N")) : 2);
    if (player == 1) {
        playerNumber = 1;
        configInfo.playerCount = static_cast<int16_t>(n);
        serverLobby(shipType);
    } else {
        // Clients arrive one after another, in player order.
        std::this_thread::sleep_for(std::chrono::milliseconds(150 * (player - 1)));
        playerNumber = -1;
        std::strcpy(serverHost, "127.0.0.1");
        clientLobby(serverHost, shipType);
    }
    myShip.me.kind = KIND_HUMAN;
    std::vector<float> ms;
    ms.reserve(static_cast<std::size_t>(frames));
    const auto start = Clock::now();
    auto last = start;
    for (long f = 0; f < frames; ++f) {
        exchangeFrame();
        const auto now = Clock::now();
        ms.push_back(std::chrono::duration<float, std::milli>(now - last).count());
        last = now;
    }
    const double seconds = std::chrono::duration<double>(last - start).count();
    if (player == 1) {
        Result r = summarize(ms, seconds);
        if (::write(out, &r, sizeof r) < 0) std::abort();
    }
    // Every machine has its last block; give the clients time to read it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    tcpKit.shutdown();
}

bool fullRead(int fd, void* buf, std::size_t n) {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool fullWrite(int fd, const void* buf, std::size_t n) {
    const auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        const ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// The raw harness: the same requests and replies over plain sockets.
void rawMachine(int player, int base, long frames, int out) {
    const int n = static_cast<int>(std::getenv("BENCH_N") ? std::atoi(std::getenv("BENCH_N")) : 2);
    int one = 1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(base));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    uint8_t request[MYSHIP_SIZE] = {};
    uint8_t reply[NETSHIPS_SIZE] = {};
    std::vector<float> ms;
    ms.reserve(static_cast<std::size_t>(frames));
    if (player == 1) {
        const int l = ::socket(AF_INET, SOCK_STREAM, 0);
        ::setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(l, 16) != 0) {
            std::abort();
        }
        std::vector<int> clients;
        for (int p = 2; p <= n; ++p) {
            const int c = ::accept(l, nullptr, nullptr);
            ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            clients.push_back(c);
        }
        const auto start = Clock::now();
        auto last = start;
        for (long f = 0; f < frames; ++f) {
            for (int c : clients) fullRead(c, request, sizeof request);
            for (int c : clients) fullWrite(c, reply, sizeof reply);
            const auto now = Clock::now();
            ms.push_back(std::chrono::duration<float, std::milli>(now - last).count());
            last = now;
        }
        Result r = summarize(ms, std::chrono::duration<double>(last - start).count());
        if (::write(out, &r, sizeof r) < 0) std::abort();
        for (int c : clients) ::close(c);
        ::close(l);
    } else {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        while (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        for (long f = 0; f < frames; ++f) {
            fullWrite(s, request, sizeof request);
            fullRead(s, reply, sizeof reply);
        }
        ::close(s);
    }
}

// The whole game, unlocked and headless, with 3 machines: the server's
// frames a second, 0 when it printed none.
double wholeGame(int base, long frames) {
    const std::string exe = STARWAKE_EXE;
    char dir[] = "/tmp/starwake-bench-XXXXXX";
    if (::mkdtemp(dir) == nullptr) return 0;
    std::vector<pid_t> pids;
    for (int p = 1; p <= 3; ++p) {
        const std::string sub = std::string(dir) + "/m" + std::to_string(p);
        ::mkdir(sub.c_str(), 0755);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(sub.c_str()) != 0) ::_exit(126);
            const std::string name = "Pilot" + std::to_string(p) + "\nk";
            FILE* in = std::fopen("in", "w");
            std::fputs(name.c_str(), in);
            std::fclose(in);
            const int i = ::open("in", O_RDONLY);
            const int o = ::open("out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(i, 0);
            ::dup2(o, 1);
            ::dup2(e, 2);
            const std::string portArg = "--port-base=" + std::to_string(base);
            const std::string frameArg = "-*" + std::to_string(frames);
            if (p == 1) {
                ::execl(exe.c_str(), exe.c_str(), "--headless", "--fps=0", "-M", portArg.c_str(),
                        "-#3", frameArg.c_str(), static_cast<char*>(nullptr));
            } else {
                ::execl(exe.c_str(), exe.c_str(), "--headless", "--fps=0", "-M", portArg.c_str(),
                        "127.0.0.1", static_cast<char*>(nullptr));
            }
            ::_exit(127);
        }
        pids.push_back(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    for (pid_t pid : pids) ::waitpid(pid, nullptr, 0);
    // The server's statistics: "N frames in S seconds = F frames/second."
    FILE* f = std::fopen((std::string(dir) + "/m1/out").c_str(), "r");
    double fps = 0;
    long played = 0;
    if (f != nullptr) {
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr) {
            long n = 0;
            double seconds = 0, rate = 0;
            if (std::sscanf(line, "%ld frames in %lf seconds = %lf", &n, &seconds, &rate) == 3) {
                played = n;
                fps = rate;
            }
        }
        std::fclose(f);
    }
    if (fps == 0) {
        std::fprintf(stderr,
                     "bench_exchange: no frame rate in %s/m1/out (a run of a second or "
                     "less prints none)\n",
                     dir);
        return 0;
    }
    if (played != frames) {
        std::fprintf(stderr, "bench_exchange: the server played %ld frames of %ld (see %s)\n",
                     played, frames, dir);
        return 0;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return fps;
}

bool wholeNumber(const char* text, long least, long most, long* value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < least || v > most) return false;
    *value = v;
    return true;
}

constexpr const char* USAGE =
    "usage: bench_exchange [--port-base=N] [--pin] [FRAMES [WHOLE_GAME_FRAMES [ROUNDS "
    "[MACHINES...]]]]\n"
    "  defaults 100000, 30000, 3, and 2 and 9 machines (2 to 9); 0 whole-game frames leaves\n"
    "  the whole game out. The whole game is a frame test (-*N), whose count is 16-bit\n"
    "  (-*200000 runs 3,392 frames): at most 32767 frames a run; it runs ROUNDS times.\n"
    "  --port-base=N: the ports N to N + 9 (default: a free base, as the tests choose)\n"
    "  --pin: each machine held to one processor core\n";

// Frames a second of a round.
double rate(const Result& r, long frames) { return static_cast<double>(frames) / r.seconds; }

}  // namespace

int main(int argc, char** argv) {
    long frames = 100000;
    long wholeFrames = 30000;
    long rounds = 3;
    long base = -1;
    std::vector<int> machines;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        long v = 0;
        bool ok = true;
        if (std::strncmp(a, "--port-base=", 12) == 0) {
            ok = wholeNumber(a + 12, 1, 65535 - 9, &base);
        } else if (std::strcmp(a, "--pin") == 0) {
            pinned = true;
        } else if (positional == 0) {
            ok = wholeNumber(a, 1, 100000000, &frames);
            ++positional;
        } else if (positional == 1) {
            ok = wholeNumber(a, 0, 32767, &wholeFrames);
            ++positional;
        } else if (positional == 2) {
            ok = wholeNumber(a, 1, 1000, &rounds);
            ++positional;
        } else {
            ok = wholeNumber(a, 2, 9, &v);
            machines.push_back(static_cast<int>(v));
        }
        if (!ok) {
            std::fprintf(stderr, "bench_exchange: bad argument '%s'\n%s", a, USAGE);
            return 2;
        }
    }
    if (machines.empty()) machines = {2, 9};
    if (base < 0) base = freePortBase();
    if (base < 0) {
        std::fprintf(stderr, "bench_exchange: no free port base found\n");
        return 1;
    }
    const int ports = static_cast<int>(base);

    printMachine();
    std::printf("ports %d to %d%s\n", ports, ports + 9,
                pinned ? ", each machine held to one core" : "");
    std::printf("The exchange alone, %ld frames, on loopback, %ld rounds (raw and game in turn):\n",
                frames, rounds);
    bool failed = false;
    for (int n : machines) {
        ::setenv("BENCH_N", std::to_string(n).c_str(), 1);
        // Each round's own raw rate is the game's yardstick; the frames over
        // 40 ms are counted over every round of the game.
        std::vector<double> rawRates, gameRates, ratios;
        Result raw, game;  // the fastest round of each, for its distribution
        long over40 = 0;
        double worst = 0;
        for (long r = 0; r < rounds; ++r) {
            const Result rawRound = inProcesses(n, rawMachine, ports, frames);
            const Result gameRound = inProcesses(n, gameMachine, ports, frames);
            if (rawRound.seconds <= 0 || gameRound.seconds <= 0) {
                failed = true;
                continue;
            }
            rawRates.push_back(rate(rawRound, frames));
            gameRates.push_back(rate(gameRound, frames));
            ratios.push_back(100.0 * rawRound.seconds / gameRound.seconds);
            if (raw.seconds <= 0 || rawRound.seconds < raw.seconds) raw = rawRound;
            if (game.seconds <= 0 || gameRound.seconds < game.seconds) game = gameRound;
            over40 += gameRound.over40;
            worst = std::max(worst, gameRound.max);
        }
        if (ratios.empty()) continue;
        const Spread rr = spreadOf(rawRates);
        const Spread gr = spreadOf(gameRates);
        const Spread q = spreadOf(ratios);
        std::printf(" %d machines, frames a second min / median / max, and the fastest round:\n",
                    n);
        std::printf(
            "  %-16s %7.0f %7.0f %7.0f   p50 %.3f ms  p99 %.3f ms  p99.9 %.3f ms  max %.2f ms\n",
            "raw TCP", rr.min, rr.median, rr.max, raw.p50, raw.p99, raw.p999, raw.max);
        std::printf(
            "  %-16s %7.0f %7.0f %7.0f   p50 %.3f ms  p99 %.3f ms  p99.9 %.3f ms  max %.2f ms\n",
            "game's exchange", gr.min, gr.median, gr.max, game.p50, game.p99, game.p999, game.max);
        std::printf(
            "  game / raw rate of the same round: %.0f%% %.0f%% %.0f%% (goal 80%% or more); "
            "over every round of the game: frames over 40 ms %ld (goal 0), slowest frame "
            "%.2f ms\n",
            q.min, q.median, q.max, over40, worst);
    }
    if (wholeFrames > 0) {
        std::printf(
            "The whole game, 3 machines, unlocked, headless, %ld runs of %ld frames, "
            "frames a second on the server:\n",
            rounds, wholeFrames);
        std::fflush(stdout);
        std::vector<double> fps;
        for (long r = 0; r < rounds; ++r) {
            const double f = wholeGame(ports, wholeFrames);
            if (f > 0)
                fps.push_back(f);
            else
                failed = true;
        }
        if (!fps.empty()) {
            const Spread s = spreadOf(fps);
            std::printf("  min %.1f  median %.1f  max %.1f\n", s.min, s.median, s.max);
        }
    }
    if (failed) std::fprintf(stderr, "bench_exchange: some rounds failed and are left out\n");
    return failed ? 1 : 0;
}
