#include "core/host_interface.h"

#include <cstring>

#include "core/game.h"
#include "core/options.h"
#include "core/shutdown.h"
#include "devices/keyboard.h"
#include "devices/midi.h"
#include "net/lobby.h"
#include "sim/world.h"
#include "video/video.h"

namespace starwake {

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

const uint8_t* shownPagePixels() { return &videoPages[shownPage & 1][0][0]; }
const uint8_t* shownPalette() { return displayPalette; }

bool playRunning() { return graphicsActive == 1; }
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
    static_assert(sizeof s.serverHost == sizeof serverHost);
    std::memcpy(s.serverHost, serverHost, sizeof s.serverHost);
    return s;
}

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
    serverHost[sizeof serverHost - 1] = '\0';
}

void disableMidi() { midiState = -1; }

void requestEndGame() {
    if (playRunning()) endGame();
    if (lobbyUnderway) abandonLobby();
}

}  // namespace starwake
