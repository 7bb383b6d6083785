// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/host_interface.h"

#include <algorithm>
#include <cstring>

#include "core/game.h"
#include "core/options.h"
#include "core/shutdown.h"
#include "devices/keyboard.h"
#include "devices/midi.h"
#include "net/lead.h"
#include "net/lobby.h"
#include "net/lost_pilots.h"
#include "sim/flight.h"
#include "sim/lasers.h"
#include "sim/world.h"

namespace starwake {

// Carries the host's keys, ticks and requests into the game's handlers and globals, and reads the
// game's state back out. Input reaches a handler only while its installed flag is set; the handler
// then writes the key table or tick counters, which the state check reads later. Settings travel
// both ways as one struct, and the check takes most of them from that same copy.
bool hostKeyByte(uint8_t scanCode) {
    if (!keyboardHandlerInstalled()) return false;
    keyboardHandler(scanCode);
    return true;
}

bool hostTick() {
    if (!timerHandlerInstalled()) return false;
    timerHandler();
    return true;
}

bool playRunning() { return graphicsActive == 1; }
const char* ownPilotName() { return pilotName; }
int pilotsInGame() { return pilotsJoined; }
// Only -1 means no test: a count of 0, as -*0 gives, still counts as a running one.
bool frameTestRunning() { return frameTestCount != -1; }
uint32_t framesCompleted() { return frameCount; }

GameSettings gameSettings() {
    GameSettings s{};
    s.playerCount = configInfo.playerCount;
    s.randomSeed = configInfo.randomSeed;
    s.laserOverheat = configInfo.laserOverheat;
    s.humanShield = configInfo.humanShield;
    s.droneShield = configInfo.droneShield;
    s.gameType = configInfo.gameType;
    s.gameLimit = configInfo.gameLimit;
    s.frameTestCount = frameTestCount;
    s.asteroidShading = asteroidShading;
    std::memcpy(s.shipColours, shipColours, sizeof s.shipColours);
    s.shipType = shipType;
    s.midiState = midiState;
    s.netDebug = netDebug;
    s.playerNumber = playerNumber;
    s.networkGame = networkGame;
    // Equal sizes keep the copy here and the one back in setGameSettings within both arrays.
    static_assert(sizeof s.serverHost == sizeof serverHost);
    std::memcpy(s.serverHost, serverHost, sizeof s.serverHost);
    return s;
}

// Must run after loadOptions, which sets every configInfo field afresh. A field added to
// gameSettings needs its line here too, or a replay keeps its own value.
void setGameSettings(const GameSettings& s) {
    configInfo.playerCount = s.playerCount;
    configInfo.randomSeed = s.randomSeed;
    configInfo.laserOverheat = s.laserOverheat;
    configInfo.humanShield = s.humanShield;
    configInfo.droneShield = s.droneShield;
    configInfo.gameType = s.gameType;
    configInfo.gameLimit = s.gameLimit;
    frameTestCount = s.frameTestCount;
    asteroidShading = s.asteroidShading;
    std::memcpy(shipColours, s.shipColours, sizeof shipColours);
    shipType = s.shipType;
    midiState = s.midiState;
    netDebug = s.netDebug;
    playerNumber = s.playerNumber;
    networkGame = s.networkGame;
    std::memcpy(serverHost, s.serverHost, sizeof serverHost);
    // A host name filling all 256 bytes is cut to 255 characters, so serverHost always ends in a
    // terminator.
    serverHost[sizeof serverHost - 1] = '\0';
}

namespace {

// FNV-1a, 64 bits, over each value's bytes from the low end, so that the
// check is the same on every build (no padding, no byte order).
struct StateHash {
    uint64_t value = 0xcbf29ce484222325u;
    // Takes the low byte first: 0x1234 with bytes 2 feeds 0x34, then 0x12. The signed overloads go
    // through the unsigned type of their own width, so -1 as int16_t feeds 0xFF twice.
    void add(uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            value ^= (v >> (8 * i)) & 0xFFu;
            value *= 0x100000001b3u;
        }
    }
    void add(int16_t v) { add(static_cast<uint16_t>(v), 2); }
    void add(uint16_t v) { add(static_cast<uint64_t>(v), 2); }
    void add(int32_t v) { add(static_cast<uint32_t>(v), 4); }
    void add(uint32_t v) { add(static_cast<uint64_t>(v), 4); }
    void add(const vec3& v) {
        add(v.x);
        add(v.y);
        add(v.z);
    }
    void add(const objecthead& o) {
        add(o.kind);
        add(o.radius);
        add(o.relPos);
    }
};

}  // namespace

