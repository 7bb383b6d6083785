// What every benchmark shares: a case is run many times after a warm-up and
// reported by its fastest and its median run, beside the yardstick measured
// in the same run: one whole page written by the C library's memset (the
// most a page of pixels can cost) and one whole page filled by the game's
// own fillRect.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "video/video.h"

namespace starwake::bench {

using clock_type = std::chrono::steady_clock;

struct Timing {
    double min;     // nanoseconds per call, fastest sample
    double median;  // nanoseconds per call, median sample
};

// Keeps a value alive so that the compiler cannot drop the work behind it.
inline volatile uint64_t sink;
template <typename T>
inline void keep(T v) {
    sink = sink + static_cast<uint64_t>(v);
}

// Calls body(i) `calls` times per sample, `samples` times, after `warmUp`
// samples that are thrown away. The body sees a running call index.
template <typename Body>
Timing measure(int samples, int calls, Body&& body, int warmUp = 3) {
    std::vector<double> ns;
    ns.reserve(static_cast<std::size_t>(samples));
    int index = 0;
    for (int s = 0; s < warmUp + samples; ++s) {
        const auto start = clock_type::now();
        for (int c = 0; c < calls; ++c) body(index++);
        const double t = std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
        if (s >= warmUp) ns.push_back(t / calls);
    }
    std::sort(ns.begin(), ns.end());
    return Timing{ns.front(), ns[ns.size() / 2]};
}

// The library's memset, called through a pointer the compiler cannot see
// through, so it is the real library routine and never an inlined store.
inline void* (*volatile libraryMemset)(void*, int, std::size_t) = std::memset;

struct Yardstick {
    Timing memsetPage;  // 76,800 bytes by the library's memset
    Timing fillPage;    // the same page by fillRect
};

inline Yardstick measureYardstick() {
    Yardstick y;
    y.memsetPage = measure(101, 200, [](int i) {
        libraryMemset(&videoPages[drawPage][0][0], i & 0xFF, SCREEN_WIDTH * SCREEN_HEIGHT);
    });
    y.fillPage = measure(101, 200, [](int i) {
        fillRect(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1, static_cast<uint8_t>(i));
    });
    return y;
}

inline void printYardstick(const Yardstick& y) {
    std::printf("yardstick (one 320 x 240 page)      min ns  median ns\n");
    std::printf("  %-30s %9.0f %10.0f\n", "memset (C library)", y.memsetPage.min,
                y.memsetPage.median);
    std::printf("  %-30s %9.0f %10.0f   = %.2f memsets\n", "fillRect (the game)", y.fillPage.min,
                y.fillPage.median, y.fillPage.min / y.memsetPage.min);
}

// A time in memset page fills (minimum against minimum).
inline double inMemsets(const Timing& t, const Yardstick& y) { return t.min / y.memsetPage.min; }
inline double inFills(const Timing& t, const Yardstick& y) { return t.min / y.fillPage.min; }

}  // namespace starwake::bench
