// 8-bit paletted PNG images of a page: every pixel keeps its colour index.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace starwake::host {

// Writes width x height colour indices with the 256-entry palette given as
// 6-bit (red, green, blue) triples. Returns false and sets error on failure.
bool writePalettedPng(const std::string& path, const uint8_t* pixels, int width, int height,
                      const uint8_t* palette6bit, std::string* error);

// Reads back a page as the game writes it: an 8-bit paletted PNG of
// 320 x 240, given as the bytes of the file. Fills 320 x 240 colour indices
// and the palette as 6-bit triples (entries the file lacks are black).
// Anything else is refused with a reason in error; nothing is kept from it.
bool readPalettedPng(const uint8_t* data, std::size_t size, uint8_t* pixels,
                     uint8_t* palette6bit, std::string* error);

// Creates the first free starwake-NNNN.png (from 0001) in directory ("" for
// the current one), so that no earlier picture is ever overwritten, and
// returns its path; "" with error set when none can be made.
std::string claimScreenshotName(const std::string& directory, std::string* error);

}  // namespace starwake::host
