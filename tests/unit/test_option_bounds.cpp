// SPDX-License-Identifier: GPL-2.0-or-later
// The option reader's bounds: a start reads a bounded number of option files
// of bounded size, only regular files, says so when a limit is hit, and acts
// on a stop asked for while it reads. The option language itself is
// unchanged (test_options.cpp).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/options.h"
#include "sim/world.h"
#include "support/fresh_game.h"
#include "support/scratch_folder.h"

namespace starwake {
namespace {

namespace fs = std::filesystem;

// Option files held in memory, and how often each was asked for.
std::map<std::string, std::string> files;
std::map<std::string, int> asked;
int totalAsked = 0;
int askedBeforeStop = -1;  // a stop is acted on at this read

struct StopActedOn : std::runtime_error {
    StopActedOn() : std::runtime_error("stop") {}
};

bool fromMemory(const char* name, FileReader* reader) {
    ++asked[name];
    // The host's loader acts on a stop by ending the program; here it
    // throws.
    if (++totalAsked == askedBeforeStop) throw StopActedOn();
    const auto file = files.find(name);
    if (file == files.end()) return false;  // missing
    return reader->openText(file->second, OPTION_FILE_SIZE_MAX, OPTION_FILE_SIZE_MAX);
}

class OptionBounds : public testing::FreshGame {
protected:
    void SetUp() override {
        FreshGame::SetUp();
        files.clear();
        asked.clear();
        totalAsked = 0;
        askedBeforeStop = -1;
        optionFileLoader = fromMemory;
    }
    void TearDown() override { optionFileLoader = loadOptionFileFromDisk; }
    // Runs loadOptions with the given words and returns what went to
    // standard error.
    static std::string load(std::vector<std::string> args) {
        args.insert(args.begin(), "starwake");
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::testing::internal::CaptureStderr();
        loadOptions(static_cast<int>(args.size()), argv.data());
        return ::testing::internal::GetCapturedStderr();
    }
};

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// Twelve -Fa in a file a: 12 to the 8th reads unbounded. Forty
// -Fdefaults.swk in defaults.swk: every start in that directory hung. Both
// stop at OPTION_FILES_MAX files, say so once, and what the files say still
// counts.
TEST_F(OptionBounds, FanOutStopsAtTheFileLimitAndSaysSoOnce) {
    std::string fanOut;
    for (int i = 0; i < 12; ++i) fanOut += "-Fa ";
    files["a"] = fanOut + "-S12";
    std::string err = load({"-Fa"});
    EXPECT_EQ(totalAsked, OPTION_FILES_MAX);
    EXPECT_EQ(configInfo.humanShield, 12);
    EXPECT_EQ(count(err, "more than 64 option files in one start"), 1) << err;
    EXPECT_EQ(count(err, "nested more than 8 deep"), 1) << err;
    EXPECT_EQ(count(err, "starwake: "), 2) << err;

    // Every start counts afresh.
    totalAsked = 0;
    std::string selfish;
    for (int i = 0; i < 40; ++i) selfish += "-Fdefaults.swk\n";
    files.clear();
    files["defaults.swk"] = selfish + "-D7";
    err = load({"-S3"});
    EXPECT_EQ(totalAsked, OPTION_FILES_MAX);
    EXPECT_EQ(configInfo.droneShield, 7);
    EXPECT_EQ(configInfo.humanShield, 3);  // the command line still comes last
    EXPECT_EQ(count(err, "more than 64 option files"), 1) << err;
    EXPECT_EQ(count(err, "nested more than 8 deep"), 1) << err;
}

// A file naming itself stops at the depth limit, with one line about it.
TEST_F(OptionBounds, SelfReferenceStopsAtTheDepthLimit) {
    files["self"] = "-Fself -S9";
    const std::string err = load({"-Fself"});
    EXPECT_EQ(asked["self"], OPTION_FILE_DEPTH_MAX);
    EXPECT_EQ(configInfo.humanShield, 9);
    EXPECT_EQ(count(err, "option files nested more than 8 deep"), 1) << err;
    EXPECT_EQ(count(err, "starwake: "), 1) << err;
}

// A missing file is still skipped without a word.
TEST_F(OptionBounds, MissingFilesStaySilent) {
    const std::string err = load({"-Fnone", "-Fother"});
    EXPECT_EQ(err, "");
    EXPECT_EQ(asked["defaults.swk"], 1);
    EXPECT_EQ(asked["none"], 1);
}

// Every file goes through the loader before a byte of it is read; the
// host's loader acts there on a stop asked for meanwhile, and nothing more
// is read.
TEST_F(OptionBounds, AStopIsActedOnBetweenTwoFiles) {
    std::string fanOut;
    for (int i = 0; i < 12; ++i) fanOut += "-Fa ";
    files["a"] = fanOut;
    askedBeforeStop = 3;
    ::testing::internal::CaptureStderr();
    std::vector<std::string> args = {"starwake", "-Fa"};
    char* argv[] = {args[0].data(), args[1].data(), nullptr};
    EXPECT_THROW(loadOptions(2, argv), StopActedOn);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(totalAsked, 3);
}

// The files on disk: only regular files of at most OPTION_FILE_SIZE_MAX bytes
// are read; /dev/zero and a pipe would never end, and a pipe without a writer
// would block the start. A directory is named as one; a missing file is
// skipped without a word.
TEST_F(OptionBounds, OnlyRegularFilesOfBoundedSizeAreRead) {
    const testing::ScratchFolder scratch("option-bounds");
    const fs::path& dir = scratch.path();
    const auto path = [&](const char* name) { return (dir / name).string(); };
    std::ofstream(path("plain")) << "-S5 -D6";
    std::ofstream(path("largest")) << std::string(OPTION_FILE_SIZE_MAX - 3, ' ') << "-S8";
    std::ofstream(path("larger")) << std::string(OPTION_FILE_SIZE_MAX - 2, ' ') << "-S8";
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);

