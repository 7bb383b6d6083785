/*
 * Turns outside text into displayable text by walking it one character at a time. At each position
 * printableLength judges the lead byte and leaves bytes from 0x80 up to printableSequence. A
 * nonzero length is copied whole; zero makes printable escape a single byte and go on from the
 * next.
 */
#include "base/printable.h"

#include <cstdint>
#include <cstdio>

namespace starwake {

namespace {

// Length of the valid UTF-8 sequence of two or more bytes at text[i] that
// encodes a printable character (no C1 control, no surrogate, nothing
// overlong or past U+10FFFF); 0 when there is none.
std::size_t printableSequence(std::string_view text, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = at(i);
    std::size_t length;
    uint32_t code;
    // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 upwards only codes past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // Must come before the loop, which would otherwise read past the end of a truncated sequence.
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((at(i + k) & 0xC0u) != 0x80u) return 0;
        code = code << 6 | (at(i + k) & 0x3Fu);
    }
    const uint32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Indexed by length: E0 80 AF decodes to 0x2F, below 0x800, so it is refused as overlong.
    if (code < smallest[length] || code > 0x10FFFF) return 0;
    if (code >= 0xD800 && code <= 0xDFFF) return 0;
    if (code >= 0x80 && code <= 0x9F) return 0;  // C1 controls (0x9B starts a sequence)
    return length;
}

}  // namespace

std::size_t printableLength(std::string_view text, std::size_t i) {
    // The caller must keep i below text.size().
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (c >= 0x20 && c < 0x7F) return 1;
    if (c >= 0x80) return printableSequence(text, i);
    return 0;
}

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        const std::size_t length = printableLength(text, i);
        if (length > 0) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        if (c == '\t') {
            out += "\\t";
            ++i;
            continue;
        }
        // Four characters, such as \x9B, and the terminating NUL.
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        out += escaped;
        // Only the lead byte is consumed, so E2 41 becomes \xE2A.
        ++i;
    }
    return out;
}

std::string quotedText(std::string_view text) {
    std::string out(1, '"');
    out += printable(text);
    out += '"';
    return out;
}

}  // namespace starwake
