// SPDX-License-Identifier: GPL-2.0-or-later
// The network under a frame: a client sends its 60-byte block and waits for
// the server's 494-byte reply, through the socket kit and the connection
// helpers on both sides, beside the same ping-pong over plain blocking
// sockets; the two take turns for a few rounds, so that a busy moment of
// the machine falls on both alike, and each round of the kit is set against
// the plain round just before it. Then what waiting costs: the processor
// time and the wake-ups of a machine waiting in receive for a peer slow to
// answer, and of the whole game waiting in its lobbies (a server waiting
// for its last pilot, and a client that has joined it waiting for the
// first frame). Last, the network system calls a frame of a game of three
// machines at the default frame rate, traced by strace on the server and a
// client.
//
//   bench_kit [--port-base=N] [ROUNDS]
//       the kit listens on port N and the plain sockets on N + 1, the games
//       on N to N + 9 (default: a free base, chosen as the network tests
//       choose theirs); ROUNDS (default 5) rounds of each
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_common.h"
#include "host/network/socket_kit.h"
#include "integration/port_base.h"
#include "net/connection.h"
#include "net/tcp_kit.h"

using namespace starwake;
using namespace starwake::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int CLIENT_BLOCK = 60;
constexpr int SERVER_BLOCK = 494;
constexpr int ROUND_TRIPS = 4000;

void startKit(int portBase) {
    host::SocketKitSettings settings;
    settings.portBase = portBase;
    host::installSocketKit(settings);
    // No file of its own: the kit's start needs none to read, so give it an
    // empty one.
    char path[] = "/tmp/starwake-bench-XXXXXX";
    const int fd = ::mkstemp(path);
    ::close(fd);
    tcpKit.setConfigFile(path);
    if (tcpKit.init() != 0) std::abort();
    ::unlink(path);
}

// A kit server in a child process; returns once it listens.
[[noreturn]] void kitServer(int portBase, int rounds, int delayMs, int ready);

pid_t startKitServer(int portBase, int rounds, int delayMs) {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    std::fflush(nullptr);
    const pid_t server = ::fork();
    if (server == 0) {
        ::close(fds[0]);
        kitServer(portBase, rounds, delayMs, fds[1]);
    }
    ::close(fds[1]);
    char listening = 0;
    if (::read(fds[0], &listening, 1) != 1) {
        std::fprintf(stderr, "bench_kit: the kit could not listen on port %d\n", portBase);
        std::exit(1);
    }
    ::close(fds[0]);
    return server;
}

// The server's side through the kit: answer every block, or after a delay
// answer once. It says on `ready` when it listens.
[[noreturn]] void kitServer(int portBase, int rounds, int delayMs, int ready) {
    startKit(portBase);
    const int h = tcpKit.listen(host::GAME_PORT_BASE);
    if (::write(ready, "l", 1) != 1) std::_Exit(3);
    ::close(ready);
    int eventClass = 0;
    int data = 0;
    while (!(tcpKit.getEvent(EVENT_CLASS_CONNECTION, &eventClass, &data) == CONOPEN && data == h)) {
    }
    uint8_t in[CLIENT_BLOCK];
    uint8_t out[SERVER_BLOCK] = {};
    if (delayMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        sendBlock(h, out, SERVER_BLOCK);
    }
    for (int i = 0; i < rounds; ++i) {
        if (receiveBlock(h, in, CLIENT_BLOCK) != CLIENT_BLOCK) std::_Exit(2);
        out[0] = in[0];
        sendBlock(h, out, SERVER_BLOCK);
    }
    std::_Exit(0);
}

int kitClient(int portBase) {
    startKit(portBase);
    const hostrecord* host = tcpKit.lookupHost("127.0.0.1");
    for (int tries = 0; tries < 2000; ++tries) {
        const int h = openConnection(host, 0, host::GAME_PORT_BASE);
        if (h >= 0) return h;
        drainErrors();
        tcpKit.poll(0);
    }
    std::abort();
}

double kitRoundTrips(int portBase, int rounds) {
    const pid_t server = startKitServer(portBase, rounds, 0);
    const int h = kitClient(portBase);
    uint8_t out[CLIENT_BLOCK] = {};
    uint8_t in[SERVER_BLOCK];
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        out[0] = static_cast<uint8_t>(i);
        sendBlock(h, out, CLIENT_BLOCK);
        if (receiveBlock(h, in, SERVER_BLOCK) != SERVER_BLOCK || in[0] != out[0]) std::abort();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    tcpKit.close(h);
    ::waitpid(server, nullptr, 0);
    tcpKit.shutdown();
    return seconds;
}

