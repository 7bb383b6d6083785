// SPDX-License-Identifier: GPL-2.0-or-later
// What every benchmark shares.
//
// A case runs in batches after a warm-up. Around every batch, just before
// and just after it, the two yardsticks are measured again, so that a
// moment when the machine is slower (another program on the core, a lower
// clock) falls on the case and on its yardsticks alike:
//   - one whole page written by the C library's memset: what a page of
//     pixels costs at best, but as fast as the processor's widest store, so
//     it differs more between processors than the game's own work does;
//   - a fixed integer loop of the game's own kind: points from a
//     shift-and-xor generator turned by a basis in 16.16 fixed point and
//     projected by a division, all in registers, no stores at all.
// Every case is printed as min, median and max over its batches, in time
// and in each yardstick (each batch against the yardsticks around it), and
// every benchmark names the processor it ran on.
#pragma once
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "video/video.h"

namespace starwake::bench {

using clock_type = std::chrono::steady_clock;

// The fastest, the middle and the slowest of a set of figures.
struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};

inline Spread spreadOf(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    return Spread{v.front(), v[v.size() / 2], v.back()};
}

struct Timing {
    double min;     // nanoseconds per call, fastest sample
    double median;  // nanoseconds per call, median sample
    double max;     // nanoseconds per call, slowest sample
};

// Keeps a value alive so that the compiler cannot drop the work behind it.
inline volatile uint64_t sink;
template <typename T>
inline void keep(T v) {
    sink = sink + static_cast<uint64_t>(v);
}

// Nanoseconds of `calls` calls of body(index), index running on from *index.
template <typename Body>
double timeBatch(int calls, Body& body, int* index) {
    const auto start = clock_type::now();
    for (int c = 0; c < calls; ++c) body((*index)++);
    return std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
}

// Calls body(i) `calls` times per sample, `samples` times, after `warmUp`
// samples that are thrown away. The body sees a running call index.
template <typename Body>
Timing measure(int samples, int calls, Body&& body, int warmUp = 3) {
    std::vector<double> ns;
    ns.reserve(static_cast<std::size_t>(samples));
    int index = 0;
    for (int s = 0; s < warmUp + samples; ++s) {
        const double t = timeBatch(calls, body, &index);
        if (s >= warmUp) ns.push_back(t / calls);
    }
    const Spread s = spreadOf(ns);
    return Timing{s.min, s.median, s.max};
}

// ---- The machine ---------------------------------------------------------

// One field of the first processor in /proc/cpuinfo, or "" when absent.
inline std::string cpuinfoField(const char* name) {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    const std::size_t n = std::strlen(name);
    while (std::getline(in, line)) {
        if (line.compare(0, n, name) != 0) continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(0, colon);
        if (key.find_last_not_of(" \t") + 1 != n) continue;  // "model" is not "model name"
        const std::size_t value = line.find_first_not_of(' ', colon + 1);
        return value == std::string::npos ? std::string() : line.substr(value);
    }
    return {};
}

// The processor as the system names it, with its family and model (a
// virtual machine often shows only the maker's brand), the widest stores
// it offers and the cores this process may run on.
inline std::string machineName() {
    std::string name = cpuinfoField("model name");
    if (name.empty()) name = cpuinfoField("Hardware");
    if (name.empty()) name = "an unnamed processor";
    const std::string family = cpuinfoField("cpu family");
    const std::string model = cpuinfoField("model");
    if (!family.empty()) name += " (family " + family + " model " + model + ")";
    const std::string flags = " " + cpuinfoField("flags") + " ";
    if (flags.find(" avx512f ") != std::string::npos)
        name += ", AVX-512";
    else if (flags.find(" avx2 ") != std::string::npos)
        name += ", AVX2";
    else if (flags.find(" sse2 ") != std::string::npos)
        name += ", SSE2";
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        name += ", " + std::to_string(CPU_COUNT(&allowed)) + " cores";
    }
    return name;
}

// The machine and how busy it was when the benchmark started.
inline void printMachine() {
    std::string load = "?";
    std::ifstream in("/proc/loadavg");
    if (in) in >> load;
    std::printf("machine: %s; load average %s at the start\n", machineName().c_str(), load.c_str());
}

// ---- The yardsticks ------------------------------------------------------

// The library's memset, called through a pointer the compiler cannot see
// through, so it is the real library routine and never an inlined store.
inline void* (*volatile libraryMemset)(void*, int, std::size_t) = std::memset;

// The integer yardstick: LOOP_POINTS points made, turned and projected as
// the star field does it, but with nothing stored. Written out here rather
// than calling the game's routines, so that it stays the same yardstick
// whatever becomes of them.
constexpr int LOOP_POINTS = 256;

[[gnu::noinline]] inline uint32_t integerLoop(uint32_t seed) {
    // A basis turned off the axes, rows in 16.16.
    constexpr int32_t BASIS[3][3] = {{56756, 0, 32768},
                                     {-16384, 62757, 28378},
                                     {-31651, -32768, 54820}};
    uint32_t a = seed | 1u;
    uint32_t b = 0x9E3779B9u;
    uint32_t sum = 0;
    for (int i = 0; i < LOOP_POINTS; ++i) {
        // The generator: two words, shifts and exclusive ors.
        const uint32_t n = ((b & a) << 10) ^ (b ^ (a >> 6));
        a = b;
        b = n;
        const int32_t p[3] = {static_cast<int32_t>(n >> 8) - 0x800000,
                              static_cast<int32_t>((n << 8) >> 8) - 0x800000,
                              static_cast<int32_t>(n >> 12)};
        int32_t v[3];
        for (int r = 0; r < 3; ++r) {
            const int64_t dot = int64_t{BASIS[r][0]} * p[0] + int64_t{BASIS[r][1]} * p[1] +
                                int64_t{BASIS[r][2]} * p[2];
            v[r] = static_cast<int32_t>((dot + 0x8000) >> 16);
        }
        // The perspective: x * 160 / z, with z kept in front.
        const int32_t z = (v[2] & 0x7FFFFF) | 0x10000;
        const int32_t x = static_cast<int32_t>((int64_t{v[0]} * 160) / z);
        const int32_t y = static_cast<int32_t>((int64_t{v[1]} * 120) / z);
        sum = sum * 31u + static_cast<uint32_t>(x) + (static_cast<uint32_t>(y) << 9);
    }
    return sum;
}

