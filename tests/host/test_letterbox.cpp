// SPDX-License-Identifier: GPL-2.0-or-later
// Where the page goes in a window of any size: the largest whole scale that
// fits, never below 1, centred with black round it.
#include <gtest/gtest.h>

#include "host/window/window.h"

namespace starwake::host {
namespace {

TEST(Letterbox, LargestWholeScaleCentred) {
    const struct {
        int width, height;
        PageRect want;
    } cases[] = {
        {640, 480, {0, 0, 640, 480}},        // a window made for 2x
        {1024, 768, {32, 24, 960, 720}},     // full screen at 1024 x 768: 3x
        {1920, 1080, {320, 60, 1280, 960}},  // 16:9: 4x, bars at the sides
        {2560, 1440, {320, 0, 1920, 1440}},  // 6x fills the height
        {1000, 300, {340, 30, 320, 240}},    // wide and low: 1x
        {639, 479, {159, 119, 320, 240}},    // one pixel short of 2x: 1x, centred
        {200, 100, {-60, -70, 320, 240}},    // smaller than the page: 1x, its middle shows
        {0, 0, {-160, -120, 320, 240}},      // minimised
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        const PageRect r = letterboxRect(c.width, c.height);
        EXPECT_EQ(r.x, c.want.x);
        EXPECT_EQ(r.y, c.want.y);
        EXPECT_EQ(r.w, c.want.w);
        EXPECT_EQ(r.h, c.want.h);
    }
}

}  // namespace
}  // namespace starwake::host
