// SPDX-License-Identifier: GPL-2.0-or-later
// The host's options: any command line either parses or is refused with a
// message free of control bytes, and the game's own words are handed on in
// order. The words come from the input, one per line. File names are kept
// inside the fuzzer's own temporary directory (words with a "/" are
// dropped, the names of --keys, --screenshot, --midi-log and
// --sound-capture are taken in that directory), where they are read or
// tried.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "host/host_options.h"

using namespace starwake::host;

namespace {

std::string directory;

// The file name of a word that names a file (--keys, --screenshot, the
// MIDI log, the sound capture), taken inside directory.
std::string inDirectory(const std::string& word) {
    std::size_t at = std::string::npos;
    for (const char* option : {"--keys=", "--midi-log=", "--sound-capture="}) {
        if (word.rfind(option, 0) == 0) at = std::strlen(option);
    }
    if (word.rfind("--screenshot=", 0) == 0) {
        at = word.find(':');
        if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos || at == word.size()) return word;
    return word.substr(0, at) + directory + "/" + word.substr(at);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/starwake-fuzz-host-options-XXXXXX";
    if (::mkdtemp(dir) == nullptr) std::abort();
    directory = dir;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    });
    // A few files for --keys to find.
    std::ofstream(directory + "/k") << "1 0x39\n2 0xB9\n";
    std::ofstream(directory + "/b") << "1 x\n";
    std::ofstream(directory + "/e");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<std::string> words = {"starwake"};
    std::string word;
    for (std::size_t i = 0; i <= size && words.size() < 32; ++i) {
        if (i == size || data[i] == '\n') {
            if (word.find('/') == std::string::npos) words.push_back(inDirectory(word));
            word.clear();
        } else if (data[i] != '\0') {
            word += static_cast<char>(data[i]);
        }
    }
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());

    HostOptions options;
    std::string error;
    if (parseHostOptions(&argc, argv.data(), &options, &error)) {
        // What is left is the game's own words, in order, none of them "--".
        if (argv[argc] != nullptr) std::abort();
        for (int i = 1; i < argc; ++i) {
            if (std::strncmp(argv[i], "--", 2) == 0) std::abort();
        }
        if (options.scale < 0 || options.scale > SCALE_MAX) std::abort();
    } else {
        for (const char c : error) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F) std::abort();
        }
    }
    // A screenshot target is only ever checked: nothing is left behind.
    int entries = 0;
    std::error_code ignored;
    for (auto it = std::filesystem::directory_iterator(directory, ignored);
         it != std::filesystem::directory_iterator(); it.increment(ignored)) {
        ++entries;
    }
    if (entries != 3) std::abort();
    return 0;
}
