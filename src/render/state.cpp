// The state of the renderer with its starting values: nothing drawn on
// either page yet.
#include "render/state.h"

#include "base/state_list.h"
#include "render/renderer.h"

namespace starwake {

starplotlist starPlots[2];
objectboxlist objectBoxes[2];
radarbliplist radarBlips[2];
vec3 objectViewDir;

namespace {

const statelist stateList{subsystem::render,
                          {STATE(starPlots), STATE(objectBoxes), STATE(radarBlips),
                           STATE(objectViewDir)}};

}  // namespace

void resetRenderState() { restoreState(subsystem::render); }

}  // namespace starwake
