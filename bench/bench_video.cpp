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

#include "bench_common.h"
#include "video/video.h"

using namespace starwake;
using namespace starwake::bench;

namespace {

constexpr int SAMPLES = 101;

// Spans of `length` pixels in every row of the view, by memset and by
// fillSpan, each a call per span.
void spanCase(int length, const Yardstick& y) {
    constexpr int ROWS = 156;
    const Timing byMemset = measure(SAMPLES, 20, [length](int i) {
        for (int row = 4; row < 4 + ROWS; ++row)
            libraryMemset(&videoPages[drawPage][row][4 + (row & 3)], i & 0xFF,
                          static_cast<std::size_t>(length));
    });
    const Timing byFillSpan = measure(SAMPLES, 20, [length](int i) {
        for (int row = 4; row < 4 + ROWS; ++row)
            fillSpan(4 + (row & 3), 4 + (row & 3) + length - 1, row, static_cast<uint8_t>(i));
    });
    std::printf("  span of %3d pixels  memset %6.1f ns  fillSpan %6.1f ns  (%.2f x memset)\n",
                length, byMemset.min / ROWS, byFillSpan.min / ROWS, byFillSpan.min / byMemset.min);
    (void)y;
}

}  // namespace

int main() {
    setClipRect(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1);
    const Yardstick y = measureYardstick();
    printYardstick(y);

    const Timing rows = measure(SAMPLES, 200, [](int i) {
        for (int row = 0; row < SCREEN_HEIGHT; ++row)
            fillSpan(0, SCREEN_WIDTH - 1, row, static_cast<uint8_t>(i));
    });
    std::printf("  %-30s %9.0f %10.0f   = %.2f memsets\n", "fillSpan, 240 rows", rows.min,
                rows.median, rows.min / y.memsetPage.min);

    std::printf("\nspans, per span (minimum of %d samples)\n", SAMPLES);
    for (const int length : {3, 8, 20, 50, 120, 312}) spanCase(length, y);

    std::printf("\ndiscs through fillCircle (play clip rectangle)\n");
    setClipRect(4, 4, 315, 159);
    for (const int radius : {5, 20, 60, 200}) {
        fillCounters = fillcounters{};
        fillCounting = true;
        fillCircle(160, 82, radius, 1);
        fillCounting = false;
        const fillcounters one = fillCounters;
        const Timing t = measure(SAMPLES, 200, [radius](int i) {
            fillCircle(160, 82, radius, static_cast<uint8_t>(i));
        });
        std::printf("  radius %3d: %5llu spans %6llu pixels  %8.0f ns  %5.1f ns/span  "
                    "%.3f memsets\n",
                    radius, static_cast<unsigned long long>(one.spans),
                    static_cast<unsigned long long>(one.pixels), t.min, t.min / double(one.spans),
                    t.min / y.memsetPage.min);
    }
    return 0;
}
