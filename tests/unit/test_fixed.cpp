#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "base/fixed.h"

namespace starwake {
namespace {

constexpr fixed ONE = FIXED_ONE;
constexpr fixed HALF = 0x20000000;
constexpr fixed FMAX = std::numeric_limits<int32_t>::max();
constexpr fixed FMIN = std::numeric_limits<int32_t>::min();

bool sameVec(const vec3& a, const vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// floor(sqrt(n)) for any 64-bit n, by correcting a floating estimate.
uint64_t floorRoot(uint64_t n) {
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<long double>(n)));
    while (r > 0 && (r > 0xFFFFFFFFu || r * r > n)) --r;
    while (r + 1 <= 0xFFFFFFFFu && (r + 1) * (r + 1) <= n) ++r;
    return r;
}

struct binaryCase {
    fixed a, b, expected;
};

TEST(Fixed, MulRoundsHalvesUpAndWraps) {
    const binaryCase cases[] = {
        {ONE, ONE, ONE},   {1, HALF, 1},     // 2^-31 rounds up to one unit
        {-1, HALF, 0},                       // -2^-31 rounds up to zero
        {FMAX, FMAX, -4},                    // 4 - 2^-28 wraps instead of saturating
        {HALF, 143, 72},                     // fixed times integer: 71.5 pixels round to 72
        {-HALF, 143, -71},                   // -71.5 rounds towards plus infinity
        {-ONE, ONE, -ONE}, {FMIN, FMIN, 0},  // 4.0 keeps its low 32 bits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fixMul(c.a, c.b), c.expected) << c.a << " * " << c.b;
        EXPECT_EQ(fixMul(c.b, c.a), c.expected) << c.b << " * " << c.a;
    }
    EXPECT_EQ(fixSquare(-HALF), 0x10000000);
}

TEST(Fixed, DivTruncatesTowardsZero) {
    const binaryCase cases[] = {
        {HALF, ONE, HALF},
        {-1, FMAX, 0},      // -0.5 units truncate to 0, not -1
        {1, 3, 357913941},  // 2^30 / 3 = 357913941.33
        {-1, 3, -357913941},
        {ONE, -0x60000000, -715827882},  // 1 / -1.5 = -715827882.67 units, truncated
        {-ONE, HALF, FMIN},              // -2.0 still fits
        {0x30000000, ONE, 0x30000000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fixDiv(c.a, c.b), c.expected) << c.a << " / " << c.b;
    }
}

TEST(Fixed, DivOutsideItsRangeSaturates) {
    const binaryCase cases[] = {
        {5, 0, FMAX},    {-5, 0, FMIN},    {0, 0, 0}, {ONE, HALF, FMAX},  // 2.0 does not fit
        {FMIN, 1, FMIN}, {FMIN, -1, FMAX},
    };
    for (const auto& c : cases) EXPECT_EQ(fixDiv(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST(Fixed, ShiftsTakeTheCountModulo32) {
    EXPECT_EQ(fixShiftRight(-8, 1), -4);
    EXPECT_EQ(fixShiftRight(-1, 31), -1);
    EXPECT_EQ(fixShiftRight(-8, 33), -4);
    EXPECT_EQ(fixShiftRight(ONE, 32), ONE);
    EXPECT_EQ(ulongShiftRight(0x80000000u, 31), 1u);
    EXPECT_EQ(ulongShiftRight(0x80000000u, 32), 0x80000000u);
    EXPECT_EQ(ulongShiftRight(0xFFFFFFFFu, 36), 0x0FFFFFFFu);

    vec3 v{-16, 16, FMIN};
    vec3 out{};
    EXPECT_EQ(vecShiftRightTo(&out, &v, 2), &out);
    EXPECT_TRUE(sameVec(out, {-4, 4, FMIN / 4}));
    EXPECT_EQ(vecShiftRight(&v, 4), &v);
    EXPECT_TRUE(sameVec(v, {-1, 1, FMIN / 16}));
}

TEST(Fixed, LengthUsesTheNewtonStoppingRule) {
    struct lengthCase {
        vec3 v;
        fixed expected;
    };
    const lengthCase cases[] = {
        {{ONE, 0, 0}, ONE},
        {{0, 0, 0}, 0},
        {{1, 1, 1}, 2},  // sqrt(3) stops at 2, not 1
        {{3, 4, 0}, 5},
        {{0, -ONE, 0}, ONE},
        {{0x3FFFFFFF, 0, 0}, 0x3FFFFFFF},
        {{HALF, HALF, HALF}, 929887696},  // sqrt(3) / 2
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vecLength(&c.v), c.expected) << c.v.x << "," << c.v.y << "," << c.v.z;
    }
    EXPECT_EQ(fixHypot(3, 4), 5);
    EXPECT_EQ(fixHypot(0, -ONE), ONE);
    EXPECT_EQ(fixHypot(FMIN, FMIN), FMAX);  // 2.83 is held at the largest fixed value
}

TEST(Fixed, LengthIsTheFloorRootOrOneAbove) {
    // Radicands at, just above and just below perfect squares, over the
    // whole range of lengths. One below a square the Newton step may stop
    // one high; everywhere else it finds the floor.
    for (uint64_t r = 2; r < (uint64_t{1} << 30); r = r * 3 + 1) {
        const fixed rf = static_cast<fixed>(r);
        const vec3 square{rf, 0, 0};
        EXPECT_EQ(static_cast<uint64_t>(vecLength(&square)), r);
        const vec3 above{rf, 1, 0};  // r^2 + 1
        EXPECT_EQ(static_cast<uint64_t>(vecLength(&above)), r);
        const vec3 below{rf, 1, 1};  // r^2 + 2
        EXPECT_EQ(static_cast<uint64_t>(vecLength(&below)), r);
        for (const vec3& v : {vec3{rf, rf, 0}, vec3{rf, rf, rf}, vec3{rf, rf - 1, 1}}) {
            const uint64_t n =
                static_cast<uint64_t>(int64_t{v.x} * v.x + int64_t{v.y} * v.y + int64_t{v.z} * v.z);
            const uint64_t got = static_cast<uint64_t>(vecLength(&v));
            const uint64_t floor = floorRoot(n);
            EXPECT_TRUE(got == floor || (got == floor + 1 && (floor + 1) * (floor + 1) == n + 1))
                << n;
        }
    }
}

TEST(Fixed, SqrtIsTheFixedFloorRoot) {
    EXPECT_EQ(fixSqrt(0), 0);
    EXPECT_EQ(fixSqrt(ONE), ONE);
    EXPECT_EQ(fixSqrt(0x10000000), HALF);
    EXPECT_EQ(fixSqrt(1), 32768);                   // sqrt(2^30)
    EXPECT_EQ(fixSqrt((1 << 28) - 1), 0x1FFFFFFE);  // a radicand one below a square
    EXPECT_EQ(fixSqrt(-ONE), 0);                    // no root: 0
    for (uint64_t a = 1; a <= static_cast<uint64_t>(FMAX); a += (a >> 6) + 1) {
        ASSERT_EQ(static_cast<uint64_t>(fixSqrt(static_cast<fixed>(a))), floorRoot(a << 30)) << a;
    }
    EXPECT_EQ(static_cast<uint64_t>(fixSqrt(FMAX)), floorRoot(uint64_t{0x7FFFFFFF} << 30));
}

TEST(Fixed, SqrtFollowsTheNewtonStopRuleWhereItLandsOneAboveTheFloor) {
    // The iteration stops when N/g - g' is 0 or 1, which for these radicands
    // leaves it one above the floor root; every machine must agree on that.
    EXPECT_EQ(fixSqrt(0x10000001), 0x20000001);
    EXPECT_EQ(fixSqrt(0x40000002), 0x40000001);
}

// The root exactly as first written: every step divides, the first one too.
// Which of floor and floor + 1 a length comes out as depends on the path
// the steps take, so the lengths must take the same path as this.
uint64_t rootAsWritten(uint64_t n) {
    if (n == 0) return 0;
    uint64_t g = uint64_t{1} << ((63 - __builtin_clzll(n)) / 2);
    uint64_t next;
    for (;;) {
        const uint64_t q = n / g;
        next = (g + q) >> 1;
        const uint64_t d = q - next;
        g = next;
        if (d <= 1) break;
    }
    return next > static_cast<uint64_t>(FMAX) ? static_cast<uint64_t>(FMAX) : next;
}

uint64_t squares(const vec3& v) {
    return static_cast<uint64_t>(int64_t{v.x} * v.x) + static_cast<uint64_t>(int64_t{v.y} * v.y) +
           static_cast<uint64_t>(int64_t{v.z} * v.z);
}

TEST(Fixed, RootsTakeTheStepsAsWritten) {
    std::mt19937_64 random(20240611);
    const auto check = [](const vec3& v) {
        const uint64_t expected = rootAsWritten(squares(v));
        ASSERT_EQ(static_cast<uint64_t>(vecLength(&v)), expected)
            << v.x << "," << v.y << "," << v.z;
        ASSERT_EQ(static_cast<uint64_t>(fixHypot(v.x, v.y)),
                  rootAsWritten(squares(vec3{v.x, v.y, 0})));
        vec3 n = v;
        vecNormalize(&n);
        if (expected == 0) {
            ASSERT_TRUE(sameVec(n, v));
        } else {
            const auto e = static_cast<fixed>(expected);
            ASSERT_TRUE(sameVec(n, vec3{fixDiv(v.x, e), fixDiv(v.y, e), fixDiv(v.z, e)}));
        }
    };
    // Vectors of every size the game measures, unit vectors among them.
    for (int i = 0; i < 200000; ++i) {
        const int shift = static_cast<int>(random() % 32);
        vec3 v{static_cast<fixed>(random()) >> shift, static_cast<fixed>(random()) >> shift,
               static_cast<fixed>(random()) >> shift};
        if (i % 4 == 0) v.z = 0;
        check(v);
        if (i % 3 == 0) {
            // Near unit length, as directions and bases are.
            const double x = int32_t(random()), y = int32_t(random()), z = int32_t(random());
            const double l = std::sqrt(x * x + y * y + z * z) / ONE;
            if (l > 0) check(vec3{fixed(x / l), fixed(y / l), fixed(z / l)});
        }
    }
    // Radicands at, one below and one above perfect squares, where the path
    // decides between the floor and one above it.
    for (uint64_t r = 1; r < (uint64_t{1} << 31); r = r + (r >> 3) + 1) {
        const auto rf = static_cast<fixed>(std::min<uint64_t>(r, uint64_t(FMAX)));
        for (const vec3& v : {vec3{rf, 0, 0}, vec3{rf, 1, 0}, vec3{rf, 1, 1}, vec3{rf - 1, rf, 0},
                              vec3{rf, rf, rf}, vec3{rf, rf - 1, 1}})
            check(v);
    }
    // (2k^2)^2 + (2k)^2 = (2k^2 + 1)^2 - 1: one below a square, over the whole
    // range, and the neighbours of each.
    for (uint64_t k = 1; 2 * k * k <= static_cast<uint64_t>(FMAX); k += 1 + (k >> 7)) {
        const auto s = static_cast<fixed>(2 * k * k);
        const auto b = static_cast<fixed>(2 * k);
        for (const vec3& v : {vec3{s, b, 0}, vec3{s, b, 1}, vec3{s, b - 1, 0}, vec3{s - 1, b, 1}})
            check(v);
    }
    // fixSqrt over a sweep of its whole domain and around both of its
    // radicands that land one above the floor.
    for (uint64_t a = 1; a <= static_cast<uint64_t>(FMAX); a += (a >> 8) + 1) {
        ASSERT_EQ(static_cast<uint64_t>(fixSqrt(static_cast<fixed>(a))), rootAsWritten(a << 30))
            << a;
    }
    for (const uint64_t centre : {uint64_t{0x10000001}, uint64_t{0x40000002}}) {
        for (uint64_t a = centre - 1000; a <= centre + 1000; ++a)
            ASSERT_EQ(static_cast<uint64_t>(fixSqrt(static_cast<fixed>(a))), rootAsWritten(a << 30))
                << a;
    }
}

TEST(Fixed, NormalizeTruncatesEachComponent) {
    struct normCase {
        vec3 v, expected;
    };
    const normCase cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{0x3FFFFFFF, 0, 0}, {ONE, 0, 0}},
        {{3, 4, 0}, {644245094, 858993459, 0}},      // 0.6 and 0.8, truncated
        {{-3, 0, -4}, {-644245094, 0, -858993459}},  // towards zero on the negative side
        {{0, -HALF, 0}, {0, -ONE, 0}},
    };
    for (const auto& c : cases) {
        vec3 v = c.v;
        EXPECT_EQ(vecNormalize(&v), &v);
        EXPECT_TRUE(sameVec(v, c.expected)) << v.x << "," << v.y << "," << v.z;
    }
}

TEST(Fixed, DotRoundsTheExactSumOnce) {
    const vec3 ones{1, 1, 0};
    const vec3 halves{HALF, HALF, 0};
    EXPECT_EQ(vecDot(&ones, &halves), 1);  // 0.5 + 0.5 units: one rounding, not two
    const vec3 minus{-1, -1, 0};
    EXPECT_EQ(vecDot(&minus, &halves), -1);
    const vec3 a{ONE, HALF, -HALF};
    const vec3 b{HALF, ONE, ONE};
    EXPECT_EQ(vecDot(&a, &b), HALF);
    const vec3 big{FMIN, FMIN, FMIN};
    EXPECT_EQ(vecDot(&big, &big), 0);  // 12.0 wraps through the 64-bit sum
}

const mat3 IDENTITY{{{ONE, 0, 0}, {0, ONE, 0}, {0, 0, ONE}}};
// A quarter turn about z followed by the swap of y and z, so that every
// output component reads a different input one.
const mat3 TURN{{{0, -ONE, 0}, {0, 0, ONE}, {ONE, 0, 0}}};

TEST(Fixed, RotateInPlaceAndToAnotherVector) {
    vec3 v{123456789, -HALF, FMIN};
    EXPECT_EQ(vecRotate(&v, &IDENTITY), &v);
    EXPECT_TRUE(sameVec(v, {123456789, -HALF, FMIN}));

    vec3 w{1, 2, 3};
    EXPECT_EQ(vecRotate(&w, &TURN), &w);
    EXPECT_TRUE(sameVec(w, {-2, 3, 1}));

    const vec3 src{1, 2, 3};
    vec3 dst{};
    EXPECT_EQ(vecRotateTo(&dst, &src, &TURN), &dst);
    EXPECT_TRUE(sameVec(dst, {-2, 3, 1}));

    // Rotating a vector onto itself with vecRotateTo reads components it has
    // already overwritten: x first, then y from the new x.
    vec3 same{1, 2, 3};
    vecRotateTo(&same, &same, &TURN);
    EXPECT_TRUE(sameVec(same, {-2, 3, -2}));
}

TEST(Fixed, CrossRoundsEachProduct) {
    const vec3 x{ONE, 0, 0};
    const vec3 y{0, ONE, 0};
    vec3 z{};
    vecCross(&z, &x, &y);
    EXPECT_TRUE(sameVec(z, {0, 0, ONE}));
    vecCross(&z, &y, &x);
    EXPECT_TRUE(sameVec(z, {0, 0, -ONE}));

    // 0.6 - 0.4 units: rounded one by one this is 1 - 0, where a single
    // rounding of the difference would give 0.
    const vec3 a{0, 1, 1};
    const vec3 b{0, 0x1999999A, 0x26666666};
    vec3 c{};
    vecCross(&c, &a, &b);
    EXPECT_EQ(c.x, 1);
}

TEST(Fixed, PlaneNormalTakesTheEdgesFirst) {
    vec3 p0{HALF, HALF, 0};
    const vec3 p1{HALF + ONE / 4, HALF, 0};
    const vec3 p2{HALF, HALF + ONE / 4, 0};
    EXPECT_EQ(planeNormal(&p0, &p0, &p1, &p2), &p0);  // the result may replace a point
    EXPECT_TRUE(sameVec(p0, {0, 0, 0x04000000}));

    // Edges are plain wrapping differences.
    const vec3 q0{FMAX, 0, 0};
    const vec3 q1{FMIN, 0, 0};  // one unit further along x, through the wrap
    const vec3 q2{FMAX, ONE, 0};
    vec3 n{};
    planeNormal(&n, &q0, &q1, &q2);
    EXPECT_TRUE(sameVec(n, {0, 0, 1}));
}

TEST(Fixed, RelativeIsTheWrappedDifferenceOverFour) {
    struct relCase {
        fixed a, b, expected;
    };
    const relCase cases[] = {
        {FMIN, FMAX, 0},  // one unit apart across the wrap
        {0, 1, -1},       // -1 / 4 floors to -1
        {FMIN, 0, FMIN / 4},
        {FMAX, FMIN, -1},
        {ONE, -ONE, FMIN / 4},  // 2^31 apart: the far side of the universe
        {400, 0, 100},
    };
    for (const auto& c : cases) {
        const vec3 a{c.a, c.b, c.a};
        const vec3 b{c.b, c.a, c.b};
        vec3 d{};
        vecRelative(&d, &a, &b);
        EXPECT_EQ(d.x, c.expected) << c.a << " - " << c.b;
        EXPECT_EQ(d.z, c.expected);
    }
}

TEST(Fixed, ScaledAddsWrap) {
    const vec3 src{ONE, -ONE, HALF};
    vec3 dst{};
    EXPECT_EQ(vecScaleTo(&dst, &src, HALF), &dst);
    EXPECT_TRUE(sameVec(dst, {HALF, -HALF, 0x10000000}));
    EXPECT_EQ(vecScale(&dst, 2), &dst);     // fixed times integer 2, rounded
    EXPECT_TRUE(sameVec(dst, {1, -1, 1}));  // half a unit rounds up

    vec3 pos{FMAX, FMIN, 10};
    EXPECT_EQ(vecAddScaled(&pos, &src, 1), &pos);  // one unit along each axis
    EXPECT_TRUE(sameVec(pos, {FMIN, FMAX, 11}));

    const vec3 base{100, 200, 300};
    vec3 out{};
    EXPECT_EQ(vecAddScaledTo(&out, &base, &src, 4), &out);
    EXPECT_TRUE(sameVec(out, {104, 196, 302}));
}

TEST(Fixed, ProjectionLandsOnTheViewport) {
    for (fixed z : {1, 7, 0x40000, HALF, ONE, FMAX}) {
        EXPECT_EQ(projectX(0, z), 159) << z;
        EXPECT_EQ(projectY(0, z), 81) << z;
        EXPECT_EQ(projectX(z, z), 315) << z;
        EXPECT_EQ(projectX(-z, z), 4) << z;
        if (z % 2 == 0) {
            EXPECT_EQ(projectY(z / 2, z), 4) << z;
            EXPECT_EQ(projectY(-z / 2, z), 159) << z;
        }
    }
    // The tangent is truncated to 14 fraction bits before scaling.
    EXPECT_EQ(projectX(1, 3), 211);   // tangent 5461 / 16384: 159.5 + 51.98
    EXPECT_EQ(projectX(-1, 3), 108);  // and -5461 / 16384: 159.5 - 51.98
    // Far off to the side the column is simply the low 16 bits.
    EXPECT_EQ(projectX(ONE, 0x100000), 28767);  // column 159839 = 0x2705F
}

TEST(Fixed, ProjectionBehindTheEyeIsDefined) {
    EXPECT_EQ(projectX(0, 0), 159);
    EXPECT_EQ(projectY(0, 0), 81);
    // These never happen in play; they only have to return without faulting.
    (void)projectX(ONE, 0);
    (void)projectX(-ONE, 0);
    (void)projectY(FMIN, 0);
    (void)projectX(FMIN, 1);
    (void)projectY(FMAX, -1);
    EXPECT_EQ(projectX(HALF, -ONE), projectX(-HALF, ONE));
}

TEST(Fixed, ClipParamNarrowsTheInterval) {
    struct clipCase {
        fixed c, l, enter, leave;
        int result;
        fixed newEnter, newLeave;
    };
    const clipCase cases[] = {
        {0, 0, 0, ONE, 1, 0, ONE},  // parallel and inside
        {0, -5, 0, ONE, 1, 0, ONE},
        {0, 1, 0, ONE, 0, 0, ONE},          // parallel and outside
        {ONE, HALF, 0, ONE, 1, HALF, ONE},  // entering half way
        {ONE, ONE, 0, HALF, 0, 0, HALF},    // leaves before it enters
        {ONE, 0, 0x10000000, ONE, 1, 0x10000000, ONE},
        {-ONE, -HALF, 0, ONE, 1, 0, HALF},  // leaving half way
        {-ONE, 0x10000000, 0, ONE, 0, 0, ONE},
        {-ONE, -ONE, 0, HALF, 1, 0, HALF},  // wholly inside
        {ONE, ONE / 3, 0, ONE, 1, fixDiv(ONE / 3, ONE), ONE},
        // The tests compare rounded products: half a unit counts as one,
        // so the end moves even though it overtakes the other.
        {1, 1, 0, HALF, 1, ONE, HALF},
    };
    for (const auto& c : cases) {
        fixed enter = c.enter;
        fixed leave = c.leave;
        EXPECT_EQ(clipParam(c.c, c.l, &enter, &leave), c.result) << c.c << " " << c.l;
        EXPECT_EQ(enter, c.newEnter) << c.c << " " << c.l;
        EXPECT_EQ(leave, c.newLeave) << c.c << " " << c.l;
    }
}

TEST(Fixed, ShortForms) {
    EXPECT_EQ(shortFixMul(0x4000, 0x4000), 0x4000);
    EXPECT_EQ(shortFixMul(1, 0x2000), 1);
    EXPECT_EQ(shortFixMul(-1, 0x2000), 0);
    EXPECT_EQ(shortFixMul(0x7FFF, 0x7FFF), -4);  // 4 - 2^-12 keeps its low 16 bits
    EXPECT_EQ(shortFixMul(-32768, -32768), 0);

    const vec3 v{ONE, -1, FMIN};
    shortvec3 s{};
    vecToShort(&s, &v);
    EXPECT_EQ(s.x, 0x4000);
    EXPECT_EQ(s.y, -1);
    EXPECT_EQ(s.z, -32768);

    const shortvec3 t{0x4000, -1, -32768};
    vec3 back{};
    shortToVec(&back, &t);
    EXPECT_TRUE(sameVec(back, {ONE, -65536, FMIN}));
}

}  // namespace
}  // namespace starwake