bool readWhole(int fd, uint8_t* buffer, int length) {
    int got = 0;
    while (got < length) {
        const ssize_t n = ::recv(fd, buffer + got, static_cast<size_t>(length - got), 0);
        if (n <= 0) return false;
        got += static_cast<int>(n);
    }
    return true;
}

void noDelay(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

double rawRoundTrips(int port, int rounds) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener, 1) != 0) {
        std::fprintf(stderr, "bench_kit: cannot listen on port %d\n", port);
        std::exit(1);
    }
    const pid_t server = ::fork();
    if (server == 0) {
        const int fd = ::accept(listener, nullptr, nullptr);
        noDelay(fd);
        uint8_t in[CLIENT_BLOCK];
        uint8_t out[SERVER_BLOCK] = {};
        while (readWhole(fd, in, CLIENT_BLOCK)) {
            out[0] = in[0];
            ::send(fd, out, SERVER_BLOCK, MSG_NOSIGNAL);
        }
        std::_Exit(0);
    }
    ::close(listener);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    noDelay(fd);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
    uint8_t out[CLIENT_BLOCK] = {};
    uint8_t in[SERVER_BLOCK];
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        out[0] = static_cast<uint8_t>(i);
        ::send(fd, out, CLIENT_BLOCK, MSG_NOSIGNAL);
        if (!readWhole(fd, in, SERVER_BLOCK) || in[0] != out[0]) std::abort();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(fd);
    ::waitpid(server, nullptr, 0);
    return seconds;
}

// ---- What waiting costs --------------------------------------------------

// What a process has used so far, over all its threads: nanoseconds on a
// processor and the times it went to sleep of its own accord (each one a
// wake-up later).
struct Usage {
    double cpuNs = 0;
    double wakeUps = 0;
};

Usage usageOf(pid_t pid) {
    Usage u;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (dir == nullptr) return u;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string task = tasks + "/" + e->d_name;
        std::ifstream sched(task + "/schedstat");
        double ns = 0;
        if (sched >> ns) u.cpuNs += ns;
        std::ifstream status(task + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                u.wakeUps += std::atof(line.c_str() + 24);
        }
    }
    ::closedir(dir);
    return u;
}

void printWait(const char* what, const Usage& before, const Usage& after, double seconds) {
    std::printf("  %-48s %6.3f%% of a core, %6.0f wake-ups a second\n", what,
                100.0 * (after.cpuNs - before.cpuNs) / (seconds * 1e9),
                (after.wakeUps - before.wakeUps) / seconds);
}

// A client waits in receive while its server takes two seconds to answer.
void idleWait(int portBase) {
    const pid_t server = startKitServer(portBase, 0, 2000);
    const int h = kitClient(portBase);
    uint8_t in[SERVER_BLOCK];
    const Usage before = usageOf(::getpid());
    const auto start = Clock::now();
    if (receiveBlock(h, in, SERVER_BLOCK) != SERVER_BLOCK) std::abort();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const Usage after = usageOf(::getpid());
    tcpKit.close(h);
    ::waitpid(server, nullptr, 0);
    tcpKit.shutdown();
    printWait("the kit, waiting in receive", before, after, wall);
}

// The game itself, headless, in a directory of its own, its answers to the
// console's questions (the pilot's name, then a key) waiting on its input.
pid_t startGame(const std::string& dir, int player, const std::vector<std::string>& options,
                const std::string& program = STARWAKE_EXE) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/in") << "Waiting" << player << "\nk";
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    const int i = ::open("in", O_RDONLY);
    const int o = ::open("out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(i, 0);
    ::dup2(o, 1);
    ::dup2(o, 2);
    std::vector<char*> argv;
    std::string exe = program;
    argv.push_back(exe.data());
    std::vector<std::string> words = options;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
}

