// 8-bit paletted PNG images of a page: every pixel keeps its colour index.
#pragma once
#include <cstdint>
#include <string>

namespace starwake::host {

// Writes width x height colour indices with the 256-entry palette given as
// 6-bit (red, green, blue) triples. Returns false and sets error on failure.
bool writePalettedPng(const std::string& path, const uint8_t* pixels, int width, int height,
                      const uint8_t* palette6bit, std::string* error);

}  // namespace starwake::host
