// How fast the fixed-point routines, the generator and the building of a
// universe run. Every routine is called out of line through a pointer, one
// call per input, over a table of inputs like the game's own: unit vectors,
// camera-space positions and distances of the near list, radar offsets. The
// double-precision lines beside them make the same out-of-line calls on the
// same inputs, as a yardstick of this machine; so does the square root as
// it was computed before its first step became a shift, kept here for
// comparison. Min, median and max of many batches after a warm-up, each
// batch also set against the integer-loop yardstick measured around it.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "base/fixed.h"
#include "bench_common.h"
#include "sim/random.h"
#include "sim/universe.h"
#include "sim/world.h"

using namespace starwake;
using namespace starwake::bench;

namespace {

constexpr int TABLE = 4096;
constexpr int SAMPLES = 51;
constexpr int CALLS = 8 * TABLE;

vec3 units[TABLE];      // unit vectors, as the star field and the bases hold
vec3 positions[TABLE];  // camera-space positions of near-list objects
fixed radar[TABLE];     // cy^2 + cx^2 as the radar takes its root of
double doubles[TABLE][3];

// The root as every length took it before: the first step divides by the
// power of two it starts from.
__attribute__((noinline)) fixed referenceRoot(uint64_t n) {
    if (n == 0) return 0;
    const int h = std::bit_width(n) - 1;
    uint64_t g = uint64_t{1} << (h / 2);
    uint64_t next;
    for (;;) {
        const uint64_t q = n / g;
        next = (g + q) >> 1;
        const uint64_t d = q - next;
        g = next;
        if (d <= 1) break;
    }
    return static_cast<fixed>(next);
}

__attribute__((noinline)) double doubleMultiply(double a, double b) { return a * b; }
__attribute__((noinline)) double doubleDivide(double a, double b) { return a / b; }
__attribute__((noinline)) double doubleLength(const double* v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Each case is one call per input through a pointer the compiler cannot see
// through, so every line pays the same for the call.
using intcase = int64_t (*)(int);
using doublecase = double (*)(int);

volatile intcase intCase;
volatile doublecase doubleCase;

void run(const char* name, intcase c) {
    intCase = c;
    const Measured t =
        measureBetweenYardsticks(SAMPLES, CALLS, [](int i) { keep(intCase(i & (TABLE - 1))); });
    std::printf("  %-34s %7.2f %7.2f %7.2f %9.2f\n", name, t.ns.min, t.ns.median, t.ns.max,
                t.loops.median * 1000);
}

void runDouble(const char* name, doublecase c) {
    doubleCase = c;
    const Measured t = measureBetweenYardsticks(SAMPLES, CALLS, [](int i) {
        keep(static_cast<int64_t>(doubleCase(i & (TABLE - 1)) * 1024.0));
    });
    std::printf("  %-34s %7.2f %7.2f %7.2f %9.2f\n", name, t.ns.min, t.ns.median, t.ns.max,
                t.loops.median * 1000);
}

uint64_t sumOfSquares(const vec3& v) {
    return static_cast<uint64_t>(int64_t{v.x} * v.x) + static_cast<uint64_t>(int64_t{v.y} * v.y) +
           static_cast<uint64_t>(int64_t{v.z} * v.z);
}

}  // namespace

int main() {
    const Yardstick y = measureYardstick();
    printYardstick(y);

    gameRandomSeed(12345);
    for (int i = 0; i < TABLE; ++i) {
        randomUnit(&units[i]);
        // Within the near list's reach, in front or behind.
        const fixed reach = static_cast<fixed>(0x400000 + gameRandom() % 0x14000000);
        positions[i] = {fixMul(units[i].x, reach), fixMul(units[i].y, reach),
                        fixMul(units[i].z, reach)};
        radar[i] = wrapAdd(fixSquare(positions[i].y), fixSquare(positions[i].x));
        for (int k = 0; k < 3; ++k) {
            const fixed c = k == 0 ? positions[i].x : k == 1 ? positions[i].y : positions[i].z;
            doubles[i][k] = c / double(FIXED_ONE);
        }
    }

    std::printf("\n%-36s %7s %7s %7s %9s\n", "ns a call, out of line, per input", "min", "median",
                "max", "loops/1000");
    run("fixMul", [](int i) -> int64_t { return fixMul(units[i].x, units[i].y); });
    run("fixDiv",
        [](int i) -> int64_t { return fixDiv(positions[i].x >> 1, positions[i].z | 0x400000); });
    run("fixSqrt (radar offsets)", [](int i) -> int64_t { return fixSqrt(radar[i]); });
    run("vecLength (unit vectors)", [](int i) -> int64_t { return vecLength(&units[i]); });
    run("vecLength (near-list positions)",
        [](int i) -> int64_t { return vecLength(&positions[i]); });
    run("  root as before (unit vectors)",
        [](int i) -> int64_t { return referenceRoot(sumOfSquares(units[i])); });
    run("  root as before (positions)",
        [](int i) -> int64_t { return referenceRoot(sumOfSquares(positions[i])); });
    run("vecNormalize (positions)", [](int i) -> int64_t {
        vec3 v = positions[i];
        return vecNormalize(&v)->x;
    });
    run("vecDot",
        [](int i) -> int64_t { return vecDot(&units[i], &positions[(i + 1) & (TABLE - 1)]); });
    run("vecRotateTo", [](int i) -> int64_t {
        static const mat3 basis{{units[0], units[1], units[2]}};
        vec3 v;
        return vecRotateTo(&v, &units[i], &basis)->z;
    });
    run("vecCross", [](int i) -> int64_t {
        vec3 v;
        vecCross(&v, &units[i], &units[(i + 1) & (TABLE - 1)]);
        return v.y;
    });
    run("projectX + projectY", [](int i) -> int64_t {
        const fixed z = (units[i].z & 0x3FFFFFFF) | 0x400000;
        return projectX(units[i].x >> 2, z) + projectY(units[i].y >> 3, z);
    });
    run("clipParam", [](int i) -> int64_t {
        fixed enter = 0;
        fixed leave = FIXED_ONE;
        return clipParam(units[i].x, units[i].y >> 1, &enter, &leave) + enter + leave;
    });
    run("gameRandom", [](int) -> int64_t { return gameRandom(); });

    std::printf("yardstick: double precision, same calls, same inputs\n");
    runDouble("multiply", [](int i) { return doubleMultiply(doubles[i][0], doubles[i][1]); });
    runDouble("divide", [](int i) { return doubleDivide(doubles[i][0], doubles[i][2] + 3.0); });
    runDouble("length (sqrt)", [](int i) { return doubleLength(doubles[i]); });

    constexpr int BUILDS = 20;
    const Timing u = measure(
        5, BUILDS,
        [](int b) {
            universeSeed = static_cast<uint32_t>(b);
            generateUniverse();
        },
        1);
    std::printf("\ngenerateUniverse: %.1f us min, %.1f us median, %.1f us max\n", u.min / 1000,
                u.median / 1000, u.max / 1000);
    printYardstickAfter(y);
    return 0;
}
