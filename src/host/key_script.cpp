/*
 * Turns the text of a keys file into a map from frame number to bytes. loadKeyScript reads a file
 * into memory under a size bound and hands the text to parseKeyScript, which takes it line by line
 * and word by word. The parser's message starts with the line number, and the loader puts the
 * file's name in front. The caller's script is replaced only on success; on failure only error is
 * set.
 */
#include "host/key_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/printable.h"
#include "host/number_word.h"

namespace starwake::host {

namespace {

// The next word of a line (separated by blanks, tabs and the like) from *at
// on; false when only blanks are left.
bool nextWord(std::string_view line, std::size_t* at, std::string_view* word) {
    // isspace is undefined for negative values, so a byte above 0x7F goes through unsigned char
    // first.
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

bool parseKeyScript(const std::string& text, KeyScript* script, std::string* error) {
    KeyScript result;
    const std::string_view all(text);
    int lineNumber = 0;
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find('\n', start);
        // A last line without a newline still counts: start then lands one past the end and the
        // loop stops.
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        const std::size_t hash = line.find('#');
        if (hash != std::string_view::npos) line = line.substr(0, hash);
        std::size_t at = 0;
        std::string_view word;
        if (!nextWord(line, &at, &word)) continue;  // blank or comment only
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        uint64_t frame = 0;
        // Frames count from 1, so 0 is refused; the UINT32_MAX limit lets the cast to the map's
        // key below keep the value.
        if (!parseUnsignedWord(word, UINT32_MAX, &frame) || frame == 0) {
            *error = where + "\"" + printable(word) + "\" is not a frame number (1 or more)";
            return false;
        }
        std::vector<uint8_t> bytes;
        while (nextWord(line, &at, &word)) {
            uint64_t byte = 0;
            if (!parseUnsignedWord(word, 255, &byte)) {
                *error = where + "\"" + printable(word) +
                         "\" is not a byte (0 to 255, decimal or 0x hex)";
                return false;
            }
            bytes.push_back(static_cast<uint8_t>(byte));
        }
        if (bytes.empty()) {
            *error = where + "frame " + std::to_string(frame) + " has no bytes";
            return false;
        }
        // The slot is made empty on first use and appended to afterwards: "5 0x1E" and later "5
        // 0x9E" leave 1E 9E for frame 5, whatever lines stand between.
        auto& slot = result[static_cast<uint32_t>(frame)];
        slot.insert(slot.end(), bytes.begin(), bytes.end());
    }
    *script = std::move(result);
    return true;
}

bool loadKeyScript(const std::string& path, KeyScript* script, std::string* error) {
    std::string quoted(1, '"');
    quoted += printable(path);
    quoted += '"';
    // Opened without waiting (a pipe would wait for a writer), then taken
    // only if it is a regular file of bounded size: /dev/zero or a pipe
    // would never end.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    // When open fails, fstat is not called and errno is still open's; the message is built before
    // close, which could change errno.
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        *error = "cannot read the keys file " + quoted + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = "cannot read the keys file " + quoted + ": " +
                 (S_ISDIR(st.st_mode) ? "it is a directory" : "it is not a regular file");
        return false;
    }
    std::string text;
    bool tooLarge = false;
    int cause = 0;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) cause = errno;
        if (n <= 0) break;
        // Tested on the bytes really read and before they are appended, so a file that grows
        // meanwhile is stopped too; one of exactly KEY_SCRIPT_SIZE_MAX bytes passes.
        if (text.size() + static_cast<std::size_t>(n) > KEY_SCRIPT_SIZE_MAX) {
            tooLarge = true;
            break;
        }
        text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (cause != 0) {
        *error = "cannot read the keys file " + quoted + ": " + std::strerror(cause);
        return false;
    }
    if (tooLarge) {
        *error = "the keys file " + quoted + " is larger than " +
                 std::to_string(KEY_SCRIPT_SIZE_MAX >> 20) + " MiB";
        return false;
    }
    std::string why;
    if (!parseKeyScript(text, script, &why)) {
        *error = "keys file " + quoted + ", " + why;
        return false;
    }
    return true;
}

}  // namespace starwake::host
