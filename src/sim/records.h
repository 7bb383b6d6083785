// SPDX-License-Identifier: GPL-2.0-or-later
// The records that cross the wire, written and read byte by byte as
// little-endian images, never by copying a structure.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sim/world.h"

namespace starwake {

constexpr std::size_t NETSHIP_SIZE = 54;
constexpr std::size_t MYSHIP_SIZE = 60;
constexpr std::size_t NETSHIPS_SIZE = 494;
constexpr std::size_t CONFIG_SIZE = 186;
constexpr std::size_t SCORE_ENTRY_SIZE = 22;

void writeNetship(uint8_t* out, const netshipstruct& rec);
void readNetship(const uint8_t* in, netshipstruct& rec);
void writeMyship(uint8_t* out, const myshipstruct& rec);
void readMyship(const uint8_t* in, myshipstruct& rec);
void writeNetships(uint8_t* out, const netshipsstruct& rec);
void readNetships(const uint8_t* in, netshipsstruct& rec);
void writeConfig(uint8_t* out, const configstruct& rec);
void readConfig(const uint8_t* in, configstruct& rec);

// Score entry of the final scoreboard (22 bytes).
constexpr uint8_t SCORE_MARKER = 0xFF;
struct scoreentry {
    uint8_t marker;
    int16_t score;
    char name[10];
    int16_t deaths;
    int16_t shipsDestroyed;
    int16_t dronesDestroyed;
    int16_t shotsFired;
};
void writeScoreEntry(uint8_t* out, const scoreentry& rec);
void readScoreEntry(const uint8_t* in, scoreentry& rec);

// The score formula in 16-bit arithmetic: 15 x hits - 80 x deaths - shots.
int16_t scoreOf(int16_t hits, int16_t deathCount, int16_t shots);

// A client's counters after the exchange: a returned score of 0 (the server's
// reset, or a score that happens to be 0) zeroes shipHits, deaths, shotsFired
// and humanKills. Returns whether it did.
bool takeReturnedScore(int16_t returnedScore);

}  // namespace starwake
