// SPDX-License-Identifier: GPL-2.0-or-later
// Reads the game's 8-bit paletted screenshots back with libpng, for the
// tests that look at what a frame showed.
#pragma once
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace starwake::testing {

struct PngImage {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    std::vector<png_color> palette;
    std::vector<uint8_t> pixels;  // one colour index per pixel, row after row

    uint8_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
    }
    // A palette entry's channel j (0 red, 1 green, 2 blue) as the 6-bit value
    // the game set.
    int channel(int entry, int j) const {
        const png_color& c = palette[static_cast<std::size_t>(entry)];
        return (j == 0 ? c.red : j == 1 ? c.green : c.blue) >> 2;
    }
    bool sameColour(int a, int b) const {
        for (int j = 0; j < 3; ++j)
            if (channel(a, j) != channel(b, j)) return false;
        return true;
    }
    bool colourIs(int entry, int r, int g, int b) const {
        return channel(entry, 0) == r && channel(entry, 1) == g && channel(entry, 2) == b;
    }
};

// An empty image (width 0) when the file cannot be opened.
inline PngImage readPng(const std::filesystem::path& path) {
    PngImage image;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return image;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_info(png, info);
    png_get_IHDR(png, info, &image.width, &image.height, &image.bitDepth, &image.colourType,
                 nullptr, nullptr, nullptr);
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count) != 0) {
        image.palette.assign(colours, colours + count);
    }
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (png_uint_32 y = 0; y < image.height; ++y) {
        png_read_row(png, image.pixels.data() + static_cast<std::size_t>(y) * image.width, nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return image;
}

}  // namespace starwake::testing
