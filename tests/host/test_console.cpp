// SPDX-License-Identifier: GPL-2.0-or-later
// The console before play, fed from a file as a pipe or a script would feed
// it: the pilot's name line and the key waits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/platform.h"
#include "host/system/console.h"
#include "support/scratch_folder.h"

namespace starwake::host {
namespace {

namespace fs = std::filesystem;

class Console : public ::testing::Test {
protected:
    void SetUp() override { savedStdin_ = ::dup(STDIN_FILENO); }
    void TearDown() override {
        ::dup2(savedStdin_, STDIN_FILENO);
        ::close(savedStdin_);
    }
    // Standard input now reads text, then comes to its end.
    void feed(const std::string& text) {
        std::ofstream(path_, std::ios::binary) << text;
        const int fd = ::open(path_.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ::dup2(fd, STDIN_FILENO);
        ::close(fd);
    }
    testing::ScratchFolder scratch_{"console"};
    const fs::path path_ = scratch_ / "input";
    int savedStdin_ = -1;
};

// The name is read up to the end of the line, blanks and all, and keeps its
// first 15 characters; the rest of that line is not read as anything else.
TEST_F(Console, NameLineKeepsFifteenCharacters) {
    feed("Ace of Spades and more\n\nLast");
    char name[16];
    ASSERT_TRUE(consoleReadLine(name, sizeof name));
    EXPECT_STREQ(name, "Ace of Spades a");
    ASSERT_TRUE(consoleReadLine(name, sizeof name));  // an empty line: an empty name
    EXPECT_STREQ(name, "");
    ASSERT_TRUE(consoleReadLine(name, sizeof name));  // the last line needs no line end
    EXPECT_STREQ(name, "Last");
    EXPECT_FALSE(consoleReadLine(name, sizeof name));
    EXPECT_STREQ(name, "");
}

// Waiting for a key takes one byte; the end of input counts as the key.
TEST_F(Console, KeyWaitTakesOneByteAndEndOfInputCounts) {
    feed("qx");
    EXPECT_EQ(consoleWaitKey(), 'q');
    EXPECT_EQ(consoleWaitKey(), 'x');
    EXPECT_EQ(consoleWaitKey(), -1);
}

// The key prompt before a network game waits for a limited time: a pilot
// who presses no key (a silent pipe here) gives KEY_WAIT_TIMED_OUT when the
// time is up, and a key that comes within it is taken at once.
TEST_F(Console, KeyWaitWithALimitEndsWhenTheTimeIsUp) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ::dup2(pipeFds[0], STDIN_FILENO);
    ::close(pipeFds[0]);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(consoleWaitKey(300), KEY_WAIT_TIMED_OUT);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::seconds(5));
    ASSERT_EQ(::write(pipeFds[1], "k", 1), 1);
    EXPECT_EQ(consoleWaitKey(10000), 'k');
    EXPECT_EQ(consoleWaitKey(0), KEY_WAIT_TIMED_OUT);
    ::close(pipeFds[1]);
}

}  // namespace
}  // namespace starwake::host
