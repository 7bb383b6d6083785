// SPDX-License-Identifier: GPL-2.0-or-later
// The records that cross the wire. Each is written and read field by field as
// a little-endian image, so the bytes on the wire do not depend on how the
// compiler lays out the structures in memory.
#include "sim/records.h"

#include <cstring>

namespace starwake {

namespace {

void put16(uint8_t* out, uint16_t v) {
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* out, uint32_t v) {
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}

uint16_t get16(const uint8_t* in) { return static_cast<uint16_t>(in[0] | (in[1] << 8)); }

uint32_t get32(const uint8_t* in) {
    return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
           (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
}

void putS16(uint8_t* out, int16_t v) { put16(out, static_cast<uint16_t>(v)); }
int16_t getS16(const uint8_t* in) { return static_cast<int16_t>(get16(in)); }

void putVec(uint8_t* out, const vec3& v) {
    put32(out, static_cast<uint32_t>(v.x));
    put32(out + 4, static_cast<uint32_t>(v.y));
    put32(out + 8, static_cast<uint32_t>(v.z));
}

void getVec(const uint8_t* in, vec3& v) {
    v.x = static_cast<int32_t>(get32(in));
    v.y = static_cast<int32_t>(get32(in + 4));
    v.z = static_cast<int32_t>(get32(in + 8));
}

}  // namespace

// netshipstruct: kind 0, hitBits 2, pos 4, forward 16, up 28, right 40,
// score 52; 54 bytes.
void writeNetship(uint8_t* out, const netshipstruct& rec) {
    putS16(out + 0, rec.kind);
    put16(out + 2, rec.hitBits);
    putVec(out + 4, rec.pos);
    putVec(out + 16, rec.forward);
    putVec(out + 28, rec.up);
    putVec(out + 40, rec.right);
    putS16(out + 52, rec.score);
}

void readNetship(const uint8_t* in, netshipstruct& rec) {
    rec.kind = getS16(in + 0);
    rec.hitBits = get16(in + 2);
    getVec(in + 4, rec.pos);
    getVec(in + 16, rec.forward);
    getVec(in + 28, rec.up);
    getVec(in + 40, rec.right);
    rec.score = getS16(in + 52);
}

// myshipstruct: regenBits 0, killBits 2, fireBits 4, me 6; 60 bytes.
void writeMyship(uint8_t* out, const myshipstruct& rec) {
    put16(out + 0, rec.regenBits);
    put16(out + 2, rec.killBits);
    put16(out + 4, rec.fireBits);
    writeNetship(out + 6, rec.me);
}

void readMyship(const uint8_t* in, myshipstruct& rec) {
    rec.regenBits = get16(in + 0);
    rec.killBits = get16(in + 2);
    rec.fireBits = get16(in + 4);
    readNetship(in + 6, rec.me);
}

// netships: regenBits 0, hitBits 2, killBits 4, fireBits 6, then the nine
// ships from 8; 494 bytes.
void writeNetships(uint8_t* out, const netshipsstruct& rec) {
    put16(out + 0, rec.regenBits);
    put16(out + 2, rec.hitBits);
    put16(out + 4, rec.killBits);
    put16(out + 6, rec.fireBits);
    for (int s = 0; s < SHIP_SLOTS; ++s) writeNetship(out + 8 + s * NETSHIP_SIZE, rec.ship[s]);
}

void readNetships(const uint8_t* in, netshipsstruct& rec) {
    rec.regenBits = get16(in + 0);
    rec.hitBits = get16(in + 2);
    rec.killBits = get16(in + 4);
    rec.fireBits = get16(in + 6);
    for (int s = 0; s < SHIP_SLOTS; ++s) readNetship(in + 8 + s * NETSHIP_SIZE, rec.ship[s]);
}

// configInfo: playerCount 0, randomSeed 2, laserOverheat 6, humanShield 8,
// droneShield 10, gameType 12, gameLimit 14, names 16 (10 x 15),
// shipTypes 166 (10 x 2); 186 bytes.
void writeConfig(uint8_t* out, const configstruct& rec) {
    putS16(out + 0, rec.playerCount);
    put32(out + 2, rec.randomSeed);
    putS16(out + 6, rec.laserOverheat);
    putS16(out + 8, rec.humanShield);
    putS16(out + 10, rec.droneShield);
    putS16(out + 12, rec.gameType);
    putS16(out + 14, rec.gameLimit);
    std::memcpy(out + 16, rec.names, sizeof rec.names);
    for (int p = 0; p < 10; ++p) putS16(out + 166 + 2 * p, rec.shipTypes[p]);
}

void readConfig(const uint8_t* in, configstruct& rec) {
    rec.playerCount = getS16(in + 0);
    rec.randomSeed = get32(in + 2);
    rec.laserOverheat = getS16(in + 6);
    rec.humanShield = getS16(in + 8);
    rec.droneShield = getS16(in + 10);
    rec.gameType = getS16(in + 12);
    rec.gameLimit = getS16(in + 14);
    std::memcpy(rec.names, in + 16, sizeof rec.names);
    for (int p = 0; p < 10; ++p) rec.shipTypes[p] = getS16(in + 166 + 2 * p);
}

// scoreentry: marker 0, a zero byte 1, score 2, name 4 (10 bytes), deaths 14,
// ships destroyed 16, drones destroyed 18, shots fired 20; 22 bytes.
void writeScoreEntry(uint8_t* out, const scoreentry& rec) {
    out[0] = rec.marker;
    out[1] = 0;
    putS16(out + 2, rec.score);
    std::memcpy(out + 4, rec.name, sizeof rec.name);
    putS16(out + 14, rec.deaths);
    putS16(out + 16, rec.shipsDestroyed);
    putS16(out + 18, rec.dronesDestroyed);
    putS16(out + 20, rec.shotsFired);
}

void readScoreEntry(const uint8_t* in, scoreentry& rec) {
    rec.marker = in[0];
    rec.score = getS16(in + 2);
    std::memcpy(rec.name, in + 4, sizeof rec.name);
    rec.deaths = getS16(in + 14);
    rec.shipsDestroyed = getS16(in + 16);
    rec.dronesDestroyed = getS16(in + 18);
    rec.shotsFired = getS16(in + 20);
}

// The score wraps in 16 bits like the counters it is made of.
int16_t scoreOf(int16_t hits, int16_t deathCount, int16_t shots) {
    const uint16_t score = static_cast<uint16_t>(15u * static_cast<uint16_t>(hits) -
                                                 80u * static_cast<uint16_t>(deathCount) -
                                                 static_cast<uint16_t>(shots));
    return static_cast<int16_t>(score);
}

bool takeReturnedScore(int16_t returnedScore) {
    if (returnedScore != 0) return false;
    shipHits = 0;
    deaths = 0;
    shotsFired = 0;
    humanKills = 0;
    return true;
}

}  // namespace starwake
