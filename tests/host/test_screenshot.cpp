// SPDX-License-Identifier: GPL-2.0-or-later
// The paletted PNG writer, read back with libpng, the F12 file names, and
// what the writer never does to files that are not its own.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/window/screenshot.h"
#include "png_image.h"
#include "support/scratch_folder.h"
#include "video/display.h"

namespace starwake::host {
namespace {

namespace fs = std::filesystem;

using Image = starwake::testing::PngImage;
using starwake::testing::readPng;

class ScreenshotTest : public ::testing::Test {
protected:
    starwake::testing::ScratchFolder scratch{"screenshot"};
    // Declared after `scratch`, because members are initialised in the order of declaration and
    // this one asks `scratch` for its path.
    const fs::path dir = scratch.path();
};

TEST_F(ScreenshotTest, PageAndPaletteSurviveTheRoundTrip) {
    std::vector<uint8_t> page(320 * 240);
    // The row number is added because 7 * 320 is 192 modulo 256, which alone would make every
    // fourth row the same. With it each row differs from all others, so a lost or swapped row
    // shows.
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<uint8_t>((i * 7 + i / 320) & 0xFF);
    uint8_t dac[768];
    // Modulo 64 keeps each channel within the DAC's six bits, 0 to 63.
    for (int i = 0; i < 768; ++i) dac[i] = static_cast<uint8_t>((i * 5) % 64);
    uint8_t palette[768];
    widenPalette(dac, palette);  // as the host is handed it
    const std::string path = (dir / "page.png").string();
    std::string error;
    ASSERT_TRUE(writePalettedPng(path, page.data(), 320, 240, palette, &error)) << error;

    const Image image = readPng(path);
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 240u);
    EXPECT_EQ(image.bitDepth, 8);
    EXPECT_EQ(image.colourType, PNG_COLOR_TYPE_PALETTE);
    // These are palette indices, not colours: the writer must store them unchanged.
    EXPECT_EQ(image.pixels, page);
    ASSERT_EQ(image.palette.size(), 256u);
    // The palette as the window shows it: the DAC's six-bit channels
    // widened, 0 -> 0, 63 -> 255, 32 -> 130.
    for (int i = 0; i < 256; ++i) {
        const png_color& c = image.palette[static_cast<std::size_t>(i)];
        const int want[3] = {dac[3 * i], dac[3 * i + 1], dac[3 * i + 2]};
        // The top two bits are repeated at the bottom, so that 63 reaches 255; a plain shift would
        // stop at 252.
        EXPECT_EQ(c.red, (want[0] << 2) | (want[0] >> 4)) << i;
        EXPECT_EQ(c.green, (want[1] << 2) | (want[1] >> 4)) << i;
        EXPECT_EQ(c.blue, (want[2] << 2) | (want[2] >> 4)) << i;
    }
    EXPECT_EQ(image.palette[0].red, 0);     // entry 0: (0, 5, 10)
    EXPECT_EQ(image.palette[0].green, 20);  // 5 -> 20
    EXPECT_EQ(image.palette[0].blue, 40);   // 10 -> 40
}

TEST_F(ScreenshotTest, FullBrightnessIsWhite) {
    const uint8_t pixel = 0;
    // Only entry 0 is given; the other 255 entries are zero.
    const uint8_t dac[768] = {63, 63, 32};
    uint8_t palette[768];
    widenPalette(dac, palette);
    const std::string path = (dir / "one.png").string();
    // The error pointer may be null when the caller does not want the reason.
    ASSERT_TRUE(writePalettedPng(path, &pixel, 1, 1, palette, nullptr));
    const Image image = readPng(path);
    // All 256 entries are written even for a picture of a single pixel.
    ASSERT_EQ(image.palette.size(), 256u);
    EXPECT_EQ(image.palette[0].red, 255);
    EXPECT_EQ(image.palette[0].blue, 130);
}

TEST_F(ScreenshotTest, UnwritablePathIsAnError) {
    const uint8_t pixel = 0;
    uint8_t palette[768] = {};
    std::string error;
    // The folder "none" does not exist, and the writer reports that instead of creating it.
    EXPECT_FALSE(
        writePalettedPng((dir / "none" / "x.png").string(), &pixel, 1, 1, palette, &error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

// What is in the directory besides the given names: a failed or refused
// write leaves nothing behind, not even a temporary file.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order; sorting lets the tests compare the names with a
    // written-out list.
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened gives an empty string, so a victim that has vanished fails its
// comparison too.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ScreenshotTest, APageReadsBackAsItWasWritten) {
    std::vector<uint8_t> page(320 * 240);
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<uint8_t>((i * 13 + i / 320) & 0xFF);
    // Any eight-bit palette, widened from six bits or not.
    uint8_t palette[768];
    // The values run over all eight bits. Entry 0's green is 11, which no six-bit value widens to
    // (2 gives 8, 3 gives 12), so a reader that went by way of six bits would be caught.
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>((i * 11) % 256);
    const fs::path path = dir / "page.png";
    ASSERT_TRUE(writePalettedPng(path.string(), page.data(), 320, 240, palette, nullptr));
    const std::vector<uint8_t> bytes = fileBytes(path);

    std::vector<uint8_t> pixels(320 * 240, 0);
    uint8_t colours[768] = {};
    std::string error;
    // The reader is told no size for the pixels: the caller must provide room for a page of 320 x
    // 240 and for 768 palette bytes.
    ASSERT_TRUE(readPalettedPng(bytes.data(), bytes.size(), pixels.data(), colours, &error))
        << error;
    EXPECT_EQ(pixels, page);
    // Copied into vectors so that the contents are compared, not the addresses of the arrays.
    EXPECT_EQ(std::vector<uint8_t>(colours, colours + 768),
              std::vector<uint8_t>(palette, palette + 768));
}

TEST_F(ScreenshotTest, AnythingButAPageIsRefusedAndNothingKept) {
    uint8_t palette[768] = {};
    std::vector<uint8_t> small(16 * 16, 1);
    ASSERT_TRUE(
        writePalettedPng((dir / "small.png").string(), small.data(), 16, 16, palette, nullptr));
    std::vector<uint8_t> page(320 * 240, 2);
    ASSERT_TRUE(
        writePalettedPng((dir / "page.png").string(), page.data(), 320, 240, palette, nullptr));
    std::vector<uint8_t> whole = fileBytes(dir / "page.png");
    // The first half still begins with a true PNG signature, so this case fails further into the
    // reader than the one that is not a PNG at all.
    const std::vector<uint8_t> cut(whole.begin(),
                                   whole.begin() + static_cast<long>(whole.size() / 2));
    const std::vector<uint8_t> notPng = {'G', 'I', 'F', '8', '9', 'a', 0, 0};

    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a picture of another size", fileBytes(dir / "small.png")},
        {"a file cut in half", cut},
        {"not a PNG", notPng},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 77 occurs in neither picture nor in their palette. If it is still there afterwards, the
        // refused read wrote nothing to the caller's pixels, not even the part it could decode.
        std::vector<uint8_t> pixels(320 * 240, 77);
        uint8_t colours[768];
        std::memset(colours, 77, sizeof colours);
        std::string error;
        EXPECT_FALSE(
            readPalettedPng(c.bytes.data(), c.bytes.size(), pixels.data(), colours, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(pixels, std::vector<uint8_t>(320 * 240, 77));
        EXPECT_EQ(colours[0], 77);
    }
}

TEST_F(ScreenshotTest, NumberedNamesSkipEveryFileThatExists) {
    // Numbers 2 and 4 are taken beforehand, which leaves gaps that the writer has to find.
    std::ofstream(dir / "starwake-0002.png") << "earlier";
    fs::create_symlink("elsewhere.png", dir / "starwake-0004.png");  // dangling: still taken
    const uint8_t pixel = 5;
    uint8_t palette[768] = {};
    std::string error;
    const std::string d = dir.string();
    const auto shoot = [&](const std::string& where) {
        return writeNumberedScreenshot(where, &pixel, 1, 1, palette, &error);
    };
    // The first shot takes 1. The second finds 1 and 2 taken and gets 3; the third finds 4 held by
    // the link and gets 5.
    EXPECT_EQ(shoot(d), d + "/starwake-0001.png");
    EXPECT_EQ(shoot(d), d + "/starwake-0003.png");
    EXPECT_EQ(shoot(d), d + "/starwake-0005.png");
    EXPECT_EQ(contents(dir / "starwake-0002.png"), "earlier");
    // Writing through the dangling link would have created this file.
    EXPECT_FALSE(fs::exists(dir / "elsewhere.png"));
    EXPECT_EQ(readPng((dir / "starwake-0003.png").string()).pixels, std::vector<uint8_t>{5});
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"starwake-0001.png", "starwake-0002.png",
                                                      "starwake-0003.png", "starwake-0004.png",
                                                      "starwake-0005.png"}));
    // A failure returns an empty name, with the reason in `error`.
    EXPECT_EQ(shoot((dir / "none").string()), "");
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

// A planted link at any name the writer might use is never written through;
// a target that is not a regular file is never replaced.
TEST_F(ScreenshotTest, LinksDevicesPipesAndDirectoriesAreLeftAlone) {
    std::ofstream(dir / "victim.txt") << "precious";
    const fs::path victim = dir / "victim.txt";
    fs::create_symlink(victim, dir / "shot.png.tmp");  // the old fixed temporary name
    fs::create_symlink(victim, dir / "link.png");
    // Opening a pipe for writing waits for a reader, and there is none: a writer that opened it
    // first and checked later would hang here.
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.png");
    // A device node of our own (the null device) where we may make one.
    const bool device = ::mknod((dir / "device.png").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;

    const uint8_t pixel = 1;
    uint8_t palette[768] = {};
    std::string error;
    // The link at shot.png.tmp must neither stop this write nor be followed by it; the victim's
    // contents are checked further down.
    ASSERT_TRUE(writePalettedPng((dir / "shot.png").string(), &pixel, 1, 1, palette, &error))
        << error;
    EXPECT_EQ(readPng((dir / "shot.png").string()).pixels, std::vector<uint8_t>{1});

    const struct {
        const char* name;
        const char* why;
    } refused[] = {
        {"link.png", "it is a symbolic link"},
        {"pipe.png", "it is not a regular file"},
        {"folder.png", "it is a directory"},
        {"device.png", "it is not a regular file"},
    };
    for (const auto& r : refused) {
        // Making a device node takes rights that the user running the tests may lack, and then
        // this case is left out.
        if (!device && std::string(r.name) == "device.png") continue;
        SCOPED_TRACE(r.name);
        const std::string path = (dir / r.name).string();
        // Emptied each time round, so that a message from the case before cannot pass for this
        // one.
        error.clear();
        EXPECT_FALSE(writePalettedPng(path, &pixel, 1, 1, palette, &error));
        // rfind from position 0 asks whether the text begins this way; more may follow. The writer
        // puts the path before the reason, while checkScreenshotTarget gives the reason alone.
        EXPECT_EQ(error.rfind(path + ": " + r.why, 0), 0u) << error;
        EXPECT_FALSE(checkScreenshotTarget(path, &error));
        EXPECT_EQ(error.rfind(r.why, 0), 0u) << error;
    }
    EXPECT_EQ(contents(victim), "precious");
    // is_symlink looks at the name itself, so this also fails if the link was replaced by a
    // regular file.
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    EXPECT_TRUE(fs::is_fifo(dir / "pipe.png"));
    if (device) {
        EXPECT_TRUE(fs::is_character_file(dir / "device.png"));
    }

    std::vector<std::string> expected = {"folder.png", "link.png",     "pipe.png",
                                         "shot.png",   "shot.png.tmp", "victim.txt"};
    // "device.png" sorts before "folder.png", so putting it in front keeps the list in the order
    // entries() returns.
    if (device) expected.insert(expected.begin(), "device.png");
    EXPECT_EQ(entries(dir), expected);

    EXPECT_TRUE(checkScreenshotTarget((dir / "new.png").string(), &error));
    // An existing regular file is a valid target: only links, directories and special files are
    // turned down.
    EXPECT_TRUE(checkScreenshotTarget((dir / "shot.png").string(), &error));
    EXPECT_FALSE(checkScreenshotTarget((dir / "none" / "x.png").string(), &error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_EQ(entries(dir), expected);  // the checks left nothing behind
}

// A full disk (here: the file size limit) fails the write, says why, and
// leaves no file at all: neither an empty numbered one nor a temporary one.
TEST_F(ScreenshotTest, AFailedWriteLeavesNothingBehind) {
    std::vector<uint8_t> page(320 * 240);
    // 251 is prime, so the values repeat only after 251 pixels and the page does not shrink as far
    // as a plain one would.
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 31 % 251);
    uint8_t palette[768] = {};
    // Flushed before the fork, or the child would inherit a copy of pending output that could then
    // appear twice.
    std::fflush(nullptr);
    // The size limit and the ignored signal hold for a whole process, so a child takes them on and
    // the test process keeps its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 1000 bytes for any file, of which the palette alone takes 768; the page's data must
        // bring it past that. SIGXFSZ would kill the child, but once it is ignored the write fails
        // with "File too large" instead.
        rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
        std::string numberedError, namedError;
        const std::string numbered =
            writeNumberedScreenshot(dir.string(), page.data(), 320, 240, palette, &numberedError);
        const bool named = writePalettedPng((dir / "shot.png").string(), page.data(), 320, 240,
                                            palette, &namedError);
        // The numbered writer's message need only contain the reason; the named one must be
        // exactly the path and the reason.
        const bool ok = numbered.empty() && !named &&
                        numberedError.find("File too large") != std::string::npos &&
                        namedError == (dir / "shot.png").string() + ": File too large";
        // The parent sees only an exit status, so the child prints both messages itself.
        if (!ok) std::fprintf(stderr, "[%s] [%s]\n", numberedError.c_str(), namedError.c_str());
        // Leaves at once, without destructors or exit handlers. Returning would let the child
        // carry on with the test run beside its parent.
        std::_Exit(ok ? 0 : 1);
    }
    int status = 0;
    // The folder may be looked at only when the child is done with it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WIFEXITED comes first because the exit status means something only if the child was not
    // killed by a signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(entries(dir), std::vector<std::string>{});
}

}  // namespace
}  // namespace starwake::host
