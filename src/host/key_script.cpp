#include "host/key_script.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace starwake::host {

namespace {

// A whole word as an unsigned number: decimal digits, or 0x and hex digits.
bool parseNumber(const std::string& word, uint64_t limit, uint64_t* value) {
    int base = 10;
    std::size_t i = 0;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        i = 2;
    }
    if (i >= word.size()) return false;
    uint64_t v = 0;
    for (; i < word.size(); ++i) {
        const char c = word[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (v > limit) return false;
    }
    *value = v;
    return true;
}

}  // namespace

bool parseKeyScript(const std::string& text, KeyScript* script, std::string* error) {
    KeyScript result;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;  // blank or comment only
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        uint64_t frame = 0;
        if (!parseNumber(word, UINT32_MAX, &frame) || frame == 0) {
            *error = where + "\"" + word + "\" is not a frame number (1 or more)";
            return false;
        }
        std::vector<uint8_t> bytes;
        while (words >> word) {
            uint64_t byte = 0;
            if (!parseNumber(word, 255, &byte)) {
                *error = where + "\"" + word + "\" is not a byte (0 to 255, decimal or 0x hex)";
                return false;
            }
            bytes.push_back(static_cast<uint8_t>(byte));
        }
        if (bytes.empty()) {
            *error = where + "frame " + std::to_string(frame) + " has no bytes";
            return false;
        }
        auto& slot = result[static_cast<uint32_t>(frame)];
        slot.insert(slot.end(), bytes.begin(), bytes.end());
    }
    *script = std::move(result);
    return true;
}

bool loadKeyScript(const std::string& path, KeyScript* script, std::string* error) {
    // Read through stdio so that a directory or an unreadable file is an
    // error, not an empty script.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::string text;
    bool readable = file != nullptr;
    int cause = errno;
    if (file != nullptr) {
        char chunk[4096];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
        readable = std::ferror(file) == 0;
        cause = errno;
        std::fclose(file);
    }
    if (!readable) {
        *error = "cannot read the keys file \"" + path + "\": " + std::strerror(cause);
        return false;
    }
    std::string why;
    if (!parseKeyScript(text, script, &why)) {
        *error = "keys file \"" + path + "\", " + why;
        return false;
    }
    return true;
}

}  // namespace starwake::host