// The order of the adds is part of the result: moving, adding or dropping one changes the check,
// and checks kept in earlier demos no longer match.
uint64_t gameStateCheck() {
    StateHash h;
    h.add(frameCount);
    h.add(shipPosition);
    h.add(shipVelocity);
    for (const vec3& row : shipBasis.row) h.add(row);
    h.add(shipSpeed);
    h.add(cruiseSpeed);
    h.add(pitchRate);
    h.add(yawRate);
    h.add(rollRate);
    for (const planetstruct& p : planets) {
        h.add(static_cast<const objecthead&>(p));
        h.add(p.pos);
        h.add(p.vel);
    }
    for (const shipstruct& s : ships) {
        h.add(static_cast<const objecthead&>(s));
        h.add(s.pos);
        h.add(s.forward);
        h.add(s.up);
        h.add(s.right);
        h.add(s.velocity);
        h.add(s.cruiseSpeed);
        h.add(s.shields);
    }
    for (int16_t v : {shotsFired, shipHits, planetHits, humanKills, droneKills, deaths, totalKills,
                      laserHeat, laserOverheated}) {
        h.add(v);
    }
    h.add(universeSeed);
    const GameSettings s = gameSettings();
    // The braced list needs a single element type, so the 32-bit seed is added separately below.
    // serverHost is left out along with midiState and netDebug.
    for (int16_t v :
         {s.playerCount, s.laserOverheat, s.humanShield, s.droneShield, s.gameType, s.gameLimit,
          s.frameTestCount, s.asteroidShading, s.shipType, s.playerNumber, s.networkGame}) {
        h.add(v);
    }
    h.add(s.randomSeed);
    for (uint8_t c : s.shipColours) h.add(c, 1);
    // What the timer and keyboard handlers were given: every tick count
    // and key byte a demo carries shows here, whether or not it has moved
    // anything else yet (a tick more only changes the statistics' time).
    h.add(tickCounters.tickCount);
    h.add(tickCounters.keyPressFlag);
    h.add(tickCounters.secondAccumulator);
    h.add(tickCounters.idleCountdown);
    for (const keyentry& k : keyTable) {
        h.add(k.pressed, 1);
        h.add(k.held, 1);
    }
    return h.value;
}

// The same value -M sets; loadOptions never resets midiState, so it outlasts the reading of the
// options, though setGameSettings replaces it.
void disableMidi() { midiState = -1; }

void keepPlayingWithoutLostPilots() { keepPlaying = 1; }

static_assert(NETWORK_LEAD_MAX == MAX_LEAD);

// The limit is applied before narrowing to 16 bits, so 70000 becomes 30; any negative number
// becomes LEAD_AUTO, which networkLead gives back as -1.
void setNetworkLead(int frames, uint32_t framePeriodMicros) {
    leadSetting = static_cast<int16_t>(frames < 0 ? LEAD_AUTO : std::min(frames, MAX_LEAD));
    setLeadFramePeriod(framePeriodMicros);
}

NetworkLead networkLead() {
    return NetworkLead{leadSetting == LEAD_AUTO ? -1 : leadSetting, leadFramePeriod()};
}

// endGame never returns, so the lobby is looked at only outside play. endGame also clears
// graphicsActive before the scoreboard, so a second request during that exchange does not enter it
// again.
void requestEndGame() {
    if (playRunning()) endGame();
    if (lobbyUnderway) abandonLobby();
}

}  // namespace starwake
