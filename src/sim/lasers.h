// The laser with its heat, the hit test, the shield bookkeeping of the merged
// events, deaths and respawns, and the score.
#pragma once
#include <cstdint>

#include "base/fixed.h"

namespace starwake {

constexpr int16_t HEAT_PER_SHOT = 4;
constexpr int16_t OVERHEAT_ABOVE = 64;
constexpr int16_t COOL_BELOW = 40;
constexpr int16_t REGEN_INTERVAL = 30;
constexpr uint8_t GUN_FLASH_COLOUR = 234;
constexpr fixed RESPAWN_SPEED = 0x60000;

extern int16_t laserHeat;
extern int16_t laserOverheated;
extern int16_t coolFrameCounter;
extern int16_t laserFlashDrawn;
extern int16_t hitMarkerShown;
extern int16_t clearViewRequest[2];

void laserCooling();
void fireLaser();
// Index into nearList of the record the gunsight points at, or -1.
int laserTarget();
void applyShipEvents();
void updateScore();
// The four gun-flash lines (the eraser draws them again in colour 0).
void drawGunFlash(uint8_t colour);

}  // namespace starwake
