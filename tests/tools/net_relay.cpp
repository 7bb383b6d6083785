// SPDX-License-Identifier: GPL-2.0-or-later
// A slow network for the network game's tests: listens on the lobby and play
// ports of one port base on loopback and forwards every connection to the
// same port of another base, holding every block back by a delay of
// DELAY +/- JITTER milliseconds in each direction, in order, and now and then
// stalling one direction of a connection for STALL milliseconds.
//
//   net_relay LISTEN_BASE TARGET_BASE [DELAY_MS JITTER_MS STALL_MS STALL_EVERY_MS LIFETIME_S]
//
// Defaults: 50, 10, 700, 4000, 300. A stall starts in a direction with a
// chance such that it comes about once every STALL_EVERY_MS while data flows.
// The relay ends by itself after LIFETIME_S seconds, or on SIGTERM.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Block {
    Clock::time_point due;
    std::string bytes;
};

// One direction of a relayed connection.
struct Direction {
    int from = -1;
    int to = -1;
    std::deque<Block> queue;
    Clock::time_point lastDue{};
    Clock::time_point stalledUntil{};
    bool fromClosed = false;
    bool closePassed = false;
};

struct Pair {
    Direction up;    // client to server
    Direction down;  // server to client
    bool done = false;
};

volatile sig_atomic_t stopping = 0;
void onTerm(int) { stopping = 1; }

int listenOn(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
        std::fprintf(stderr, "net_relay: cannot listen on port %d\n", port);
        std::exit(1);
    }
    return fd;
}

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: net_relay LISTEN_BASE TARGET_BASE [DELAY_MS JITTER_MS STALL_MS "
                     "STALL_EVERY_MS LIFETIME_S]\n");
        return 2;
    }
    const int listenBase = std::atoi(argv[1]);
    const int targetBase = std::atoi(argv[2]);
    const int delayMs = argc > 3 ? std::atoi(argv[3]) : 50;
    const int jitterMs = argc > 4 ? std::atoi(argv[4]) : 10;
    const int stallMs = argc > 5 ? std::atoi(argv[5]) : 700;
    const int stallEveryMs = argc > 6 ? std::atoi(argv[6]) : 4000;
    const int lifetimeS = argc > 7 ? std::atoi(argv[7]) : 300;
    ::signal(SIGTERM, onTerm);
    ::signal(SIGPIPE, SIG_IGN);

    // The lobby port and the play ports of players 2 to 9.
    std::vector<int> offsets = {0, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<int> listeners;
    for (int off : offsets) listeners.push_back(listenOn(listenBase + off));
    std::printf("net_relay: ready\n");
    std::fflush(stdout);

    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> jitter(-jitterMs, jitterMs);
    std::vector<Pair*> pairs;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(lifetimeS);
    Clock::time_point lastStallCheck = Clock::now();

    while (!stopping && Clock::now() < end) {
        std::vector<pollfd> fds;
        for (int fd : listeners) fds.push_back({fd, POLLIN, 0});
        std::vector<Direction*> readers;
        for (Pair* p : pairs) {
            for (Direction* d : {&p->up, &p->down}) {
                if (!d->fromClosed) {
                    fds.push_back({d->from, POLLIN, 0});
                    readers.push_back(d);
                }
            }
        }
        ::poll(fds.data(), fds.size(), 2);
        const Clock::time_point now = Clock::now();

        for (std::size_t i = 0; i < listeners.size(); ++i) {
            if ((fds[i].revents & POLLIN) == 0) continue;
            const int client = ::accept(listeners[i], nullptr, nullptr);
            if (client < 0) continue;
            const int server = connectTo(targetBase + offsets[i]);
            if (server < 0) {
                ::close(client);  // nobody there: the open is refused, as it would be
                continue;
            }
            int one = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            Pair* p = new Pair;
            p->up.from = client;
            p->up.to = server;
            p->down.from = server;
            p->down.to = client;
            pairs.push_back(p);
        }

        for (std::size_t k = 0; k < readers.size(); ++k) {
            const pollfd& f = fds[listeners.size() + k];
            if (f.revents == 0) continue;
            Direction* d = readers[k];
            char buf[4096];
            const ssize_t n = ::recv(d->from, buf, sizeof buf, 0);
            if (n <= 0) {
                d->fromClosed = true;
                continue;
            }
            // In order: a block is never due before the one ahead of it.
            Clock::time_point due = now + std::chrono::milliseconds(delayMs + jitter(rng));
            if (due < d->lastDue) due = d->lastDue;
            d->lastDue = due;
            d->queue.push_back({due, std::string(buf, static_cast<std::size_t>(n))});
        }

        // Now and then one direction stalls.
        if (now - lastStallCheck >= std::chrono::milliseconds(100)) {
            lastStallCheck = now;
            for (Pair* p : pairs) {
                for (Direction* d : {&p->up, &p->down}) {
                    if (d->stalledUntil > now || d->queue.empty()) continue;
                    std::uniform_int_distribution<int> chance(0, stallEveryMs / 100);
                    if (chance(rng) == 0)
                        d->stalledUntil = now + std::chrono::milliseconds(stallMs);
                }
            }
        }

        for (Pair* p : pairs) {
            for (Direction* d : {&p->up, &p->down}) {
                while (!d->queue.empty() && d->queue.front().due <= now && d->stalledUntil <= now) {
                    const std::string& b = d->queue.front().bytes;
                    ::send(d->to, b.data(), b.size(), MSG_NOSIGNAL);
                    d->queue.pop_front();
                }
                if (d->fromClosed && d->queue.empty() && !d->closePassed) {
                    // Pass the close on once everything before it is out.
                    d->closePassed = true;
                    ::shutdown(d->to, SHUT_WR);
                }
            }
            if (p->up.fromClosed && p->down.fromClosed && p->up.queue.empty() &&
                p->down.queue.empty() && !p->done) {
                p->done = true;
                ::close(p->up.from);
                ::close(p->down.from);
            }
        }
    }
    return 0;
}
