// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/network/finder_messages.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace starwake::host {

namespace {

// Query and reply have the same length, so the tag's last letter is what keeps one from being read
// as the other.
constexpr uint8_t QUERY_TAG[4] = {'S', 'W', 'F', 'Q'};
constexpr uint8_t REPLY_TAG[4] = {'S', 'W', 'F', 'R'};
constexpr std::size_t QUERY_NONCE_AT = 8;
constexpr std::size_t QUERY_PADDING_AT = 12;
constexpr std::size_t VERSION_AT = 20;
constexpr std::size_t PILOT_AT = VERSION_AT + FINDER_TEXT_SIZE;
// 20 + 16 + 16 = 52: the two text fields end exactly where the reply does.
static_assert(PILOT_AT + FINDER_TEXT_SIZE == FINDER_REPLY_SIZE);

void put16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

// Shifts give the same bytes on any machine: 0x01020304 is written as 04 03 02 01.
void put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

uint32_t get32(const uint8_t* at) {
    uint32_t v = 0;
    // Begins with the highest byte, at[3], and shifts it up as the lower ones follow.
    for (int i = 3; i >= 0; --i) v = v << 8 | at[i];
    return v;
}

// A text field: at most 15 bytes of the text, then zeros.
void putText(uint8_t* at, const std::string& text) {
    const std::size_t n = std::min(text.size(), FINDER_TEXT_SIZE - 1);
    // Writes no terminator or padding: the zeros are those already in the buffer, so the caller
    // must pass a zeroed one.
    std::copy_n(text.data(), n, at);
}

// The text up to its zero; false when the field has no zero.
bool getText(const uint8_t* at, std::string* text) {
    // The search stops at the field's 16 bytes, so an unterminated text never runs on into what
    // follows it.
    const auto* end = static_cast<const uint8_t*>(std::memchr(at, 0, FINDER_TEXT_SIZE));
    if (end == nullptr) return false;
    text->assign(reinterpret_cast<const char*>(at), static_cast<std::size_t>(end - at));
    return true;
}

bool allZero(const uint8_t* from, const uint8_t* to) {
    return std::all_of(from, to, [](uint8_t b) { return b == 0; });
}

}  // namespace

std::array<uint8_t, FINDER_QUERY_SIZE> finderQueryBytes(const FinderQuery& query) {
    // The zeroed array supplies bytes 5..7 and 12..51, which parseFinderQuery requires to be zero.
    std::array<uint8_t, FINDER_QUERY_SIZE> bytes{};
    std::memcpy(bytes.data(), QUERY_TAG, sizeof QUERY_TAG);
    bytes[4] = FINDER_FORMAT;
    put32(bytes.data() + QUERY_NONCE_AT, query.nonce);
    return bytes;
}

bool parseFinderQuery(const uint8_t* data, std::size_t size, FinderQuery* query) {
    // The size is checked before any byte is read; the fixed offsets below depend on it.
    if (size != FINDER_QUERY_SIZE) return false;
    if (std::memcmp(data, QUERY_TAG, sizeof QUERY_TAG) != 0 || data[4] != FINDER_FORMAT)
        return false;
    if (!allZero(data + 5, data + QUERY_NONCE_AT)) return false;
    if (!allZero(data + QUERY_PADDING_AT, data + FINDER_QUERY_SIZE)) return false;
    query->nonce = get32(data + QUERY_NONCE_AT);
    return true;
}

// Pilot counts are written as given. finderAnswer checks them first, because parseFinderReply
// refuses a reply whose counts are out of range.
std::array<uint8_t, FINDER_REPLY_SIZE> finderReplyBytes(const FinderReply& reply) {
    std::array<uint8_t, FINDER_REPLY_SIZE> bytes{};
    uint8_t* b = bytes.data();
    std::memcpy(b, REPLY_TAG, sizeof REPLY_TAG);
    b[4] = FINDER_FORMAT;
    b[5] = reply.playing ? 1 : 0;
    b[6] = reply.pilotsJoined;
    b[7] = reply.playerCount;
    put32(b + 8, reply.nonce);
    put32(b + 12, reply.gameId);
    // The cast keeps the bit pattern: -1 travels as FF FF and parseFinderReply's cast back to
    // int16_t gives -1 again.
    put16(b + 16, static_cast<uint16_t>(reply.gameType));
    put16(b + 18, static_cast<uint16_t>(reply.gameLimit));
    putText(b + VERSION_AT, reply.version);
    putText(b + PILOT_AT, reply.serverPilot);
    return bytes;
}

bool parseFinderReply(const uint8_t* data, std::size_t size, FinderReply* reply) {
    if (size != FINDER_REPLY_SIZE) return false;
    if (std::memcmp(data, REPLY_TAG, sizeof REPLY_TAG) != 0 || data[4] != FINDER_FORMAT)
        return false;
    const uint8_t state = data[5];
    const uint8_t joined = data[6];
    const uint8_t count = data[7];
    // The server's own pilot counts as joined, so 0 is refused, as is 4 joined of 3.
    if (state > 1 || count < 1 || count > FINDER_MAX_PILOTS || joined < 1 || joined > count) {
        return false;
    }
    // Filled apart from the caller's reply, which stays untouched when a text field is refused.
    FinderReply r;
    if (!getText(data + VERSION_AT, &r.version) || !getText(data + PILOT_AT, &r.serverPilot)) {
        return false;
    }
    r.playing = state == 1;
    r.pilotsJoined = joined;
    r.playerCount = count;
    r.nonce = get32(data + 8);
    r.gameId = get32(data + 12);
    r.gameType = static_cast<int16_t>(get16(data + 16));
    r.gameLimit = static_cast<int16_t>(get16(data + 18));
    *reply = std::move(r);
    return true;
}

}  // namespace starwake::host
