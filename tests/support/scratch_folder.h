// SPDX-License-Identifier: GPL-2.0-or-later
// A test's own scratch folder: a fresh, empty folder under the system's
// temporary folder, named for the test and the process (tests of one binary
// may run beside each other in other processes), removed with everything in
// it when the fixture goes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace starwake::testing {

class ScratchFolder {
public:
    // "starwake-NAME-PID"; without a name, the running test's name.
    explicit ScratchFolder(const std::string& name = runningTestName())
        : path_(std::filesystem::temp_directory_path() /
                ("starwake-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // A file's path in the folder as a string, as the game's options take it.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    static std::string runningTestName() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info != nullptr ? info->name() : "test";
        for (char& c : name) {
            if (c == '/') c = '-';  // a parameterised test's "Case/2"
        }
        return name;
    }

private:
    std::filesystem::path path_;
};

// A file's whole contents, byte for byte ("" when it cannot be read).
inline std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace starwake::testing
