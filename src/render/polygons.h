// Camera-space segments and triangles turned into pixels.
#pragma once
#include <cstdint>

#include "base/fixed.h"

namespace starwake {

// Where a camera-space point lands on the screen.
struct screenpoint {
    int16_t x, y;
};
screenpoint projectPoint(const vec3& p);

void drawEdge(const vec3* p0, const vec3* p1, uint8_t colour);
void drawFace(const vec3* p0, const vec3* p1, const vec3* p2, uint8_t colour);
// drawFace for corners already projected, each as projectPoint gives it: a
// model projects each vertex once for all the faces that share it.
void drawProjectedFace(const vec3* p0, const vec3* p1, const vec3* p2, screenpoint s0,
                       screenpoint s1, screenpoint s2, uint8_t colour);
void fillTriangle(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                  uint8_t colour);

}  // namespace starwake
