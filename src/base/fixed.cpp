// SPDX-License-Identifier: GPL-2.0-or-later
// Fixed-point numbers, vectors and the projection to the screen. Every result
// here must come out bit for bit alike on every machine, so each routine does
// its rounding exactly one way and all wrapping is done in unsigned types.
#include "base/fixed.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace starwake {

namespace {

constexpr int64_t FIXED_MAX = std::numeric_limits<int32_t>::max();
constexpr int64_t FIXED_MIN = std::numeric_limits<int32_t>::min();

// Round an exact 64-bit product sum back to 30 fraction bits, halves going
// towards plus infinity, keeping the low 32 bits. The sum may have wrapped
// around 2^64 (three full-size products do not fit); the bits we keep are
// the same either way.
fixed roundProduct(uint64_t p) {
    return static_cast<fixed>(static_cast<uint32_t>((p + (uint64_t{1} << 29)) >> 30));
}

uint64_t product(fixed a, fixed b) { return static_cast<uint64_t>(int64_t{a} * int64_t{b}); }

// A 64-bit quotient forced into 32 bits. The game never divides outside the
// range where the quotient fits; should it ever, the result sticks at the
// nearest end instead of faulting.
fixed saturate(int64_t q) {
    if (q > FIXED_MAX) return static_cast<fixed>(FIXED_MAX);
    if (q < FIXED_MIN) return static_cast<fixed>(FIXED_MIN);
    return static_cast<fixed>(q);
}

// The one integer Newton root behind every length: start at the power of two
// 2^floor(h/2) below the root, step g' = (g + N/g) / 2, and stop as soon as
// N/g - g' is 0 or 1 (a negative difference keeps the loop going). The result
// is floor(sqrt(N)) or, just below a perfect square, one more; which of the
// two depends on the path the steps take, so every length keeps this start
// and these steps. Dividing by the first estimate, a power of two, is a
// shift, so the first step costs no division. Inside the range the game uses
// (N below 2^61) every quotient and sum fits 32 bits, and the 64-bit
// arithmetic here gives the same figures; beyond it the root is still found
// and then held at the largest fixed value.
uint64_t newtonSteps(uint64_t n) {
    const int half = (std::bit_width(n) - 1) / 2;  // h / 2, h the top set bit
    uint64_t g = uint64_t{1} << half;
    uint64_t q = n >> half;
    uint64_t next;
    for (;;) {
        next = (g + q) >> 1;
        const uint64_t d = q - next;  // a negative difference wraps to a large value
        g = next;
        if (d <= 1) break;
        q = n / g;
    }
    return next;
}

// The steps' result without taking them, where it is known in advance. With
// s = floor(sqrt(N)): every step after the first lands at s or above, the
// steps stop only at s or s + 1, stopping at s + 1 gives s, and stopping at
// s gives s + 1 only when N + 1 = (s + 1)^2 (the first step, from below,
// stops only at s too). So the root is s, found here from the hardware's
// square root, except one below a perfect square, where the path decides
// and the steps are taken. The tests hold both against each other.
fixed newtonRoot(uint64_t n) {
    if (n == 0) return 0;
    uint64_t root;
    if (n >= (uint64_t{1} << 62)) {
        root = newtonSteps(n);  // outside the game's range: no shortcut needed
    } else {
        // The double root is at most one off either way; below 2^62 no
        // square here leaves 64 bits.
        uint64_t s = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
        while (s * s > n) --s;
        while ((s + 1) * (s + 1) <= n) ++s;
        root = (s + 1) * (s + 1) == n + 1 ? newtonSteps(n) : s;
    }
    return root > static_cast<uint64_t>(FIXED_MAX) ? static_cast<fixed>(FIXED_MAX)
                                                   : static_cast<fixed>(root);
}

uint64_t sumOfSquares(const vec3* v) {
    return static_cast<uint64_t>(int64_t{v->x} * v->x) +
           static_cast<uint64_t>(int64_t{v->y} * v->y) +
           static_cast<uint64_t>(int64_t{v->z} * v->z);
}

// The tangent x/z with 14 fraction bits, truncated towards zero. Points at or
// behind the eye never reach the projection in play; should one, a zero depth
// counts as infinitely far off to the side of x, and any other depth is
// divided as it stands, held at the ends of the 32-bit range.
int64_t tangent(fixed x, fixed z) {
    int64_t num = int64_t{x} * (int64_t{1} << 14);
    if (z == 0) {
        if (num == 0) return 0;
        return num > 0 ? FIXED_MAX : FIXED_MIN;
    }
    return saturate(num / z);
}

int16_t toPixel(int64_t t) {
    uint64_t p = static_cast<uint64_t>(t * PROJECT_SCALE);
    return static_cast<int16_t>(static_cast<uint16_t>(roundProduct(p)));
}

}  // namespace

fixed fixMul(fixed a, fixed b) { return roundProduct(product(a, b)); }

fixed fixSquare(fixed a) { return fixMul(a, a); }

// (a * 2^30) / b truncated towards zero. A zero divisor or a quotient too big
// for 32 bits never happens in play; the result then saturates towards the
// sign of the true quotient (0 / 0 gives 0).
fixed fixDiv(fixed a, fixed b) {
    int64_t num = int64_t{a} * (int64_t{1} << 30);
    if (b == 0) {
        if (a == 0) return 0;
        return a > 0 ? static_cast<fixed>(FIXED_MAX) : static_cast<fixed>(FIXED_MIN);
    }
    return saturate(num / b);
}

// A negative number has no root; it gives 0 rather than a wild length.
fixed fixSqrt(fixed a) {
    if (a <= 0) return 0;
    return newtonRoot(static_cast<uint64_t>(a) << 30);
}

fixed fixShiftRight(fixed a, int n) { return a >> (n & 31); }

