// SPDX-License-Identifier: GPL-2.0-or-later
// The demo reader on arbitrary text: it must refuse or accept without a
// fault, and a demo it accepts must write out and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/demo/demo_file.h"

using namespace starwake::host;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Demo demo;
    std::string error;
    if (!parseDemo(text, &demo, &error)) {
        if (error.rfind("line ", 0) != 0) std::abort();  // every refusal names its line
        return 0;
    }
    std::string again = demoHeaderText(demo.settings, demo.lead);
    for (const auto& e : demo.entries) again += demoEntryText(e);
    Demo back;
    if (!parseDemo(again, &back, &error)) std::abort();
    if (back.entries.size() != demo.entries.size() ||
        std::memcmp(back.settings.serverHost, demo.settings.serverHost,
                    sizeof demo.settings.serverHost) != 0 ||
        back.settings.randomSeed != demo.settings.randomSeed ||
        back.lead.given != demo.lead.given || back.lead.frames != demo.lead.frames ||
        back.lead.framePeriodMicros != demo.lead.framePeriodMicros) {
        std::abort();
    }
    for (std::size_t i = 0; i < demo.entries.size(); ++i) {
        const DemoEntry& a = demo.entries[i];
        const DemoEntry& b = back.entries[i];
        if (a.kind != b.kind || a.number != b.number || a.bytes != b.bytes || a.text != b.text ||
            a.none != b.none) {
            std::abort();
        }
    }
    return 0;
}
