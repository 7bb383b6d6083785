// SPDX-License-Identifier: GPL-2.0-or-later
// What arrives on the game finder's port and at a finder: any datagram is
// read as a query and as a reply. A query that passes must be the one our
// own writer makes for its nonce and be answered with no more bytes than it
// carried; a reply that passes must keep to the game's ranges, write back to
// what it read, and show on a terminal without a control character.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/network/find_games.h"
#include "host/network/finder_messages.h"
#include "host/network/game_finder.h"

using namespace starwake::host;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FinderQuery query;
    if (parseFinderQuery(data, size, &query)) {
        const auto again = finderQueryBytes(query);
        if (size != again.size() || std::memcmp(data, again.data(), size) != 0) __builtin_trap();
        FinderFacts facts;
        std::memcpy(facts.serverPilot, data + 8, 4);  // bytes of any kind, and a zero after
        facts.pilotsJoined = static_cast<int16_t>(data[8] % 11);
        facts.playerCount = static_cast<int16_t>(data[9] % 11);
        facts.gameType = static_cast<int16_t>(data[10] | data[11] << 8);
        std::array<uint8_t, FINDER_REPLY_SIZE> reply{};
        if (finderAnswer(data, size, facts, 1, &reply)) {
            if (reply.size() > size) __builtin_trap();
            FinderReply back;
            if (!parseFinderReply(reply.data(), reply.size(), &back)) __builtin_trap();
            if (back.nonce != query.nonce) __builtin_trap();
        }
    }
    FinderReply reply;
    if (parseFinderReply(data, size, &reply)) {
        if (reply.playerCount < 1 || reply.playerCount > FINDER_MAX_PILOTS) __builtin_trap();
        if (reply.pilotsJoined < 1 || reply.pilotsJoined > reply.playerCount) __builtin_trap();
        if (reply.serverPilot.size() >= FINDER_TEXT_SIZE ||
            reply.version.size() >= FINDER_TEXT_SIZE) {
            __builtin_trap();
        }
        const auto bytes = finderReplyBytes(reply);
        FinderReply back;
        if (!parseFinderReply(bytes.data(), bytes.size(), &back)) __builtin_trap();
        if (back.serverPilot != reply.serverPilot || back.version != reply.version ||
            back.nonce != reply.nonce || back.gameId != reply.gameId ||
            back.gameType != reply.gameType || back.gameLimit != reply.gameLimit ||
            back.playing != reply.playing) {
            __builtin_trap();
        }
        const std::string line = describeFoundGame(FoundGame{"10.0.0.1", reply});
        for (const char c : line) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x20 || b == 0x7F) __builtin_trap();
        }
    }
    return 0;
}
