// SPDX-License-Identifier: GPL-2.0-or-later
// Waiting on a game the test started: for a file it writes (a screenshot
// that shows it has reached a given frame), with a bound, and the
// sanitizer's leak check turned off in a child that opens a display.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace starwake::testing {

// Waits until the file exists, at most `limit`; true when it does. The
// game is paced in real time on a busy machine, so the limit is generous
// and the wait ends as soon as the file is there.
inline bool waitForFile(const std::filesystem::path& file, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(file)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// In a child about to run the game with a display (called between fork
// and exec): the X and D-Bus libraries that SDL loads keep memory to the
// end of the process, which the sanitizer build's leak checker would report
// as the game's. Every other check stays on.
inline void ignoreDisplayLibraryLeaks() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options =
        std::string(asan != nullptr ? asan : "") + (asan != nullptr ? ":" : "") + "detect_leaks=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
}

}  // namespace starwake::testing
