// How fast the fixed-point routines, the generator and the building of a
// universe run. Each routine is timed over a table of inputs made from the
// game's own generator; the reference lines time the same loop with plain
// double arithmetic in the same run, as a yardstick for this machine.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "render/fixed.h"
#include "sim/random.h"
#include "sim/universe.h"
#include "sim/world.h"

using namespace starwake;

namespace {

constexpr int TABLE = 4096;
constexpr int ROUNDS = 500;

vec3 inputs[TABLE];
double doubles[TABLE][3];
volatile int64_t sink;
volatile double doubleSink;

using clock_type = std::chrono::steady_clock;

template <typename F>
void timeLoop(const char* name, F&& body) {
    const auto start = clock_type::now();
    int64_t acc = 0;
    for (int r = 0; r < ROUNDS; ++r) {
        for (int i = 0; i < TABLE; ++i) acc += body(i);
    }
    const auto ns = std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
    sink = acc;
    std::printf("%-28s %8.2f ns per call\n", name, ns / (double(ROUNDS) * TABLE));
}

template <typename F>
void timeDoubleLoop(const char* name, F&& body) {
    const auto start = clock_type::now();
    double acc = 0;
    for (int r = 0; r < ROUNDS; ++r) {
        for (int i = 0; i < TABLE; ++i) acc += body(i);
    }
    const auto ns = std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
    doubleSink = acc;
    std::printf("%-28s %8.2f ns per call\n", name, ns / (double(ROUNDS) * TABLE));
}

}  // namespace

int main() {
    gameRandomSeed(12345);
    for (int i = 0; i < TABLE; ++i) {
        randomUnit(&inputs[i]);
        doubles[i][0] = inputs[i].x / double(FIXED_ONE);
        doubles[i][1] = inputs[i].y / double(FIXED_ONE);
        doubles[i][2] = inputs[i].z / double(FIXED_ONE);
    }
    const mat3 basis{{inputs[0], inputs[1], inputs[2]}};

    std::printf("fixed-point routines\n");
    timeLoop("fixMul", [](int i) { return fixMul(inputs[i].x, inputs[i].y); });
    timeLoop("fixDiv", [](int i) { return fixDiv(inputs[i].x >> 1, inputs[i].z | 0x20000000); });
    timeLoop("fixSqrt", [](int i) { return fixSqrt(inputs[i].x & 0x7FFFFFFF); });
    timeLoop("vecDot", [](int i) { return vecDot(&inputs[i], &inputs[(i + 1) % TABLE]); });
    timeLoop("vecLength", [](int i) { return vecLength(&inputs[i]); });
    timeLoop("vecNormalize", [](int i) {
        vec3 v = inputs[i];
        return vecNormalize(&v)->x;
    });
    timeLoop("vecRotate", [&basis](int i) {
        vec3 v = inputs[i];
        return vecRotate(&v, &basis)->z;
    });
    timeLoop("vecCross", [](int i) {
        vec3 v;
        vecCross(&v, &inputs[i], &inputs[(i + 1) % TABLE]);
        return v.y;
    });
    timeLoop("projectX + projectY", [](int i) {
        const fixed z = (inputs[i].z & 0x3FFFFFFF) | 0x40000;
        return projectX(inputs[i].x >> 2, z) + projectY(inputs[i].y >> 3, z);
    });
    timeLoop("clipParam", [](int i) {
        fixed enter = 0;
        fixed leave = FIXED_ONE;
        return clipParam(inputs[i].x, inputs[i].y >> 1, &enter, &leave) + enter + leave;
    });
    timeLoop("gameRandom", [](int) { return gameRandom(); });

    std::printf("reference: the same loops in double\n");
    timeDoubleLoop("multiply", [](int i) { return doubles[i][0] * doubles[i][1]; });
    timeDoubleLoop("divide", [](int i) { return doubles[i][0] / (doubles[i][2] + 3.0); });
    timeDoubleLoop("length (sqrt)", [](int i) {
        return std::sqrt(doubles[i][0] * doubles[i][0] + doubles[i][1] * doubles[i][1] +
                         doubles[i][2] * doubles[i][2]);
    });

    std::printf("universe\n");
    constexpr int BUILDS = 50;
    const auto start = clock_type::now();
    for (int b = 0; b < BUILDS; ++b) {
        universeSeed = static_cast<uint32_t>(b);
        generateUniverse();
    }
    const auto us = std::chrono::duration<double, std::micro>(clock_type::now() - start).count();
    sink = starDirections[0].x;
    std::printf("%-28s %8.1f us per universe\n", "generateUniverse", us / BUILDS);
    return 0;
}