// One measure of each yardstick: the fastest of a few short runs, so that
// it follows how fast the machine is at the moment but not a moment it
// was taken away.
struct YardstickSample {
    double memsetPage;  // ns of one 76,800-byte page by the library's memset
    double loop;        // ns of one integer loop
};

inline YardstickSample sampleYardsticks() {
    static int index = 0;
    auto page = [](int i) {
        libraryMemset(&videoPages[drawPage][0][0], i & 0xFF, SCREEN_WIDTH * SCREEN_HEIGHT);
    };
    auto loop = [](int i) { keep(integerLoop(static_cast<uint32_t>(i))); };
    YardstickSample y{1e300, 1e300};
    for (int run = 0; run < 5; ++run) {
        y.memsetPage = std::min(y.memsetPage, timeBatch(8, page, &index) / 8);
        y.loop = std::min(y.loop, timeBatch(2, loop, &index) / 2);
    }
    return y;
}

// A case measured batch by batch between the yardsticks.
struct Measured {
    Spread ns;       // ns per call
    Spread memsets;  // per call, in memset pages of the yardsticks around its batch
    Spread loops;    // per call, in integer loops of the yardsticks around its batch
};

// Calls body(i) `calls` times per batch, `batches` times after `warmUp`
// batches that are thrown away, the yardsticks measured before and after
// every batch; the body sees a running call index. Each batch is set
// against the mean of the yardsticks just before and just after it. With
// `perRound` above 1, the batches are taken in rounds of that many and a
// figure is a round's: its whole time over its calls, and over the
// yardsticks around its batches (a flight of many different frames is
// measured a whole flight at a time, so that the spread is the machine's
// and not the frames').
template <typename Body>
Measured measureBetweenYardsticks(int batches, int calls, Body&& body, int warmUp = 2,
                                  int perRound = 1) {
    std::vector<double> ns, memsets, loops;
    int index = 0;
    double time = 0, memsetTime = 0, loopTime = 0;
    YardstickSample before = sampleYardsticks();
    for (int b = 0; b < warmUp + batches; ++b) {
        const double t = timeBatch(calls, body, &index) / calls;
        const YardstickSample after = sampleYardsticks();
        if (b >= warmUp) {
            time += t;
            memsetTime += (before.memsetPage + after.memsetPage) / 2;
            loopTime += (before.loop + after.loop) / 2;
            if ((b - warmUp + 1) % perRound == 0) {
                ns.push_back(time / perRound);
                memsets.push_back(time / memsetTime);
                loops.push_back(time / loopTime);
                time = memsetTime = loopTime = 0;
            }
        }
        before = after;
    }
    return Measured{spreadOf(ns), spreadOf(memsets), spreadOf(loops)};
}

// The yardsticks alone, many times over: what they cost on this machine
// in this run, beside the game's own fillRect writing a whole page.
struct Yardstick {
    Timing memsetPage;  // 76,800 bytes by the library's memset
    Timing loop;        // the integer loop
    Measured fillPage;  // the same page by fillRect
};

inline Yardstick measureYardstick() {
    Yardstick y;
    std::vector<double> pages, loops;
    for (int s = 0; s < 41; ++s) {
        const YardstickSample one = sampleYardsticks();
        pages.push_back(one.memsetPage);
        loops.push_back(one.loop);
    }
    const Spread p = spreadOf(pages);
    const Spread l = spreadOf(loops);
    y.memsetPage = Timing{p.min, p.median, p.max};
    y.loop = Timing{l.min, l.median, l.max};
    y.fillPage = measureBetweenYardsticks(41, 20, [](int i) {
        fillRect(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1, static_cast<uint8_t>(i));
    });
    return y;
}

inline void printYardstick(const Yardstick& y) {
    printMachine();
    std::printf("yardsticks                                 min ns  median ns     max ns\n");
    std::printf("  %-38s %7.0f %10.0f %10.0f\n", "memset, one 320 x 240 page (C library)",
                y.memsetPage.min, y.memsetPage.median, y.memsetPage.max);
    std::printf("  %-38s %7.0f %10.0f %10.0f   = %.2f memsets\n", "integer loop, 256 points",
                y.loop.min, y.loop.median, y.loop.max, y.loop.min / y.memsetPage.min);
    std::printf("  %-38s %7.0f %10.0f %10.0f   = %.2f memsets, %.2f loops (medians)\n",
                "fillRect, the same page (the game)", y.fillPage.ns.min, y.fillPage.ns.median,
                y.fillPage.ns.max, y.fillPage.memsets.median, y.fillPage.loops.median);
}

// The yardsticks once more at the end, to show how much the machine moved
// while the cases ran.
inline void printYardstickAfter(const Yardstick& before) {
    const Yardstick after = measureYardstick();
    std::printf(
        "\nyardsticks after the cases: memset page %.0f ns (before %.0f), integer loop "
        "%.0f ns (before %.0f), medians\n",
        after.memsetPage.median, before.memsetPage.median, after.loop.median, before.loop.median);
}

}  // namespace starwake::bench
