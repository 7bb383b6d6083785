// The paletted PNG writer, read back with libpng, and the F12 file names.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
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