// Asks a game to stop as a user would (the stop signal), then, if it has
// not gone within two seconds, ends it.
void stopGame(pid_t pid) {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// A server of three waits in its lobby with one client joined; the client
// waits for the game's first frame. Both measured over the same seconds.
void lobbyWait(int portBase) {
    char made[] = "/tmp/starwake-bench-XXXXXX";
    if (::mkdtemp(made) == nullptr) return;
    const std::string dir = made;
    const std::string port = "--port-base=" + std::to_string(portBase);
    const pid_t server = startGame(dir + "/server", 1, {"--headless", "-M", port, "-#3"});
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const pid_t client = startGame(dir + "/client", 2, {"--headless", "-M", port, "127.0.0.1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    constexpr double SECONDS = 10.0;
    const Usage serverBefore = usageOf(server);
    const Usage clientBefore = usageOf(client);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(SECONDS));
    const Usage serverAfter = usageOf(server);
    const Usage clientAfter = usageOf(client);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const bool bothThere =
        ::waitpid(server, nullptr, WNOHANG) == 0 && ::waitpid(client, nullptr, WNOHANG) == 0;
    stopGame(client);
    stopGame(server);
    if (!bothThere || serverAfter.cpuNs == 0 || clientAfter.cpuNs == 0) {
        std::printf("  the game's lobbies: a game ended early (see %s)\n", dir.c_str());
        return;
    }
    printWait("the game, a server in its lobby", serverBefore, serverAfter, wall);
    printWait("the game, a client waiting for the first frame", clientBefore, clientAfter, wall);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// ---- System calls a frame -------------------------------------------------

constexpr long COUNTED_FRAMES = 300;  // 10 seconds at the default frame rate
constexpr int SERVER_BLOCK_BYTES = 494;
constexpr int CLIENT_BLOCK_BYTES = 60;

// The network calls of one machine in play, from a trace by strace: only
// those between its first and its last frame block sent (the lobby and the
// scoreboard left out), over the frame blocks it sent. A poll with the stop
// signal's wake-up alone is the frame's pacing, not the network.
void printCalls(const char* who, const std::string& path, int blockBytes, int blocksAFrame) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const std::string sent = "= " + std::to_string(blockBytes);
    const auto isBlock = [&](const std::string& l) {
        return l.find("sendto(") != std::string::npos && l.size() >= sent.size() &&
               l.compare(l.size() - sent.size(), sent.size(), sent) == 0;
    };
    std::size_t first = lines.size();
    std::size_t last = 0;
    long blocks = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!isBlock(lines[i])) continue;
        first = std::min(first, i);
        last = i;
        ++blocks;
    }
    const double frames = static_cast<double>(blocks - 1) / blocksAFrame;
    if (frames < 10) {
        std::printf("  %-7s too few frames in the trace (see %s)\n", who, path.c_str());
        return;
    }
    std::map<std::string, double> calls;
    double pacing = 0;
    for (std::size_t i = first + 1; i <= last; ++i) {
        const std::string& l = lines[i];
        const std::size_t open = l.find('(');
        if (open == std::string::npos || l.find("resumed>") != std::string::npos) continue;
        const std::size_t space = l.rfind(' ', open);
        const std::string name = l.substr(space == std::string::npos ? 0 : space + 1,
                                          open - (space == std::string::npos ? 0 : space + 1));
        // "ppoll([{fd=3, events=POLLIN}], 1, ..." waits for a stop alone.
        if (name == "ppoll" && l.find("}], 1,") != std::string::npos) {
            pacing += 1;
            continue;
        }
        calls[name] += 1;
    }
    double total = 0;
    std::printf("  %-7s", who);
    for (const auto& [name, n] : calls) {
        total += n;
        std::printf(" %s %.2f,", name.c_str(), n / frames);
    }
    std::printf(" network %.2f a frame (and %.2f pacing sleeps), %.0f frames\n", total / frames,
                pacing / frames, frames);
}

