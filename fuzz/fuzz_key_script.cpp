// SPDX-License-Identifier: GPL-2.0-or-later
// The keys file: any text either parses into frames counted from 1 with
// their bytes, or is refused with a message that holds no control byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/demo/key_script.h"

using namespace starwake::host;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    KeyScript script;
    std::string error;
    if (parseKeyScript(text, &script, &error)) {
        for (const auto& [frame, bytes] : script) {
            if (frame == 0 || bytes.empty()) std::abort();
        }
    } else {
        for (const char c : error) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F) std::abort();  // shown on a terminal as it is
        }
    }
    return 0;
}
