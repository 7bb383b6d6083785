// The switches of the view that the frame loop's keys set and the renderer
// and the cockpit read.
#pragma once
#include <cstdint>

namespace starwake {

extern int16_t asteroidShading;  // F1
extern int16_t displaySwitchF2;
extern int16_t displaySwitchF3;
extern int16_t creditsOn;

}  // namespace starwake
