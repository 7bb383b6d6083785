// SPDX-License-Identifier: GPL-2.0-or-later
// The option reader: the defaults file, option files that name each other,
// and the command line, all from the fuzzer's bytes held in memory. The
// input is split at each 0xFF byte: the first piece is "defaults.swk", the
// next ones are the option files "a", "b", "c", ...; the last piece also
// gives the command-line words. A fan-out of files naming files must end
// quickly (a slow input is a finding).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/options.h"
#include "core/platform.h"
#include "sim/world.h"

using namespace starwake;

namespace {

std::map<std::string, std::string> files;

// Each file goes through the one reader, as a file on disk does.
bool fromInput(const char* name, FileReader* reader) {
    const auto file = files.find(name);
    if (file == files.end()) return false;
    return reader->openText(file->second, OPTION_FILE_SIZE_MAX, OPTION_FILE_SIZE_MAX);
}

int noKey(int /*limitMs*/) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    optionFileLoader = fromInput;
    // -? on the command line would wait for a key and exit; it is never
    // given (see below), and no key wait may block in any case.
    consoleHooks.waitKey = noKey;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    files.clear();
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF) {
            pieces.emplace_back();
        } else {
            pieces.back() += static_cast<char>(data[i]);
        }
    }
    files["defaults.swk"] = pieces[0];
    for (std::size_t i = 1; i < pieces.size() && i <= 26; ++i) {
        files[std::string(1, static_cast<char>('a' + i - 1))] = pieces[i];
    }

    // The command line: the words of the last piece, without -? (it prints
    // the usage and exits, by design).
    std::vector<std::string> words = {"starwake"};
    const std::string& line = pieces.back();
    std::size_t at = 0;
    while (at < line.size() && words.size() < 64) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\n' || line[at] == '\0')) ++at;
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\n' && line[end] != '\0') {
            ++end;
        }
        if (end > at) {
            std::string word = line.substr(at, end - at);
            if (!(word.size() >= 2 && word[0] == '-' && word[1] == '?')) words.push_back(word);
        }
        at = end;
    }
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    serverHost[0] = '\0';
    loadOptions(static_cast<int>(words.size()), argv.data());
    if (std::strlen(serverHost) > static_cast<std::size_t>(SERVER_HOST_MAX)) std::abort();
    return 0;
}
