// SPDX-License-Identifier: GPL-2.0-or-later
// Port bases for network games of tests run side by side. A game with
// --port-base=N uses the ten ports N to N + 9 (the lobby's and the nine play
// ports). A base is a multiple of ten below the ports the system hands out
// on its own, its ten ports are free when it is chosen, and a lock file
// keeps it this test process's alone until the process ends, so two tests
// started at the same moment never share one.
#pragma once
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>

namespace starwake::testing {

// Whether TCP port p can be bound at 127.0.0.1 now.
inline bool portFree(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// A free base, reserved for this process; -1 when none is found.
inline int freePortBase() {
    std::mt19937 rng(
        static_cast<unsigned>(::getpid()) ^
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> pick(2000, 3200);
    for (int attempt = 0; attempt < 400; ++attempt) {
        const int base = pick(rng) * 10;
        const std::string lock = "/tmp/starwake-test-ports-" + std::to_string(base) + ".lock";
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);  // another test holds this base
            continue;
        }
        bool free = true;
        for (int off = 0; off <= 9 && free; ++off) free = portFree(base + off);
        if (free) return base;  // the lock is held until this process ends
        ::close(fd);
    }
    return -1;
}

}  // namespace starwake::testing
