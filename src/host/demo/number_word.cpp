// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/demo/number_word.h"

namespace starwake::host {

// On failure *value keeps what it held.
bool parseUnsignedWord(std::string_view word, uint64_t limit, uint64_t* value) {
    int base = 10;
    std::size_t i = 0;
    // A bare "0x" is too short to count as a prefix, so it is read as decimal and refused at the
    // "x".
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
        // With limit 255, "0x1F" goes 1, then 1 * 16 + 15 = 31; "256" goes 2, 25, 256 and is
        // refused.
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (v > limit) return false;  // checked at every digit, so v never wraps
    }
    *value = v;
    return true;
}

}  // namespace starwake::host
