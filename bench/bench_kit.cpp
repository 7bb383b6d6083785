// The network under a frame: a client sends its 60-byte block and waits for
// the server's 494-byte reply, through the socket kit and the connection
// helpers on both sides, beside the same ping-pong over plain blocking
// sockets in the same run. Then the CPU time a machine spends while it
// waits two seconds in receive for a peer that is slow to answer.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/socket_kit.h"
#include "net/connection.h"
#include "net/tcp_kit.h"

using namespace starwake;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int CLIENT_BLOCK = 60;
constexpr int SERVER_BLOCK = 494;
constexpr int ROUND_TRIPS = 10000;

int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

void startKit(int portBase) {
    host::socketkitsettings settings;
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

// The server's side through the kit: answer every block, or after a delay
// answer once.
[[noreturn]] void kitServer(int portBase, int rounds, int delayMs) {
    startKit(portBase);
    const int h = tcpKit.listen(300);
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
        const int h = openConnection(host, 0, 300);
        if (h >= 0) return h;
        drainErrors();
        tcpKit.poll(0);
    }
    std::abort();
}

double kitRoundTrips(int rounds) {
    const int port = freePort();
    const pid_t server = ::fork();
    if (server == 0) kitServer(port, rounds, 0);
    const int h = kitClient(port);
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

double rawRoundTrips(int rounds) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    ::listen(listener, 1);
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

double cpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A client waits in receive while its server takes two seconds to answer.
void idleWait() {
    const int port = freePort();
    const pid_t server = ::fork();
    if (server == 0) kitServer(port, 0, 2000);
    const int h = kitClient(port);
    uint8_t in[SERVER_BLOCK];
    const double cpuBefore = cpuSeconds();
    const auto start = Clock::now();
    if (receiveBlock(h, in, SERVER_BLOCK) != SERVER_BLOCK) std::abort();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = cpuSeconds() - cpuBefore;
    tcpKit.close(h);
    ::waitpid(server, nullptr, 0);
    tcpKit.shutdown();
    std::printf("waiting in receive: %.3f s of CPU in %.3f s = %.2f%% of one core "
                "(goal: under 2%%)\n",
                cpu, wall, 100.0 * cpu / wall);
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("round trips of a %d-byte block and a %d-byte reply on loopback, %d of each\n",
                CLIENT_BLOCK, SERVER_BLOCK, ROUND_TRIPS);
    // Warm up both paths, then measure them side by side.
    rawRoundTrips(500);
    kitRoundTrips(500);
    const double raw = rawRoundTrips(ROUND_TRIPS);
    const double kit = kitRoundTrips(ROUND_TRIPS);
    std::printf("plain sockets:    %8.2f us a round trip\n", raw / ROUND_TRIPS * 1e6);
    std::printf("kit and helpers:  %8.2f us a round trip\n", kit / ROUND_TRIPS * 1e6);
    std::printf("kit / plain:      %8.2f\n", kit / raw);
    idleWait();
    return 0;
}
