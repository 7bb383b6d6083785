// SPDX-License-Identifier: GPL-2.0-or-later
// How fast the fills that draw every frame write their pixels, against the
// C library's memset writing the same bytes in the same run. Every case is
// one out-of-line call per span or page, in the same loop, so the figures
// compare like with like:
//   - a whole page: memset, fillRect, and fillSpan row by row;
//   - spans of the lengths a frame is made of (a few pixels at the top of a
//     disc, tens in the middle, a whole view row), by memset and fillSpan;
//   - discs through fillCircle, per span and per pixel.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_common.h"
#include "video/video.h"

using namespace starwake;
using namespace starwake::bench;

namespace {

constexpr int SAMPLES = 101;

// Spans of `length` pixels in every row of the view, by memset and by
// fillSpan, each a call per span, the two taking turns batch by batch.
void spanCase(int length) {
    constexpr int ROWS = 156;
    auto byMemset = [length](int i) {
        for (int row = 4; row < 4 + ROWS; ++row)
            libraryMemset(&videoPages[drawPage][row][4 + (row & 3)], i & 0xFF,
                          static_cast<std::size_t>(length));
    };
    auto byFillSpan = [length](int i) {
        for (int row = 4; row < 4 + ROWS; ++row)
            fillSpan(4 + (row & 3), 4 + (row & 3) + length - 1, row, static_cast<uint8_t>(i));
    };
    std::vector<double> memsetNs, fillSpanNs, ratio;
    int index = 0;
    for (int s = 0; s < 3 + SAMPLES; ++s) {
        const double m = timeBatch(20, byMemset, &index) / (20 * ROWS);
        const double f = timeBatch(20, byFillSpan, &index) / (20 * ROWS);
        if (s < 3) continue;
        memsetNs.push_back(m);
        fillSpanNs.push_back(f);
        ratio.push_back(f / m);
    }
    const Spread m = spreadOf(memsetNs);
    const Spread f = spreadOf(fillSpanNs);
    const Spread r = spreadOf(ratio);
    // A batch is a few microseconds, so a batch's ratio can meet a moment
    // the machine was taken away; the median of the ratios is the figure.
    std::printf(
        "  %3d pixels  memset %6.1f %6.1f %6.1f  fillSpan %6.1f %6.1f %6.1f  = %.2f x memset\n",
        length, m.min, m.median, m.max, f.min, f.median, f.max, r.median);
}

}  // namespace

int main() {
    setClipRect(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1);
    const Yardstick y = measureYardstick();
    printYardstick(y);

    const Measured rows = measureBetweenYardsticks(SAMPLES, 20, [](int i) {
        for (int row = 0; row < SCREEN_HEIGHT; ++row)
            fillSpan(0, SCREEN_WIDTH - 1, row, static_cast<uint8_t>(i));
    });
    std::printf("  %-38s %7.0f %10.0f %10.0f   = %.2f memsets (median)\n", "fillSpan, 240 rows",
                rows.ns.min, rows.ns.median, rows.ns.max, rows.memsets.median);

    std::printf("\nspans, ns a span min, median and max, memset and fillSpan in turn, %d batches\n",
                SAMPLES);
    for (const int length : {3, 8, 20, 50, 120, 312}) spanCase(length);

    std::printf("\ndiscs through fillCircle (play clip rectangle)\n");
    setClipRect(4, 4, 315, 159);
    for (const int radius : {5, 20, 60, 200}) {
        fillCounters = fillcounters{};
        fillCounting = true;
        fillCircle(160, 82, radius, 1);
        fillCounting = false;
        const fillcounters one = fillCounters;
        const Measured t = measureBetweenYardsticks(SAMPLES, 50, [radius](int i) {
            fillCircle(160, 82, radius, static_cast<uint8_t>(i));
        });
        std::printf(
            "  radius %3d: %5llu spans %6llu pixels  %8.0f ns  %5.1f ns/span  "
            "%.3f memsets (medians)\n",
            radius, static_cast<unsigned long long>(one.spans),
            static_cast<unsigned long long>(one.pixels), t.ns.median,
            t.ns.median / double(one.spans), t.memsets.median);
    }
    printYardstickAfter(y);
    return 0;
}
