// SPDX-License-Identifier: GPL-2.0-or-later
// The games on the LAN while the menu's join screen is open: a finder
// asks again and again in the background (each round takes the finder's
// second), and the screen shows the last round's answers.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/network/find_games.h"

namespace starwake::host {

class LanGames {
public:
    LanGames() = default;
    ~LanGames() { stop(); }
    LanGames(const LanGames&) = delete;
    LanGames& operator=(const LanGames&) = delete;

    // Starts looking on the lobby port port (the games' port base); a
    // running search moves to the new port from its next round.
    void start(int port);
    void stop();
    bool running() const { return worker_.joinable(); }

    // The games of the last round, and how many rounds have ended; error
    // says why the last round could not ask.
    std::vector<FoundGame> games(int* rounds, std::string* error) const;

private:
    void run();

    std::thread worker_;
    std::atomic<int> port_{0};
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<FoundGame> games_;
    std::string error_;
    int rounds_ = 0;
};

}  // namespace starwake::host
