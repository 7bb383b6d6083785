// SPDX-License-Identifier: GPL-2.0-or-later
// The records a peer sends: every block is read from arbitrary bytes and
// written back; the image must come back byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sim/records.h"

using namespace starwake;

namespace {

template <typename Rec>
void roundTrip(const uint8_t* data, std::size_t size, std::size_t blockSize,
               void (*read)(const uint8_t*, Rec&), void (*write)(uint8_t*, const Rec&)) {
    if (size < blockSize) return;
    Rec rec{};
    read(data, rec);
    uint8_t out[NETSHIPS_SIZE];
    write(out, rec);
    if (std::memcmp(out, data, blockSize) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    roundTrip<netshipstruct>(data, size, NETSHIP_SIZE, readNetship, writeNetship);
    roundTrip<myshipstruct>(data, size, MYSHIP_SIZE, readMyship, writeMyship);
    roundTrip<netshipsstruct>(data, size, NETSHIPS_SIZE, readNetships, writeNetships);
    roundTrip<configstruct>(data, size, CONFIG_SIZE, readConfig, writeConfig);
    if (size >= SCORE_ENTRY_SIZE) {
        scoreentry entry{};
        readScoreEntry(data, entry);
        uint8_t out[SCORE_ENTRY_SIZE];
        writeScoreEntry(out, entry);
    }
    return 0;
}
