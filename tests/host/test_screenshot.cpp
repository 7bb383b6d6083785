// The paletted PNG writer, read back with libpng, and the F12 file names.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <vector>

#include "host/screenshot.h"
#include "png_image.h"

namespace starwake::host {
namespace {

namespace fs = std::filesystem;

using Image = starwake::testing::PngImage;
using starwake::testing::readPng;

class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("starwake-screenshot-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(ScreenshotTest, PageAndPaletteSurviveTheRoundTrip) {
    std::vector<uint8_t> page(320 * 240);
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>((i * 7 + i / 320) & 0xFF);
    uint8_t palette[768];
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>((i * 5) % 64);
    const std::string path = (dir / "page.png").string();
    std::string error;
    ASSERT_TRUE(writePalettedPng(path, page.data(), 320, 240, palette, &error)) << error;

    const Image image = readPng(path);
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 240u);
    EXPECT_EQ(image.bitDepth, 8);
    EXPECT_EQ(image.colourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(image.pixels, page);
    ASSERT_EQ(image.palette.size(), 256u);
    // Six-bit channels widen as the window shows them: 0 -> 0, 63 -> 255,
    // 32 -> 130.
    for (int i = 0; i < 256; ++i) {
        const png_color& c = image.palette[static_cast<std::size_t>(i)];
        const int want[3] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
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
    uint8_t palette[768] = {63, 63, 32};
    const std::string path = (dir / "one.png").string();
    ASSERT_TRUE(writePalettedPng(path, &pixel, 1, 1, palette, nullptr));
    const Image image = readPng(path);
    ASSERT_EQ(image.palette.size(), 256u);
    EXPECT_EQ(image.palette[0].red, 255);
    EXPECT_EQ(image.palette[0].blue, 130);
}

TEST_F(ScreenshotTest, UnwritablePathIsAnError) {
    const uint8_t pixel = 0;
    uint8_t palette[768] = {};
    std::string error;
    EXPECT_FALSE(writePalettedPng((dir / "none" / "x.png").string(), &pixel, 1, 1, palette, &error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

std::vector<uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ScreenshotTest, APageReadsBackAsItWasWritten) {
    std::vector<uint8_t> page(320 * 240);
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>((i * 13 + i / 320) & 0xFF);
    uint8_t palette[768];
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>((i * 11) % 64);
    const fs::path path = dir / "page.png";
    ASSERT_TRUE(writePalettedPng(path.string(), page.data(), 320, 240, palette, nullptr));
    const std::vector<uint8_t> bytes = fileBytes(path);

    std::vector<uint8_t> pixels(320 * 240, 0);
    uint8_t colours[768] = {};
    std::string error;
    ASSERT_TRUE(readPalettedPng(bytes.data(), bytes.size(), pixels.data(), colours, &error)) << error;
    EXPECT_EQ(pixels, page);
    EXPECT_EQ(std::vector<uint8_t>(colours, colours + 768), std::vector<uint8_t>(palette, palette + 768));
}

TEST_F(ScreenshotTest, AnythingButAPageIsRefusedAndNothingKept) {
    uint8_t palette[768] = {};
    std::vector<uint8_t> small(16 * 16, 1);
    ASSERT_TRUE(writePalettedPng((dir / "small.png").string(), small.data(), 16, 16, palette, nullptr));
    std::vector<uint8_t> page(320 * 240, 2);
    ASSERT_TRUE(writePalettedPng((dir / "page.png").string(), page.data(), 320, 240, palette, nullptr));
    std::vector<uint8_t> whole = fileBytes(dir / "page.png");
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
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
        std::vector<uint8_t> pixels(320 * 240, 77);
        uint8_t colours[768];
        std::memset(colours, 77, sizeof colours);
        std::string error;
        EXPECT_FALSE(readPalettedPng(c.bytes.data(), c.bytes.size(), pixels.data(), colours, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(pixels, std::vector<uint8_t>(320 * 240, 77));
        EXPECT_EQ(colours[0], 77);
    }
}

TEST_F(ScreenshotTest, NumberedNamesSkipEveryFileThatExists) {
    std::ofstream(dir / "starwake-0002.png") << "earlier";
    std::string error;
    const std::string d = dir.string();
    EXPECT_EQ(claimScreenshotName(d, &error), d + "/starwake-0001.png");
    EXPECT_EQ(claimScreenshotName(d, &error), d + "/starwake-0003.png");
    EXPECT_EQ(claimScreenshotName(d, &error), d + "/starwake-0004.png");
    std::ifstream earlier(dir / "starwake-0002.png");
    std::string text;
    earlier >> text;
    EXPECT_EQ(text, "earlier");
    EXPECT_EQ(claimScreenshotName((dir / "none").string(), &error), "");
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace starwake::host
