// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/menu/lan_games.h"

#include <chrono>

namespace starwake::host {

namespace {

// A pause between rounds, so that the LAN hears one query a second and a
// half from an open join screen.
constexpr auto ROUND_PAUSE = std::chrono::milliseconds(500);

}  // namespace

void LanGames::start(int port) {
    port_ = port;
    if (running()) return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = false;
        games_.clear();
        error_.clear();
        rounds_ = 0;
    }
    worker_ = std::thread([this] { run(); });
}

void LanGames::stop() {
    if (!running()) return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

std::vector<FoundGame> LanGames::games(int* rounds, std::string* error) const {
    const std::lock_guard lock(mutex_);
    *rounds = rounds_;
    *error = error_;
    return games_;
}

void LanGames::run() {
    for (;;) {
        const int port = port_;
        std::vector<FoundGame> found;
        std::string error;
        if (!findGames(port, FIND_WAIT_MS, &found, &error)) found.clear();
        std::unique_lock lock(mutex_);
        if (stopping_) return;
        // Answers from an earlier port are not shown under a new one.
        if (port == port_) {
            games_ = std::move(found);
            error_ = error;
            ++rounds_;
        }
        if (wake_.wait_for(lock, ROUND_PAUSE, [this] { return stopping_; })) return;
    }
}

}  // namespace starwake::host
