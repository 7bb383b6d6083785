// SPDX-License-Identifier: GPL-2.0-or-later
// The network configuration file a player edits: arbitrary bytes are read as
// the file, then as a VORN variable after it, and read again in small
// pieces. The reader must never crash, and the pieces must read exactly as
// the whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/config_file.h"

using namespace starwake;

namespace {

struct Outcome {
    bool ok;
    std::vector<configreport> reports;
    std::size_t machines;
    std::string domain;
};

Outcome readAll(const char* text, std::size_t size, std::size_t piece) {
    Outcome o{};
    networkconfig config;
    configreader reader;
    beginConfig(&reader, &config, &o.reports);
    bool ok = true;
    for (std::size_t at = 0; at < size && ok; at += piece) {
        ok = readConfigChars(&reader, text + at, size - at < piece ? size - at : piece);
    }
    ok = ok && endConfigText(&reader);
    if (ok) {
        const std::string vorn = vornText(std::string(text, size));
        ok = readConfigText(&reader, vorn.data(), vorn.size());
    }
    if (ok) endConfig(&reader);
    o.ok = ok;
    o.machines = config.machines.size();
    o.domain = config.domain;
    // Whatever was read, every name asked for is found or not, safely.
    for (const machineentry& m : config.machines) {
        if (findMachine(config, m.name.c_str()) == nullptr) std::abort();
    }
    findMachine(config, "#1");
    defaultMachine(config);
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const Outcome whole = readAll(text, size, size == 0 ? 1 : size);
    const Outcome pieces = readAll(text, size, 3);
    if (whole.ok != pieces.ok || whole.machines != pieces.machines ||
        whole.domain != pieces.domain || whole.reports.size() != pieces.reports.size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < whole.reports.size(); ++i) {
        if (whole.reports[i].line != pieces.reports[i].line ||
            whole.reports[i].code != pieces.reports[i].code) {
            std::abort();
        }
    }
    return 0;
}
