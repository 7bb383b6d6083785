// SPDX-License-Identifier: GPL-2.0-or-later
// The bindings file reader on arbitrary text: refused with a line number or
// accepted, and what it accepts makes bindings to known keys only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/window/bindings.h"

using namespace starwake::host;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    BindingsFile file;
    std::string error;
    if (!parseBindings(text, &file, &error)) {
        if (error.rfind("line ", 0) != 0) std::abort();
        return 0;
    }
    for (int laptop = -1; laptop <= 1; ++laptop) {
        const Bindings b = bindingsInForce(file, laptop);
        for (SDL_Scancode to : b.key) {
            if (to != SDL_SCANCODE_UNKNOWN && to >= SDL_NUM_SCANCODES) std::abort();
        }
        for (SDL_Scancode to : b.pad) {
            if (to != SDL_SCANCODE_UNKNOWN && nameOfKey(to) == nullptr) std::abort();
        }
    }
    return 0;
}
