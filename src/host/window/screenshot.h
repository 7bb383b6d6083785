// SPDX-License-Identifier: GPL-2.0-or-later
// 8-bit paletted PNG images of a page: every pixel keeps its colour index.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace starwake::host {

// Writes width x height colour indices with their palette, 256 x (red,
// green, blue) of eight bits each as the screen shows them, to path. The picture is written whole
// into a new file beside path, then renamed over it, so nobody ever sees half of it; a path that is
// not a regular file (a device, a pipe, a directory, a symbolic link) is never replaced, and on any
// failure nothing is left behind. Returns false and sets error ("PATH: cause") on failure.
bool writePalettedPng(const std::string& path, const uint8_t* pixels, int width, int height,
                      const uint8_t* palette, std::string* error);

// Reads back a page as the game writes it: an 8-bit paletted PNG of
// 320 x 240, given as the bytes of the file. Fills 320 x 240 colour indices
// and the palette as the file has it, eight bits a channel (entries the file
// lacks are black).
// Anything else is refused with a reason in error; nothing is kept from it.
bool readPalettedPng(const uint8_t* data, std::size_t size, uint8_t* pixels, uint8_t* palette,
                     std::string* error);

// Writes the picture as the first free starwake-NNNN.png (from 0001) in
// directory ("" for the current one), never over any earlier file, and
// returns its path; "" with error set when it cannot be written, in which
// case no file is left behind.
std::string writeNumberedScreenshot(const std::string& directory, const uint8_t* pixels, int width,
                                    int height, const uint8_t* palette, std::string* error);

// Whether a picture could be written to path later: path is a regular file
// or nothing, and a new file can be made beside it. Sets error to the cause.
bool checkScreenshotTarget(const std::string& path, std::string* error);

}  // namespace starwake::host
