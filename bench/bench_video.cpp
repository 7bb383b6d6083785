// How the fills that draw each frame compare: a whole page by fillRect,
// the same page row by row through fillSpan, and a disc of the page's height
// through fillCircle. Printed side by side, per page and per pixel.
#include <chrono>
#include <cstdio>

#include "video/video.h"

using namespace starwake;

namespace {

template <typename Draw>
double nanosecondsPerCall(int calls, Draw draw) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) draw(i);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / calls;
}

}  // namespace

int main() {
    constexpr int CALLS = 2000;
    setClipRect(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1);

    const double rect = nanosecondsPerCall(CALLS, [](int i) {
        fillRect(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1, static_cast<uint8_t>(i));
    });
    const double spans = nanosecondsPerCall(CALLS, [](int i) {
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            fillSpan(0, SCREEN_WIDTH - 1, y, static_cast<uint8_t>(i));
    });
    int discPixels = 0;
    fillRect(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1, 0);
    fillCircle(160, 120, 119, 1);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) discPixels += videoPages[drawPage][y][x] != 0;
    const double circle = nanosecondsPerCall(CALLS, [](int i) {
        fillCircle(160, 120, 119, static_cast<uint8_t>(i));
    });

    const double pagePixels = SCREEN_WIDTH * SCREEN_HEIGHT;
    std::printf("%-28s %12s %12s %10s\n", "fill", "ns/call", "ns/pixel", "vs rect");
    std::printf("%-28s %12.0f %12.3f %10.2f\n", "fillRect whole page", rect, rect / pagePixels, 1.0);
    std::printf("%-28s %12.0f %12.3f %10.2f\n", "fillSpan 240 rows", spans, spans / pagePixels,
                spans / rect);
    std::printf("%-28s %12.0f %12.3f %10.2f\n", "fillCircle radius 119", circle,
                circle / discPixels, circle / rect);
    std::printf("(the disc covers %d pixels, %.0f%% of the page)\n", discPixels,
                100.0 * discPixels / pagePixels);
    return 0;
}
