// SPDX-License-Identifier: GPL-2.0-or-later
// Fixed-point numbers and vectors: 32-bit values with 30 fraction bits and
// 64-bit intermediate products. Every machine must compute these bit for bit
// alike, so the rounding of each routine is part of its contract.
#pragma once
#include <cstdint>

namespace starwake {

using fixed = int32_t;

constexpr fixed FIXED_ONE = 0x40000000;

struct vec3 {
    fixed x, y, z;
};

// Three rows; multiplying a vector by a mat3 gives (row0.v, row1.v, row2.v).
struct mat3 {
    vec3 row[3];
};

// The short form: three 16-bit values with 14 fraction bits.
struct shortvec3 {
    int16_t x, y, z;
};

fixed fixMul(fixed a, fixed b);
fixed fixSquare(fixed a);
fixed fixDiv(fixed a, fixed b);
fixed fixSqrt(fixed a);
fixed fixShiftRight(fixed a, int n);
uint32_t ulongShiftRight(uint32_t a, int n);
fixed fixHypot(fixed a, fixed b);

fixed vecDot(const vec3* a, const vec3* b);
vec3* vecRotate(vec3* v, const mat3* m);
vec3* vecRotateTo(vec3* dst, const vec3* src, const mat3* m);
fixed vecLength(const vec3* v);
vec3* vecNormalize(vec3* v);
void vecCross(vec3* dst, const vec3* a, const vec3* b);
vec3* planeNormal(vec3* dst, const vec3* p0, const vec3* p1, const vec3* p2);
void vecRelative(vec3* dst, const vec3* a, const vec3* b);
vec3* vecShiftRight(vec3* v, int n);
vec3* vecShiftRightTo(vec3* dst, const vec3* src, int n);
vec3* vecScaleTo(vec3* dst, const vec3* src, fixed s);
vec3* vecScale(vec3* v, fixed s);
vec3* vecAddScaled(vec3* dst, const vec3* src, fixed s);
vec3* vecAddScaledTo(vec3* dst, const vec3* base, const vec3* src, fixed s);

// The projection: a tangent x/z with 14 fraction bits, truncated, moved by
// the centre and scaled by 2495/262144 as a fixed value (155.9375 pixels for
// a tangent of 1, so that +-45 degrees fill columns 4..315), then rounded.
constexpr int64_t PROJECT_SCALE = 10219520;  // 0x9BF000
constexpr int64_t PROJECT_CENTRE_X = 16758;  // 159.497 pixels before scaling
constexpr int64_t PROJECT_CENTRE_Y = 8563;   // 81.4998 pixels before scaling
int16_t projectX(fixed x, fixed z);
int16_t projectY(fixed y, fixed z);
int clipParam(fixed c, fixed l, fixed* tEnter, fixed* tLeave);

int16_t shortFixMul(int16_t a, int16_t b);
void vecToShort(shortvec3* dst, const vec3* src);
void shortToVec(vec3* dst, const shortvec3* src);

// Wrapping 32-bit arithmetic on signed values, done in unsigned types so that
// the periodic universe never relies on signed overflow.
constexpr int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t wrapNeg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
constexpr int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace starwake
