// SPDX-License-Identifier: GPL-2.0-or-later
// The state of the renderer with its starting values: nothing drawn on
// either page yet.
#include "base/state_list.h"
#include "render/renderer.h"
#include "render/view_switches.h"

namespace starwake {

starplotlist starPlots[2];
objectboxlist objectBoxes[2];
radarbliplist radarBlips[2];
vec3 objectViewDir;

int16_t asteroidShading = 0;
int16_t displaySwitchF2 = 1;
int16_t displaySwitchF3 = 0;
int16_t creditsOn = 0;

namespace {

const statelist stateList{{STATE(starPlots), STATE(objectBoxes), STATE(radarBlips),
                           STATE(objectViewDir), STATE(asteroidShading), STATE(displaySwitchF2),
                           STATE(displaySwitchF3), STATE(creditsOn)}};

}  // namespace

}  // namespace starwake
