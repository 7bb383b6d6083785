// SPDX-License-Identifier: GPL-2.0-or-later
// The spine of the game: start-up, then one frame after another in a fixed
// order until an end rule, Esc or the frame test hands over to endGame.
#include "core/game.h"

#include <cstdio>

#include "core/host_interface.h"
#include "core/options.h"
#include "core/platform.h"
#include "core/shutdown.h"
#include "devices/keyboard.h"
#include "devices/midi.h"
#include "net/connection.h"
#include "net/exchange.h"
#include "net/lobby.h"
#include "render/renderer.h"
#include "screens/cockpit.h"
#include "screens/credits.h"
#include "screens/palette.h"
#include "sim/drones.h"
#include "sim/flight.h"
#include "sim/lasers.h"
#include "sim/universe.h"
#include "sim/world.h"
#include "video/video.h"

namespace starwake {

namespace {

// 1092 ticks are one minute at 18.2 ticks a second.
constexpr int32_t TICKS_PER_MINUTE = 1092;

vec3 negated(const vec3& v) { return vec3{wrapNeg(v.x), wrapNeg(v.y), wrapNeg(v.z)}; }

// F1, F2, F3 toggle the display switches; F4 asks the server to zero every
// pilot's score at the next exchange (a client's F4 is swallowed).
void functionKeys() {
    int16_t* const switches[3] = {&asteroidShading, &displaySwitchF2, &displaySwitchF3};
    const uint8_t codes[3] = {SC_F1, SC_F2, SC_F3};
    for (int i = 0; i < 3; ++i) {
        if (keyTable[codes[i]].pressed) {
            *switches[i] ^= 1;
            keyTable[codes[i]].pressed = 0;
        }
    }
    if (keyTable[SC_F4].pressed) {
        if (playerNumber == 1) resetScoresRequest = 1;
        keyTable[SC_F4].pressed = 0;
    }
}

// The view keys look back, left, right, up or down while held. Copying the
// held state into the pressed one keeps the view while the key is down, and
// for exactly one frame after a tap that began and ended between two frames.
void viewKeys() {
    const uint8_t codes[5] = {SC_S, SC_A, SC_D, SC_W, SC_X};
    for (int i = 0; i < 5; ++i) {
        keyentry& key = keyTable[codes[i]];
        if (!key.pressed) continue;
        if (viewDirection == 0) {
            // Leaving the forward view: the gunsight goes from both pages.
            gunsightErase[0] = 1;
            gunsightErase[1] = 1;
        }
        viewDirection = static_cast<int16_t>(i + 1);
        key.pressed = key.held;
        return;
    }
    viewDirection = 0;
}

// The credits start on C or after a minute without a key press; any key press
// stops them (and that key still does its own job).
void creditsKeys() {
    if (creditsOn) {
        if (tickCounters.keyPressFlag) {
            tickCounters.keyPressFlag = 0;
            creditsOn = 0;
            panelRedrawFrames = 2;
            creditsStop();
        }
        keyTable[SC_C].pressed = 0;
    } else if (keyTable[SC_C].pressed || tickCounters.idleCountdown <= 0) {
        tickCounters.keyPressFlag = 0;
        creditsOn = 1;
        keyTable[SC_C].pressed = 0;
    }
}

// [ and ] step the number of background stars through STAR_DENSITY_STEPS.
// The table value is stored even when the step is already at an end.
void starDensityKeys() {
    if (keyTable[SC_LEFT_BRACKET].pressed) {
        if (starDensityStep > 0) --starDensityStep;
        starDensity = STAR_DENSITY_STEPS[starDensityStep];
        keyTable[SC_LEFT_BRACKET].pressed = 0;
    }
    if (keyTable[SC_RIGHT_BRACKET].pressed) {
        if (starDensityStep < STAR_DENSITY_STEP_COUNT - 1) ++starDensityStep;
        starDensity = STAR_DENSITY_STEPS[starDensityStep];
        keyTable[SC_RIGHT_BRACKET].pressed = 0;
    }
}

}  // namespace

void frameKeys() {
    functionKeys();
    viewKeys();
    creditsKeys();
    starDensityKeys();
    if (keyTable[SC_K].pressed) {
        invertPitch ^= 1;
        keyTable[SC_K].pressed = 0;
    }
}

// The other five views turn the camera basis for the drawing only; each
// restoring turn is the exact inverse, so the true basis comes back bit for
// bit.
void rotateView(int16_t direction) {
    vec3 t;
    switch (direction) {
        case 1:  // BACK
            shipRight = negated(shipRight);
            shipForward = negated(shipForward);
            break;
        case 2:  // LEFT
            t = shipRight;
            shipRight = shipForward;
            shipForward = negated(t);
            break;
        case 3:  // RIGHT
            t = shipRight;
            shipRight = negated(shipForward);
            shipForward = t;
            break;
        case 4:  // UP
            t = shipUp;
            shipUp = negated(shipForward);
            shipForward = t;
            break;
        case 5:  // DOWN
            t = shipUp;
            shipUp = shipForward;
            shipForward = negated(t);
            break;
        default: break;  // FWD
    }
}

void restoreView(int16_t direction) {
    // Each turn is undone by the turn the other way: left by right, up by
    // down, and the look back by itself.
    constexpr int16_t OPPOSITE[6] = {0, 1, 3, 2, 5, 4};
    if (direction >= 0 && direction < 6) rotateView(OPPOSITE[direction]);
}

bool endRuleMet() {
    switch (configInfo.gameType) {
        case 2: return humanKills >= configInfo.gameLimit;
        case 3: return totalKills >= configInfo.gameLimit;
        case 4: return tickCount() / TICKS_PER_MINUTE >= configInfo.gameLimit;
        default: return false;  // types 0 and 1 end only by Esc
    }
}

bool escEndsGame() {
    if (!keyTable[SC_ESC].pressed) return false;
    return playerNumber == 1 || configInfo.gameType == 0;
}

bool runFrame() {
    inputHooks.beginFrame(frameCount + 1);

    frameKeys();

    if (clearViewRequest[drawPage]) {
        fillRect(4, 4, 315, 159, 0);
        clearViewRequest[drawPage] = 0;
    }

    if (playerNumber == 1 && endRuleMet()) endGame();

    // The other machines always see the true orientation: the pose is sent
    // before the view turns the basis.
    myShip.me.pos = shipPosition;
    myShip.me.forward = shipForward;
    myShip.me.right = shipRight;
    myShip.me.up = shipUp;

    exchangeFrame();
    applyShipEvents();

    myShip.me.hitBits = 0;
    myShip.killBits = 0;
    myShip.fireBits = 0;
    myShip.regenBits = 0;
    myShip.me.score = netships.ship[playerNumber - 1].score;

    if (gunsightErase[drawPage]) {
        drawGunsight(0);
        gunsightErase[drawPage] = 0;
    }

    const int16_t view = viewDirection;
    rotateView(view);
    proximityPass();
    erasePage();
    if (panelRedrawFrames > 0) {
        --panelRedrawFrames;
        drawRadarPanel();
    }
    renderWorld();
    restoreView(view);

    respawnDrones();
    driftPlanets();

    shipSpeed = vecLength(&shipVelocity);

    orthonormalizeBasis();
    steerShip();
    thrustShip();

    laserCooling();
    fireLaser();

    if (escEndsGame()) endGame();

    drawHud(networkGame != 0);
    if (creditsOn) creditsStep();
    paletteStep();

    flipPage();  // the next frame draws the other page

    ++frameCount;

    bool testEnded = false;
    if (frameTestCount != -1) {
        frameTestCount = static_cast<int16_t>(frameTestCount - 1);
        testEnded = frameTestCount == 0;
    }

    updateScore();

    return !testEnded;
}

void gameMain(int argc, char** argv) {
    // A peer lost or ending the game during play ends it here too.
    gameEnder = endGame;
    loadOptions(argc, argv);
    inputHooks.settingsRead();
    if (configInfo.playerCount < 1 || configInfo.playerCount > MAX_PLAYERS) {
        char message[80];
        std::snprintf(message, sizeof message,
                      "the number of players must be 1 to %d (-#%d given).", MAX_PLAYERS,
                      configInfo.playerCount);
        fatalError("%s", message);
    }

    if (midiState == -1) {
        midiState = 0;
    } else if (midiDetect()) {
        midiState = 1;
        midiStart();
    }

    if (networkGame) {
        std::printf("Starwake v%s\n", GAME_VERSION);
        std::printf("Enter your name: ");
        std::fflush(stdout);
        consoleHooks.readLine(pilotName, sizeof pilotName);
        if (playerNumber == 1) {
            std::printf("Starting server...\n");
            std::fflush(stdout);
            serverLobby(shipType);
        } else {
            std::printf("connecting to server...\n");
            std::fflush(stdout);
            clientLobby(serverHost, shipType);
        }
        std::printf("---------------------- \n\n");
        std::printf("Press any key to start \n");
        std::fflush(stdout);
        // Play begins at the pilot's key, or by itself once the others may
        // be waiting for this machine (net/lobby.h).
        consoleHooks.waitKey(keyPromptWaitLeftMs());
    }

    if (frameTestCount != -1)
        std::printf("frame testing - running for %d frames.\r\n", frameTestCount);
    std::fflush(stdout);

    netDebug = 0;

    initOwnShip();
    generateUniverse();

    // Play begins: from here a stop ends the game rather than abandoning
    // the lobby.
    lobbyUnderway = 0;
    swapKeyboardVector();
    graphicsActive = 1;

    setGameMode(1);
    loadGamePalette();
    drawCockpit();
    setClipRect(4, 4, 315, 159);

    myShip.me.kind = KIND_HUMAN;
    playerBit = static_cast<uint16_t>(1u << (playerNumber - 1));

    swapTimerVector();

    while (runFrame()) {
    }
    endGame();
}

}  // namespace starwake
