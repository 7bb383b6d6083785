// SPDX-License-Identifier: GPL-2.0-or-later
// The two datagrams of game finding: a finder's query, broadcast on the LAN
// to the UDP port of the lobby's number, and a server's reply with the facts
// of its game. Both are written and read byte by byte, little-endian.
//
// Query, FINDER_QUERY_SIZE bytes:
//   0  4  "SWFQ"
//   4  1  format (1)
//   5  3  zero
//   8  4  nonce: the finder's random number, echoed by the reply
//  12 40  zero: the query is as long as the reply, so that an answer never
//         carries more bytes than the question that asked for it
//
// Reply, FINDER_REPLY_SIZE bytes:
//   0  4  "SWFR"
//   4  1  format (1)
//   5  1  state: 0 the lobby waits for pilots, 1 the game is being played
//   6  1  pilots joined, the server's own included (1 .. player count)
//   7  1  player count (1 .. 9)
//   8  4  the query's nonce
//  12  4  game id: a random number the server drew for this game, so that a
//         game heard on two addresses (loopback and LAN) is listed once
//  16  2  game type (signed; as the server's -L gave it)
//  18  2  game limit (signed)
//  20 16  the program's version text, zero-terminated and zero-padded
//  36 16  the server pilot's name, zero-terminated and zero-padded
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace starwake::host {

constexpr uint8_t FINDER_FORMAT = 1;
constexpr std::size_t FINDER_TEXT_SIZE = 16;  // 15 characters and a zero
constexpr std::size_t FINDER_REPLY_SIZE = 52;
constexpr std::size_t FINDER_QUERY_SIZE = FINDER_REPLY_SIZE;
static_assert(FINDER_REPLY_SIZE <= FINDER_QUERY_SIZE, "a reply must not outweigh its query");
constexpr int FINDER_MAX_PILOTS = 9;  // the game's tables hold nine pilots

struct FinderQuery {
    uint32_t nonce = 0;
};

struct FinderReply {
    uint32_t nonce = 0;
    uint32_t gameId = 0;
    bool playing = false;
    uint8_t pilotsJoined = 1;
    uint8_t playerCount = 1;
    int16_t gameType = 0;
    int16_t gameLimit = 0;
    std::string version;      // at most 15 bytes travel
    std::string serverPilot;  // at most 15 bytes travel; shown only through printable()
};

std::array<uint8_t, FINDER_QUERY_SIZE> finderQueryBytes(const FinderQuery& query);
// True for a well-formed query of our format: exactly FINDER_QUERY_SIZE
// bytes, the tag, the format, and zeros where zeros belong.
bool parseFinderQuery(const uint8_t* data, std::size_t size, FinderQuery* query);

// Texts longer than 15 bytes are cut to their first 15.
std::array<uint8_t, FINDER_REPLY_SIZE> finderReplyBytes(const FinderReply& reply);
// True for a well-formed reply: exactly FINDER_REPLY_SIZE bytes, the tag,
// the format, a known state, a player count of 1 to 9 with 1 to that many
// joined, and both texts ending in a zero within their field (what follows
// the zero is ignored).
bool parseFinderReply(const uint8_t* data, std::size_t size, FinderReply* reply);

}  // namespace starwake::host
