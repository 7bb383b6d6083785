// SPDX-License-Identifier: GPL-2.0-or-later
// A scripted flight of the whole game: keys from a seeded generator fed to
// the keyboard handler at the start of each frame, and optionally the
// planets and drones gathered now and then into a crowd in front of the
// pilot. The same flight gives the same keys every time, on every machine.
// Shared by the golden-flight test and the time demo.
#pragma once
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "core/host_interface.h"
#include "devices/keyboard.h"
#include "sim/world.h"

namespace starwake::flights {

// What a flight does besides the keys.
enum class Arrangement {
    asDealt,  // the universe as the seed made it
    cluster,  // every CLUSTER_FRAMES frames every planet and drone is moved
              // close in front of the pilot: a crowded corner of space
};

constexpr uint32_t CLUSTER_FRAMES = 300;

struct Flight {
    const char* name;
    std::vector<const char*> args;  // the game's own options
    Arrangement arrangement;
    uint32_t keySeed;
    int keyRate;        // per mille of frames in which a key changes
    int lastKeyFrame;   // no scripted keys after this frame
    bool densestStars;  // ] tapped until the star field is at its densest
};

// Keys a flight may press: flight, speed, boost, fire, views, switches.
constexpr uint8_t HELD_KEYS[] = {SC_KP8, SC_KP2, SC_KP4,   SC_KP6,    SC_KP7,     SC_KP9,
                                 SC_KP1, SC_KP3, SC_COMMA, SC_PERIOD, SC_KP_PLUS, SC_ENTER,
                                 SC_KP5, SC_KP0, SC_SPACE, SC_SPACE,  SC_SPACE,   SC_S,
                                 SC_A,   SC_D,   SC_W,     SC_X};
constexpr uint8_t TAPPED_KEYS[] = {SC_F1, SC_F2, SC_F3, SC_LEFT_BRACKET, SC_RIGHT_BRACKET,
                                   SC_C,  SC_K,  SC_F4};

struct FlightState {
    const Flight* flight = nullptr;
    uint64_t random = 0;
    bool held[128] = {};
};
inline FlightState current;

inline uint32_t nextRandom() {
    // xorshift64*, seeded by the flight.
    current.random ^= current.random >> 12;
    current.random ^= current.random << 25;
    current.random ^= current.random >> 27;
    return static_cast<uint32_t>((current.random * 0x2545F4914F6CDD1Dull) >> 32);
}

inline void moveClose(vec3* pos, vec3 centre, uint32_t spread) {
    const auto offset = [spread]() {
        return static_cast<int32_t>(nextRandom() % (2 * spread + 1)) - static_cast<int32_t>(spread);
    };
    pos->x = wrapAdd(centre.x, offset());
    pos->y = wrapAdd(centre.y, offset());
    pos->z = wrapAdd(centre.z, offset());
}

// Planets and drones into a crowd in front of the pilot: world positions
// are four times the relative ones, and the near list reaches a relative
// distance of 0x18000000.
inline void arrangeCluster() {
    const vec3 ahead = {
        wrapAdd(shipPosition.x, static_cast<int32_t>(shipForward.x >> 1)),
        wrapAdd(shipPosition.y, static_cast<int32_t>(shipForward.y >> 1)),
        wrapAdd(shipPosition.z, static_cast<int32_t>(shipForward.z >> 1)),
    };
    for (planetstruct& planet : planets) moveClose(&planet.pos, ahead, 0x14000000);
    for (int s = 1; s < SHIP_SLOTS; ++s) moveClose(&ships[s].pos, ahead, 0x4000000);
}

// The input hook of a flight: called before step 1 of every frame.
inline void scriptedKeys(uint32_t frame) {
    const Flight& f = *current.flight;
    // The crowd is gathered again now and then, ahead of wherever the pilot
    // has flown.
    if (f.arrangement == Arrangement::cluster && frame % CLUSTER_FRAMES == 1) arrangeCluster();
    if (f.densestStars && frame >= 2 && frame <= 12) {
        hostKeyByte(SC_RIGHT_BRACKET);
        hostKeyByte(SC_RIGHT_BRACKET | 0x80);
    }
    if (static_cast<int>(frame) > f.lastKeyFrame) {
        // Let go of everything, once.
        for (int k = 0; k < 128; ++k) {
            if (current.held[k]) hostKeyByte(static_cast<uint8_t>(k | 0x80));
            current.held[k] = false;
        }
        return;
    }
    if (static_cast<int>(nextRandom() % 1000) < f.keyRate) {
        const uint8_t key = HELD_KEYS[nextRandom() % std::size(HELD_KEYS)];
        hostKeyByte(current.held[key] ? static_cast<uint8_t>(key | 0x80) : key);
        current.held[key] = !current.held[key];
    }
    if (nextRandom() % 1000 < 8) {
        const uint8_t key = TAPPED_KEYS[nextRandom() % std::size(TAPPED_KEYS)];
        hostKeyByte(key);
        hostKeyByte(key | 0x80);
    }
}

// Makes `flight` the one the input hook plays.
inline void startFlight(const Flight& flight) {
    current = FlightState{};
    current.flight = &flight;
    current.random = 0x853C49E6748FEA9Bull ^ (uint64_t{flight.keySeed} << 17) ^ flight.keySeed;
}

// The game's own options of a flight as an argument vector for gameMain.
struct Arguments {
    std::vector<std::string> words;
    std::vector<char*> argv;
    explicit Arguments(const Flight& flight) {
        words.emplace_back("starwake");
        for (const char* a : flight.args) words.emplace_back(a);
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(words.size()); }
};

}  // namespace starwake::flights
