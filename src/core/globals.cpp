// The switches and counters of the frame loop, kept apart from the loop
// itself so that every subsystem (and its tests) can read them.
#include "core/game.h"

namespace starwake {

int16_t networkGame = 0;
int16_t netDebug = 0;
int16_t frameTestCount = -1;
int16_t midiState = 0;
int16_t graphicsActive = 0;
char pilotName[16];
int16_t asteroidShading = 0;
int16_t displaySwitchF2 = 1;
int16_t displaySwitchF3 = 0;
int16_t resetScoresRequest = 1;
int16_t viewDirection = 0;
int16_t gunsightErase[2] = {0, 0};
int16_t creditsOn = 0;
int16_t panelRedrawFrames = 0;
int16_t starDensityStep = 7;
int16_t drawPage = 0;
uint32_t frameCount = 0;

const int16_t STAR_DENSITY_STEPS[STAR_DENSITY_STEP_COUNT] = {
    0, 8, 19, 32, 47, 66, 87, 113, 143, 178, 218, 266, 320, 384, 458, 542, 640};

}  // namespace starwake
