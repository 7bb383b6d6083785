// The state of the program frame: the switches and counters of the frame
// loop and the settings of the options, with their starting values. Every
// subsystem (and its tests) may read them.
#include "core/state.h"

#include "base/state_list.h"
#include "core/game.h"
#include "core/options.h"
#include "devices/state.h"
#include "net/state.h"
#include "render/state.h"
#include "screens/state.h"
#include "sim/state.h"
#include "video/state.h"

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

const statelist stateList{subsystem::core,
                          {STATE(frameTestCount), STATE(gunsightErase), STATE(panelRedrawFrames),
                           STATE(starDensityStep), STATE(shipColours), STATE(shipType),
                           STATE(serverHost)}};

}  // namespace

void resetCoreState() { restoreState(subsystem::core); }

void resetGameState() {
    resetCoreState();
    resetSimState();
    resetNetState();
    resetRenderState();
    resetScreensState();
    resetVideoState();
    resetDevicesState();
}

}  // namespace starwake
