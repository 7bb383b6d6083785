// SPDX-License-Identifier: GPL-2.0-or-later
// A page read back from a PNG file (the cockpit picture tool reads the
// game's screenshot): arbitrary bytes are refused with a reason or read as a
// 320 x 240 page, never written past it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/window/screenshot.h"

using namespace starwake;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static uint8_t pixels[320 * 240];
    static uint8_t palette[768];
    std::string error;
    if (!host::readPalettedPng(data, size, pixels, palette, &error)) {
        if (error.empty()) std::abort();
    }
    return 0;
}