uint32_t ulongShiftRight(uint32_t a, int n) { return a >> (n & 31); }

fixed fixHypot(fixed a, fixed b) { return newtonRoot(product(a, a) + product(b, b)); }

fixed vecDot(const vec3* a, const vec3* b) {
    return roundProduct(product(a->x, b->x) + product(a->y, b->y) + product(a->z, b->z));
}

vec3* vecRotate(vec3* v, const mat3* m) {
    fixed x = vecDot(&m->row[0], v);
    fixed y = vecDot(&m->row[1], v);
    fixed z = vecDot(&m->row[2], v);
    v->x = x;
    v->y = y;
    v->z = z;
    return v;
}

// Each component is stored as soon as it is known, so dst must not be src.
vec3* vecRotateTo(vec3* dst, const vec3* src, const mat3* m) {
    dst->x = vecDot(&m->row[0], src);
    dst->y = vecDot(&m->row[1], src);
    dst->z = vecDot(&m->row[2], src);
    return dst;
}

fixed vecLength(const vec3* v) { return newtonRoot(sumOfSquares(v)); }

vec3* vecNormalize(vec3* v) {
    fixed length = newtonRoot(sumOfSquares(v));
    if (length == 0) return v;
    v->x = fixDiv(v->x, length);
    v->y = fixDiv(v->y, length);
    v->z = fixDiv(v->z, length);
    return v;
}

// Each product is rounded on its own before the difference is taken.
void vecCross(vec3* dst, const vec3* a, const vec3* b) {
    dst->x = wrapSub(fixMul(a->y, b->z), fixMul(a->z, b->y));
    dst->y = wrapSub(fixMul(a->z, b->x), fixMul(a->x, b->z));
    dst->z = wrapSub(fixMul(a->x, b->y), fixMul(a->y, b->x));
}

// The normal of the plane through three points, from the two edges leaving
// p0. The edges are taken first, so dst may be one of the points.
vec3* planeNormal(vec3* dst, const vec3* p0, const vec3* p1, const vec3* p2) {
    vec3 u{wrapSub(p1->x, p0->x), wrapSub(p1->y, p0->y), wrapSub(p1->z, p0->z)};
    vec3 w{wrapSub(p2->x, p0->x), wrapSub(p2->y, p0->y), wrapSub(p2->z, p0->z)};
    vecCross(dst, &u, &w);
    return dst;
}

// Where b sees a: the wrapped difference of two world positions, divided by
// four so that it fits the fixed range as an ordinary camera-scale vector.
void vecRelative(vec3* dst, const vec3* a, const vec3* b) {
    dst->x = wrapSub(a->x, b->x) >> 2;
    dst->y = wrapSub(a->y, b->y) >> 2;
    dst->z = wrapSub(a->z, b->z) >> 2;
}

vec3* vecShiftRight(vec3* v, int n) { return vecShiftRightTo(v, v, n); }

vec3* vecShiftRightTo(vec3* dst, const vec3* src, int n) {
    dst->x = fixShiftRight(src->x, n);
    dst->y = fixShiftRight(src->y, n);
    dst->z = fixShiftRight(src->z, n);
    return dst;
}

vec3* vecScaleTo(vec3* dst, const vec3* src, fixed s) {
    dst->x = fixMul(src->x, s);
    dst->y = fixMul(src->y, s);
    dst->z = fixMul(src->z, s);
    return dst;
}

vec3* vecScale(vec3* v, fixed s) { return vecScaleTo(v, v, s); }

vec3* vecAddScaled(vec3* dst, const vec3* src, fixed s) { return vecAddScaledTo(dst, dst, src, s); }

vec3* vecAddScaledTo(vec3* dst, const vec3* base, const vec3* src, fixed s) {
    dst->x = wrapAdd(base->x, fixMul(src->x, s));
    dst->y = wrapAdd(base->y, fixMul(src->y, s));
    dst->z = wrapAdd(base->z, fixMul(src->z, s));
    return dst;
}

int16_t projectX(fixed x, fixed z) { return toPixel(tangent(x, z) + PROJECT_CENTRE_X); }

int16_t projectY(fixed y, fixed z) { return toPixel(PROJECT_CENTRE_Y - tangent(y, z)); }

// One plane of the segment clip: keep the part of [tEnter, tLeave] where
// c * t >= l. The tests use the rounded products, just as the division that
// moves an end uses the truncating fixDiv.
int clipParam(fixed c, fixed l, fixed* tEnter, fixed* tLeave) {
    if (c == 0) return l <= 0 ? 1 : 0;
    if (c > 0) {
        if (fixMul(*tLeave, c) < l) return 0;
        if (fixMul(*tEnter, c) >= l) return 1;
        *tEnter = fixDiv(l, c);
        return 1;
    }
    if (fixMul(*tEnter, c) < l) return 0;
    if (fixMul(*tLeave, c) >= l) return 1;
    *tLeave = fixDiv(l, c);
    return 1;
}

int16_t shortFixMul(int16_t a, int16_t b) {
    int32_t p = int32_t{a} * int32_t{b} + (1 << 13);
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(p >> 14)));
}

void vecToShort(shortvec3* dst, const vec3* src) {
    dst->x = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(src->x) >> 16));
    dst->y = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(src->y) >> 16));
    dst->z = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(src->z) >> 16));
}

void shortToVec(vec3* dst, const shortvec3* src) {
    dst->x = static_cast<fixed>(uint32_t{static_cast<uint16_t>(src->x)} << 16);
    dst->y = static_cast<fixed>(uint32_t{static_cast<uint16_t>(src->y)} << 16);
    dst->z = static_cast<fixed>(uint32_t{static_cast<uint16_t>(src->z)} << 16);
}

}  // namespace starwake