    struct Case {
        std::string name;
        bool read;
        std::string why;  // "": skipped silently (missing)
    } cases[] = {
        {path("plain"), true, ""},
        {path("largest"), true, ""},
        {path("larger"), false, "it is larger than 65536 bytes"},
        {path("none"), false, ""},
        {path("pipe"), false, "it is not a regular file but a named pipe (FIFO)"},
        {dir.string(), false, "it is a directory"},
        {"/dev/zero", false, "it is not a regular file but a character device"},
    };
    for (const auto& c : cases) {
        FileReader reader;
        std::string text;
        EXPECT_EQ(loadOptionFileFromDisk(c.name.c_str(), &reader) && reader.readAll(&text), c.read)
            << c.name;
        EXPECT_EQ(reader.refused() ? reader.why() : "", c.why) << c.name;
    }

    optionFileLoader = loadOptionFileFromDisk;
    const std::string err = load({"-F/dev/zero", "-F" + path("pipe"), "-F" + path("larger"),
                                  "-F" + dir.string(), "-F" + path("plain")});
    EXPECT_EQ(configInfo.humanShield, 5);
    EXPECT_EQ(configInfo.droneShield, 6);
    EXPECT_NE(err.find("starwake: option file \"/dev/zero\" skipped: it is not a regular file"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("pipe\" skipped: it is not a regular file"), std::string::npos) << err;
    EXPECT_NE(err.find("larger\" skipped: it is larger than 65536 bytes"), std::string::npos)
        << err;
    EXPECT_NE(err.find("\" skipped: it is a directory"), std::string::npos) << err;
}

// A file name in a message cannot move the cursor or cut the line short.
TEST_F(OptionBounds, NamesInMessagesAreEscaped) {
    const std::string err = load({std::string("-F/dev/zero\x1b[2J\x7f")});
    // The name is looked up as given, then shown escaped.
    EXPECT_EQ(err, "");  // no such file: silent
    files.clear();
    optionFileLoader = [](const char*, FileReader* reader) {
        return reader->open("/dev/null", OPTION_FILE_SIZE_MAX, OPTION_FILE_SIZE_MAX);
    };
    const std::string shown = load({std::string("-Fa\x1b[2J\x07z")});
    EXPECT_NE(shown.find("\"a\\x1B[2J\\x07z\" skipped"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace starwake
