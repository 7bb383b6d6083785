// SPDX-License-Identifier: GPL-2.0-or-later
// The settings file reader on arbitrary text: every line is checked as the
// command line would check it; nothing is read or written outside.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/settings.h"

using namespace starwake::host;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<SettingLine> lines;
    std::string error;
    if (!parseSettings(text, &lines, &error)) {
        if (error.rfind("line ", 0) != 0) std::abort();
        return 0;
    }
    HostOptions options;
    if (!applySettings(lines, &options, &error)) {
        if (error.rfind("line ", 0) != 0) std::abort();
        return 0;
    }
    if (options.scale < 0 || options.scale > SCALE_MAX || options.fps < 0 ||
        options.fps > FPS_MAX || options.fpsGiven || !options.keysFile.empty() ||
        !options.recordFile.empty()) {
        std::abort();
    }
    // What is kept reads back the same.
    HostOptions again;
    std::vector<SettingLine> back;
    if (!parseSettings(settingsText(options), &back, &error) ||
        !applySettings(back, &again, &error) || again.settings != options.settings) {
        std::abort();
    }
    return 0;
}
