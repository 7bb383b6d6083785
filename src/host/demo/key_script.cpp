/*
 * Turns the text of a keys file into a map from frame number to key bytes. Text in memory and a
 * file on disk are both opened as a FileReader under the same two limits, then go through one loop
 * that cuts each line into words and checks each as a number. The map is built aside and handed
 * over after the last line, so a failed call leaves the caller's script as it was.
 */
#include "host/demo/key_script.h"

#include <cctype>
#include <string_view>

#include "base/printable.h"
#include "host/demo/number_word.h"

namespace starwake::host {

namespace {

// The next word of a line (separated by blanks, tabs and the like) from *at
// on; false when only blanks are left.
bool nextWord(std::string_view line, std::size_t* at, std::string_view* word) {
    // isspace is undefined for negative values, which a plain char above 0x7F can be, hence the
    // cast.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t i = *at;
    while (i < line.size() && blank(line[i])) ++i;
    if (i == line.size()) return false;
    const std::size_t first = i;
    while (i < line.size() && !blank(line[i])) ++i;
    *word = line.substr(first, i - first);
    *at = i;
    return true;
}

}  // namespace

bool parseKeyScript(FileReader& in, KeyScript* script, std::string* error) {
    KeyScript result;
    std::string text;
    for (;;) {
        const FileReader::Line got = in.nextLine(&text);
        if (got == FileReader::Line::end) break;
        if (got == FileReader::Line::failed) {
            *error = "line " + std::to_string(in.lineNumber() + 1) + ": " + in.why();
            return false;
        }
        const int lineNumber = in.lineNumber();
        std::string_view line(text);
        // The cut comes before the words are split, so a "#" inside a word ends it too: "5
        // 0x1e#up" gives frame 5 the byte 0x1e.
        const std::size_t hash = line.find('#');
        if (hash != std::string_view::npos) line = line.substr(0, hash);
        std::size_t at = 0;
        std::string_view word;
        if (!nextWord(line, &at, &word)) continue;  // blank or comment only
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        uint64_t frame = 0;
        // The limit is what the map's 32-bit key can hold, so the later cast loses nothing.
        if (!parseUnsignedWord(word, UINT32_MAX, &frame) || frame == 0) {
            *error = where + quotedText(word) + " is not a frame number (1 or more)";
            return false;
        }
        std::vector<uint8_t> bytes;
        while (nextWord(line, &at, &word)) {
            uint64_t byte = 0;
            if (!parseUnsignedWord(word, 255, &byte)) {
                *error = where + quotedText(word) + " is not a byte (0 to 255, decimal or 0x hex)";
                return false;
            }
            bytes.push_back(static_cast<uint8_t>(byte));
        }
        if (bytes.empty()) {
            *error = where + "frame " + std::to_string(frame) + " has no bytes";
            return false;
        }
        // Appending, not assigning, is what joins repeated frames: "5 0x1e" and later "5 0x9e"
        // leave frame 5 with 0x1e, 0x9e. Frames may come in any order, as the map sorts them.
        auto& slot = result[static_cast<uint32_t>(frame)];
        slot.insert(slot.end(), bytes.begin(), bytes.end());
    }
    *script = std::move(result);
    return true;
}

bool parseKeyScript(const std::string& text, KeyScript* script, std::string* error) {
    FileReader in;
    if (!in.openText(text, KEY_SCRIPT_SIZE_MAX, KEY_SCRIPT_LINE_MAX)) {
        *error = in.why();
        return false;
    }
    return parseKeyScript(in, script, error);
}

bool loadKeyScript(const std::string& path, KeyScript* script, std::string* error) {
    const std::string named = quotedText(path);
    FileReader in;
    if (!in.open(path, KEY_SCRIPT_SIZE_MAX, KEY_SCRIPT_LINE_MAX)) {
        *error = "cannot read the keys file " + named + ": " + in.why();
        return false;
    }
    // The parser's message goes into its own string so that the file's name can be put before it.
    std::string why;
    if (!parseKeyScript(in, script, &why)) {
        *error = "keys file " + named + ", " + why;
        return false;
    }
    return true;
}

}  // namespace starwake::host