// A game of three machines at the default frame rate, headless, the server
// and the first client traced by strace (their network calls only).
void callsPerFrame(int portBase) {
    if (::access("/usr/bin/strace", X_OK) != 0) {
        std::printf("  (strace not found: the calls are not counted)\n");
        return;
    }
    char made[] = "/tmp/starwake-bench-XXXXXX";
    if (::mkdtemp(made) == nullptr) return;
    const std::string dir = made;
    const std::string port = "--port-base=" + std::to_string(portBase);
    const std::string frames = "-*" + std::to_string(COUNTED_FRAMES);
    const auto traced = [&](const char* who, std::vector<std::string> options) {
        std::vector<std::string> words = {
            "-f",
            "-o",
            dir + "/" + who + ".strace",
            "-e",
            "trace=sendto,recvfrom,sendmsg,recvmsg,ppoll,poll,ioctl,select,pselect6,epoll_wait",
            STARWAKE_EXE};
        words.insert(words.end(), options.begin(), options.end());
        return words;
    };
    std::vector<pid_t> games;
    games.push_back(startGame(dir + "/server", 1,
                              traced("server", {"--headless", "-M", port, "-#3", frames}),
                              "/usr/bin/strace"));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    games.push_back(startGame(dir + "/client", 2,
                              traced("client", {"--headless", "-M", port, "127.0.0.1"}),
                              "/usr/bin/strace"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    games.push_back(startGame(dir + "/other", 3, {"--headless", "-M", port, "127.0.0.1"}));
    // The game ends by itself after its frames; a minute is plenty.
    for (int i = 0; i < 6000 && !games.empty(); ++i) {
        std::erase_if(games, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == pid; });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (pid_t pid : games) stopGame(pid);
    if (!games.empty()) {
        std::printf("  the counted game did not end as it should (see %s)\n", dir.c_str());
        return;
    }
    printCalls("server", dir + "/server.strace", SERVER_BLOCK_BYTES, 2);
    printCalls("client", dir + "/client.strace", CLIENT_BLOCK_BYTES, 1);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

bool wholeNumber(const char* text, long least, long most, long* value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < least || v > most) return false;
    *value = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    long base = -1;
    long rounds = 5;
    for (int i = 1; i < argc; ++i) {
        const bool ok = std::strncmp(argv[i], "--port-base=", 12) == 0
                            ? wholeNumber(argv[i] + 12, 1, 65535 - 9, &base)
                            : wholeNumber(argv[i], 1, 1000, &rounds);
        if (!ok) {
            std::fprintf(stderr,
                         "bench_kit: bad argument '%s'\nusage: bench_kit [--port-base=N] "
                         "[ROUNDS]   (ports N to N + 9; default a free base; 5 rounds)\n",
                         argv[i]);
            return 2;
        }
    }
    if (base < 0) base = starwake::testing::freePortBase();
    if (base < 0) {
        std::fprintf(stderr, "bench_kit: no free port base found\n");
        return 1;
    }
    const int ports = static_cast<int>(base);
    printMachine();
    std::printf("ports %d to %d\n", ports, ports + 9);
    std::printf(
        "round trips of a %d-byte block and a %d-byte reply on loopback, %ld rounds of "
        "%d each, plain and kit in turn\n",
        CLIENT_BLOCK, SERVER_BLOCK, rounds, ROUND_TRIPS);
    // Warm up both paths, then measure them in turn.
    rawRoundTrips(ports + 1, 500);
    kitRoundTrips(ports, 500);
    std::vector<double> raw, kit, ratio;
    for (long r = 0; r < rounds; ++r) {
        const double plain = rawRoundTrips(ports + 1, ROUND_TRIPS);
        const double helped = kitRoundTrips(ports, ROUND_TRIPS);
        raw.push_back(plain / ROUND_TRIPS * 1e6);
        kit.push_back(helped / ROUND_TRIPS * 1e6);
        ratio.push_back(helped / plain);
    }
    const Spread p = spreadOf(raw);
    const Spread k = spreadOf(kit);
    const Spread q = spreadOf(ratio);
    std::printf("                    min   median      max\n");
    std::printf("plain sockets:  %8.2f %8.2f %8.2f us a round trip\n", p.min, p.median, p.max);
    std::printf("kit and helpers:%8.2f %8.2f %8.2f us a round trip\n", k.min, k.median, k.max);
    std::printf("kit / plain:    %8.2f %8.2f %8.2f (each round against its own plain one)\n", q.min,
                q.median, q.max);
    std::printf("what waiting costs (goal: at most 0.3%% of a core)\n");
    idleWait(ports);
    lobbyWait(ports);
    std::printf(
        "network system calls a frame in play, a game of three machines, %ld frames at "
        "the default rate (goal: a client at most 3, a server at most 2 a client and one "
        "wait)\n",
        COUNTED_FRAMES);
    callsPerFrame(ports);
    return 0;
}
