// SPDX-License-Identifier: GPL-2.0-or-later
// The state of the program frame: the switches and counters of the frame
// loop and the settings of the options, with their starting values; and the
// reset of the whole game.
#include "core/state.h"

#include "base/state_list.h"
#include "core/game.h"
#include "core/options.h"

namespace starwake {

int16_t frameTestCount = -1;
int16_t gunsightErase[2] = {0, 0};
int16_t panelRedrawFrames = 0;
int16_t starDensityStep = 7;

uint8_t shipColours[3] = {0, 0, 0};
int16_t shipType = 1;
char serverHost[SERVER_HOST_MAX + 1] = "";

const int16_t STAR_DENSITY_STEPS[STAR_DENSITY_STEP_COUNT] = {0,   8,   19,  32,  47,  66,
                                                             87,  113, 143, 178, 218, 266,
                                                             320, 384, 458, 542, 640};

namespace {

const statelist stateList{{STATE(frameTestCount), STATE(gunsightErase), STATE(panelRedrawFrames),
                           STATE(starDensityStep), STATE(shipColours), STATE(shipType),
                           STATE(serverHost)}};

}  // namespace

void resetGameState() { restoreEveryState(); }

}  // namespace starwake
