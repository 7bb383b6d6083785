// The seven ship models, each drawn from its centre and camera-space axes
// (unit axes scaled down by 2^10).
#pragma once
#include <cstdint>

#include "base/fixed.h"

namespace starwake {

using modelroutine = void (*)(int16_t slot, const vec3* forward, const vec3* right, const vec3* up,
                              uint8_t shade, fixed cx, fixed cy, fixed cz);

void drawModel1(int16_t slot, const vec3* forward, const vec3* right, const vec3* up, uint8_t shade,
                fixed cx, fixed cy, fixed cz);
void drawModel2(int16_t slot, const vec3* forward, const vec3* right, const vec3* up, uint8_t shade,
                fixed cx, fixed cy, fixed cz);
void drawModel3(int16_t slot, const vec3* forward, const vec3* right, const vec3* up, uint8_t shade,
                fixed cx, fixed cy, fixed cz);
void drawModel4(int16_t slot, const vec3* forward, const vec3* right, const vec3* up, uint8_t shade,
                fixed cx, fixed cy, fixed cz);
void drawModel5(int16_t slot, const vec3* forward, const vec3* right, const vec3* up, uint8_t shade,
                fixed cx, fixed cy, fixed cz);
void drawModel6(int16_t slot, const vec3* forward, const vec3* right, const vec3* up, uint8_t shade,
                fixed cx, fixed cy, fixed cz);
void drawModel7(int16_t slot, const vec3* forward, const vec3* right, const vec3* up, uint8_t shade,
                fixed cx, fixed cy, fixed cz);

// The model routine of a ship type: 1..6 their own, anything else type 7.
modelroutine modelForType(int type);

}  // namespace starwake
