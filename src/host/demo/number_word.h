// SPDX-License-Identifier: GPL-2.0-or-later
// Numbers as the host's text files write them (keys files, demos).
#pragma once
#include <cstdint>
#include <string_view>

namespace starwake::host {

// A whole word as an unsigned number: decimal digits, or 0x and hex digits
// (either case); false for anything else or a value above limit.
bool parseUnsignedWord(std::string_view word, uint64_t limit, uint64_t* value);

}  // namespace starwake::host
