// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sim/records.h"

namespace starwake {
namespace {

// Checks the byte layout of the game's records and the score arithmetic that goes with them. The
// layout tests fill a structure, write it into a buffer and read single values back at fixed
// offsets with at16 and at32, so an error shared by a writer and its reader can't hide. Where a
// reader is tested too, it runs on the bytes already checked. Buffers are longer than the record
// and prefilled with 0xAA, so a write past the end shows.
uint16_t at16(const std::vector<uint8_t>& b, std::size_t off) {
    return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}
// Each byte is widened to unsigned before its shift: as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t at32(const std::vector<uint8_t>& b, std::size_t off) {
    return static_cast<uint32_t>(b[off]) | (static_cast<uint32_t>(b[off + 1]) << 8) |
           (static_cast<uint32_t>(b[off + 2]) << 16) | (static_cast<uint32_t>(b[off + 3]) << 24);
}

netshipstruct sampleShip(int32_t base) {
    netshipstruct s{};
    s.kind = KIND_HUMAN;
    s.hitBits = 0x0102;
    s.pos = {base + 1, base + 2, -base - 3};
    s.forward = {base + 4, base + 5, base + 6};
    s.up = {base + 7, base + 8, base + 9};
    s.right = {base + 10, base + 11, base + 12};
    s.score = -80;
    return s;
}

// Compares field by field rather than the whole structure at once, so padding between fields can't
// make equal ships differ.
bool sameShip(const netshipstruct& a, const netshipstruct& b) {
    return a.kind == b.kind && a.hitBits == b.hitBits && a.score == b.score &&
           std::memcmp(&a.pos, &b.pos, sizeof(vec3)) == 0 &&
           std::memcmp(&a.forward, &b.forward, sizeof(vec3)) == 0 &&
           std::memcmp(&a.up, &b.up, sizeof(vec3)) == 0 &&
           std::memcmp(&a.right, &b.right, sizeof(vec3)) == 0;
}

// Every field of the ship record at its offset, little-endian.
TEST(Records, NetshipOffsets) {
    std::vector<uint8_t> b(NETSHIP_SIZE + 4, 0xAA);
    writeNetship(b.data(), sampleShip(0x11223300));
    EXPECT_EQ(at16(b, 0), 3);
    EXPECT_EQ(at16(b, 2), 0x0102);
    // Two 16-bit words come first, then four vectors of 12 bytes at 4, 16, 28 and 40, which puts
    // the score at 52 and the end at 54.
    EXPECT_EQ(at32(b, 4), 0x11223301u);
    EXPECT_EQ(at32(b, 12), static_cast<uint32_t>(-0x11223303));
    EXPECT_EQ(at32(b, 16), 0x11223304u);
    EXPECT_EQ(at32(b, 28), 0x11223307u);
    EXPECT_EQ(at32(b, 40), 0x1122330Au);
    EXPECT_EQ(at32(b, 48), 0x1122330Cu);
    EXPECT_EQ(at16(b, 52), 0xFFB0);    // -80
    EXPECT_EQ(b[0], 3);                // low byte first
    EXPECT_EQ(b[NETSHIP_SIZE], 0xAA);  // nothing written past 54 bytes
}

TEST(Records, MyshipAndNetshipsOffsets) {
    myshipstruct m{};
    m.regenBits = 0x0004;
    m.killBits = 0x0100;
    m.fireBits = 0x0200;
    m.me = sampleShip(0x100);
    std::vector<uint8_t> b(MYSHIP_SIZE + 1, 0xAA);
    writeMyship(b.data(), m);
    EXPECT_EQ(at16(b, 0), 0x0004);
    EXPECT_EQ(at16(b, 2), 0x0100);
    EXPECT_EQ(at16(b, 4), 0x0200);
    // The embedded ship follows three 16-bit words, so 6 is added to its own offsets: pos.x at 6 +
    // 4 = 10, score at 6 + 52 = 58.
    EXPECT_EQ(at16(b, 6), 3);        // me.kind
    EXPECT_EQ(at32(b, 10), 0x101u);  // me.pos.x
    EXPECT_EQ(at16(b, 58), 0xFFB0);  // me.score
    EXPECT_EQ(b[MYSHIP_SIZE], 0xAA);

    netshipsstruct n{};
    n.regenBits = 1;
    n.hitBits = 2;
    n.killBits = 4;
    n.fireBits = 8;
    for (int s = 0; s < SHIP_SLOTS; ++s) {
        // Base, kind and score vary with the slot, so a record written to the wrong slot is
        // noticed.
        n.ship[s] = sampleShip(s * 0x1000);
        n.ship[s].kind = s < 3 ? KIND_HUMAN : KIND_DRONE;
        n.ship[s].score = static_cast<int16_t>(s * 7);
    }
    std::vector<uint8_t> nb(NETSHIPS_SIZE + 1, 0xAA);
    writeNetships(nb.data(), n);
    EXPECT_EQ(at16(nb, 0), 1);
    EXPECT_EQ(at16(nb, 2), 2);
    EXPECT_EQ(at16(nb, 4), 4);
    EXPECT_EQ(at16(nb, 6), 8);
    for (int s = 0; s < SHIP_SLOTS; ++s) {
        // Four 16-bit words take 8 bytes, then ships follow without gaps: slot 2 starts at 8 + 108
        // = 116.
        const std::size_t base = 8 + 54 * static_cast<std::size_t>(s);
        EXPECT_EQ(at16(nb, base), s < 3 ? 3 : 2) << s;
        EXPECT_EQ(at32(nb, base + 4), static_cast<uint32_t>(s * 0x1000 + 1)) << s;
        EXPECT_EQ(at16(nb, base + 52), s * 7) << s;
    }
    EXPECT_EQ(nb[NETSHIPS_SIZE], 0xAA);

    netshipsstruct back{};
    readNetships(nb.data(), back);
    EXPECT_EQ(back.fireBits, 8);
    for (int s = 0; s < SHIP_SLOTS; ++s) EXPECT_TRUE(sameShip(back.ship[s], n.ship[s])) << s;
    myshipstruct mback{};
    readMyship(b.data(), mback);
    EXPECT_EQ(mback.killBits, 0x0100);
    EXPECT_TRUE(sameShip(mback.me, m.me));
}

TEST(Records, ConfigOffsetsAndRoundTrip) {
    configstruct c{};
    c.playerCount = 3;
    c.randomSeed = 0xDEADBEEF;
    c.laserOverheat = 1;
    c.humanShield = 10;
    c.droneShield = 4;
    c.gameType = 4;
    c.gameLimit = 5;
    std::strcpy(c.names[1], "Ace");
    // Twelve letters and the terminating zero take 13 of the 15 bytes a name has in the record.
    std::strcpy(c.names[9], "Ninetyninety");
    for (int p = 0; p < 10; ++p) c.shipTypes[p] = static_cast<int16_t>(p);
    std::vector<uint8_t> b(CONFIG_SIZE + 1, 0xAA);
    writeConfig(b.data(), c);
    EXPECT_EQ(at16(b, 0), 3);
    EXPECT_EQ(at32(b, 2), 0xDEADBEEFu);
    EXPECT_EQ(at16(b, 6), 1);
    EXPECT_EQ(at16(b, 8), 10);
    EXPECT_EQ(at16(b, 10), 4);
    EXPECT_EQ(at16(b, 12), 4);
    EXPECT_EQ(at16(b, 14), 5);
    EXPECT_EQ(std::memcmp(&b[16 + 15], "Ace", 4), 0);
    // Names start at 16, so name 9 is at 151 and the tenth ends at 166, where the ship types
    // begin. The length 13 includes the terminating zero.
    EXPECT_EQ(std::memcmp(&b[16 + 9 * 15], "Ninetyninety", 13), 0);
    EXPECT_EQ(at16(b, 166), 0);
    EXPECT_EQ(at16(b, 166 + 2 * 7), 7);
    EXPECT_EQ(at16(b, 184), 9);
    EXPECT_EQ(b[CONFIG_SIZE], 0xAA);

    configstruct back{};
    readConfig(b.data(), back);
    EXPECT_EQ(back.randomSeed, 0xDEADBEEFu);
    EXPECT_EQ(back.gameLimit, 5);
    EXPECT_STREQ(back.names[9], "Ninetyninety");
    EXPECT_EQ(back.shipTypes[9], 9);
}

TEST(Records, ScoreEntryOffsets) {
    scoreentry e{};
    e.marker = SCORE_MARKER;
    e.score = -5;
    // Copies the terminating zero as well; the rest of the name is zero from the initialisation,
    // which the ten-byte comparisons below count on.
    std::memcpy(e.name, "Pilot", 6);
    e.deaths = 2;
    e.shipsDestroyed = 3;
    e.dronesDestroyed = 4;
    e.shotsFired = 300;
    std::vector<uint8_t> b(SCORE_ENTRY_SIZE + 1, 0xAA);
    writeScoreEntry(b.data(), e);
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(at16(b, 2), 0xFFFB);
    EXPECT_EQ(std::memcmp(&b[4], "Pilot\0\0\0\0\0", 10), 0);
    EXPECT_EQ(at16(b, 14), 2);
    EXPECT_EQ(at16(b, 16), 3);
    EXPECT_EQ(at16(b, 18), 4);
    EXPECT_EQ(at16(b, 20), 300);
    EXPECT_EQ(b[SCORE_ENTRY_SIZE], 0xAA);

    scoreentry back{};
    readScoreEntry(b.data(), back);
    EXPECT_EQ(back.marker, 0xFF);
    EXPECT_EQ(back.score, -5);
    EXPECT_EQ(back.shotsFired, 300);
    EXPECT_EQ(std::memcmp(back.name, e.name, 10), 0);
}

// 15 x hits - 80 x deaths - shots, wrapping in 16 bits.
TEST(Records, ScoreFormulaWraps) {
    // The last row wraps many times: (15 - 80 - 1) x 32767 = -2162622, which is -33 x 65536 + 66,
    // leaving 66.
    struct Case {
        int16_t hits, deathCount, shots, score;
    } cases[] = {
        {0, 0, 0, 0},
        {3, 0, 16, 29},
        {1, 0, 15, 0},
        {0, 1, 0, -80},
        {2185, 0, 0, -32761},  // 32775 wraps past 32767
        {0, 410, 0, 32736},    // -32800 wraps past -32768
        {32767, 32767, 32767, 66},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scoreOf(c.hits, c.deathCount, c.shots), c.score)
            << c.hits << " " << c.deathCount << " " << c.shots;
    }
}

// The counters are globals and this test has no fixture, so it sets each one it checks. A returned
// zero clears the three counters of the score formula and humanKills, but leaves planetHits,
// droneKills and totalKills alone.
TEST(Records, ReturnedScoreOfZeroClearsCounters) {
    shipHits = 1;
    shotsFired = 15;
    deaths = 0;
    humanKills = 1;
    planetHits = 2;
    droneKills = 3;
    totalKills = 4;
    // A score other than zero is turned down and must leave the hit count for the next call.
    EXPECT_FALSE(takeReturnedScore(7));
    EXPECT_EQ(shipHits, 1);
    // One hit with fifteen shots scores 0 by itself: the counters go too.
    EXPECT_TRUE(takeReturnedScore(scoreOf(shipHits, deaths, shotsFired)));
    EXPECT_EQ(shipHits, 0);
    EXPECT_EQ(shotsFired, 0);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(humanKills, 0);
    EXPECT_EQ(planetHits, 2);
    EXPECT_EQ(droneKills, 3);
    EXPECT_EQ(totalKills, 4);
}

}  // namespace
}  // namespace starwake
