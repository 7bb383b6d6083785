// SPDX-License-Identifier: GPL-2.0-or-later
// Segments, faces and triangles as the pixels and boxes they produce.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "base/fixed.h"
#include "core/game.h"
#include "render/polygons.h"
#include "render/renderer.h"
#include "support/fresh_game.h"
#include "video/video.h"

using namespace starwake;

namespace {

struct pixel {
    int x, y;
    uint8_t colour;
    bool operator==(const pixel&) const = default;
};

class PolygonTest : public starwake::testing::FreshGame {
protected:
    void SetUp() override {
        FreshGame::SetUp();
        setClipRect(4, 4, 315, 159);
        objectBoxes[0].count = 0;
        objectBoxes[0].entry[0] = EMPTY_BOX;
        objectViewDir = {0, 0, FIXED_ONE};
    }

    static std::vector<pixel> drawn() {
        std::vector<pixel> out;
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x)
                if (videoPages[0][y][x] != 0) out.push_back({x, y, videoPages[0][y][x]});
        return out;
    }
    static objectbox box() { return objectBoxes[0].entry[0]; }
    static void expectBox(objectbox b, int x0, int y0, int x1, int y1) {
        EXPECT_EQ(b.x0, x0);
        EXPECT_EQ(b.y0, y0);
        EXPECT_EQ(b.x1, x1);
        EXPECT_EQ(b.y1, y1);
    }
    static void expectUntouched() {
        EXPECT_TRUE(drawn().empty());
        expectBox(box(), EMPTY_BOX.x0, EMPTY_BOX.y0, EMPTY_BOX.x1, EMPTY_BOX.y1);
    }
};

// ---------------------------------------------------------------------------
// drawEdge

TEST_F(PolygonTest, EdgeAcrossTheViewIsCutToTheSidePlanes) {
    // From x = -2z to x = 2z at depth 2^24: t runs 0.25 .. 0.75, the ends
    // land on the left and right edges of the view.
    const vec3 a = {-(1 << 25), 0, 1 << 24};
    const vec3 b = {1 << 25, 0, 1 << 24};
    drawEdge(&a, &b, 234);
    const auto px = drawn();
    ASSERT_EQ(px.size(), 312u);
    for (const pixel& p : px) {
        EXPECT_EQ(p.y, 81);
        EXPECT_EQ(p.colour, 234);
    }
    EXPECT_EQ(px.front().x, 4);
    EXPECT_EQ(px.back().x, 315);
    expectBox(box(), 4, 81, 315, 81);
}

TEST_F(PolygonTest, EdgeInsideTheViewIsDrawnWhole) {
    // Straight ahead, from one pixel to another: no cut, both ends included.
    const vec3 a = {0, 0, 1 << 24};
    const vec3 b = {1 << 22, 1 << 21, 1 << 24};  // x/z 0.25, y/z 0.125
    drawEdge(&a, &b, 63);
    const auto px = drawn();
    ASSERT_FALSE(px.empty());
    const int col = projectX(b.x, b.z);
    const int row = projectY(b.y, b.z);
    EXPECT_EQ(videoPages[0][81][159], 63);
    EXPECT_EQ(videoPages[0][row][col], 63);
    expectBox(box(), 159, row, col, 81);
}

TEST_F(PolygonTest, EdgesOutsideTheViewDrawNothing) {
    const struct {
        const char* what;
        vec3 a, b;
    } cases[] = {
        {"wholly behind the eye", {-(1 << 20), 0, -(1 << 24)}, {1 << 20, 1 << 20, -(1 << 22)}},
        {"behind, crossing the axis", {-(1 << 24), 0, -1}, {1 << 24, 0, -(1 << 24)}},
        {"left of the view", {-(1 << 25), 0, 1 << 24}, {-(1 << 25), 1 << 20, 1 << 23}},
        {"above the view", {0, 1 << 24, 1 << 24}, {1 << 20, 1 << 24, 1 << 23}},
        {"below the view", {0, -(1 << 24), 1 << 24}, {1 << 20, -(1 << 24), 1 << 23}},
        // A segment through the eye keeps an end at the eye: not drawn.
        {"through the eye", {0, 0, -(1 << 24)}, {0, 0, 1 << 24}},
        {"through the eye, slanted",
         {-(1 << 22), -(1 << 21), -(1 << 24)},
         {1 << 22, 1 << 21, 1 << 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        drawEdge(&c.a, &c.b, 234);
        drawEdge(&c.b, &c.a, 234);
        expectUntouched();
    }
}

TEST_F(PolygonTest, EdgeBoxOnlyGrows) {
    objectBoxes[0].entry[0] = {100, 50, 120, 60};
    const vec3 a = {0, 0, 1 << 24};
    const vec3 b = {1 << 21, 0, 1 << 24};  // column 159 .. 179 on row 81
    drawEdge(&a, &b, 63);
    expectBox(box(), 100, 50, projectX(b.x, b.z), 81);
}

// ---------------------------------------------------------------------------
// drawFace

// A face square to the view axis at depth z whose corners run clockwise on
// the screen: top left, top right, bottom left.
struct face {
    vec3 p0, p1, p2;
};
face squareFace(fixed z) {
    const fixed h = z / 4;
    return {{-h, h, z}, {h, h, z}, {-h, -h, z}};
}

TEST_F(PolygonTest, FacesNearerThanTheLimitAreDroppedWhole) {
    face f = squareFace(0x40000);
    drawFace(&f.p0, &f.p1, &f.p2, 0x5F);
    const auto px = drawn();
    EXPECT_FALSE(px.empty());
    // Corners at 0.25 of the view out from the centre: x 120..198, y 43..120.
    expectBox(box(), projectX(f.p0.x, f.p0.z), projectY(f.p0.y, f.p0.z), projectX(f.p1.x, f.p1.z),
              projectY(f.p2.y, f.p2.z));

    for (int corner = 0; corner < 3; ++corner) {
        SCOPED_TRACE(corner);
        SetUp();
        face g = squareFace(0x40000);
        vec3* p[3] = {&g.p0, &g.p1, &g.p2};
        p[corner]->z = 0x3FFFF;
        drawFace(&g.p0, &g.p1, &g.p2, 0x5F);
        expectUntouched();
    }
}

TEST_F(PolygonTest, SwappingTwoCornersMakesABackFace) {
    const face f = squareFace(1 << 24);
    drawFace(&f.p0, &f.p1, &f.p2, 0x5F);
    EXPECT_FALSE(drawn().empty());
    const std::pair<int, int> swaps[] = {{0, 1}, {1, 2}, {0, 2}};
    for (auto [i, j] : swaps) {
        SetUp();
        vec3 p[3] = {f.p0, f.p1, f.p2};
        std::swap(p[i], p[j]);
        drawFace(&p[0], &p[1], &p[2], 0x5F);
        expectUntouched();
    }
    // Seen edge-on (all three corners on one screen line): dropped.
    SetUp();
    const vec3 a = {0, 0, 1 << 24}, b = {1 << 22, 0, 1 << 24}, c = {1 << 23, 0, 1 << 24};
    drawFace(&a, &b, &c, 0x5F);
    expectUntouched();
}

TEST_F(PolygonTest, LightScalesTheBrightnessWithinTheRamp) {
    // The square face's normal points straight at the eye (0, 0, -1); the
    // light value is -(view . normal) in 1/1024 steps, never below 512.
    const struct {
        fixed viewZ;
        int light;
        uint8_t colour;
    } cases[] = {
        {FIXED_ONE, 1024, 0x5F},
        {FIXED_ONE - 1, 1023, 0x5E},
        {FIXED_ONE / 2 + (1 << 20), 513, 0x4F},  // 31 * 513 / 1024 = 15.5
        {FIXED_ONE / 2, 512, 0x4F},
        {FIXED_ONE / 4, 256, 0x4F},
        {0, 0, 0x4F},
        {-FIXED_ONE, -1024, 0x4F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.light);
        SetUp();
        objectViewDir = {0, 0, c.viewZ};
        const face f = squareFace(1 << 24);
        drawFace(&f.p0, &f.p1, &f.p2, 0x5F);
        const auto px = drawn();
        ASSERT_FALSE(px.empty());
        for (const pixel& p : px) ASSERT_EQ(p.colour, c.colour);
    }
    // Another ramp keeps its ramp: red 159 at light 1023 is 158.
    SetUp();
    objectViewDir = {0, 0, FIXED_ONE - 1};
    const face f = squareFace(1 << 24);
    drawFace(&f.p0, &f.p1, &f.p2, 159);
    EXPECT_EQ(drawn().front().colour, 158);
}

TEST_F(PolygonTest, FaceBoxIsClampedToTheView) {
    // A face much larger than the view, in front of the eye: its corners
    // project far outside the view, eight and four times its half-sizes.
    const vec3 p0 = {-(1 << 29), 1 << 28, 1 << 26}, p1 = {1 << 29, 1 << 28, 1 << 26},
               p2 = {0, -(1 << 28), 1 << 26};
    drawFace(&p0, &p1, &p2, 63);
    expectBox(box(), 4, 4, 315, 159);
    // The fill stays in the clip rectangle.
    for (const pixel& p : drawn()) {
        ASSERT_GE(p.x, 4);
        ASSERT_LE(p.x, 315);
        ASSERT_GE(p.y, 4);
        ASSERT_LE(p.y, 159);
    }
}

// ---------------------------------------------------------------------------
// fillTriangle

class TriangleTest : public PolygonTest {
protected:
    void SetUp() override {
        PolygonTest::SetUp();
        setClipRect(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1);
    }
};

TEST_F(TriangleTest, TopRowOpenBottomRowClosedLeftInRightOut) {
    // (0,0) (4,0) (0,4): rows 1, 2, 3 get columns 0..2, 0..1, 0..0, in any
    // order of the corners.
    int order[3] = {0, 1, 2};
    const int16_t xs[3] = {0, 4, 0};
    const int16_t ys[3] = {0, 0, 4};
    do {
        SetUp();
        fillTriangle(xs[order[0]], ys[order[0]], xs[order[1]], ys[order[1]], xs[order[2]],
                     ys[order[2]], 7);
        const std::vector<pixel> expected = {{0, 1, 7}, {1, 1, 7}, {2, 1, 7},
                                             {0, 2, 7}, {1, 2, 7}, {0, 3, 7}};
        EXPECT_EQ(drawn(), expected);
    } while (std::next_permutation(order, order + 3));
}

TEST_F(TriangleTest, DegenerateTrianglesDrawNothing) {
    const int16_t cases[][6] = {
        {0, 0, 2, 2, 4, 4},        // collinear
        {10, 10, 30, 20, 50, 30},  // collinear, slanted
        {0, 5, 3, 5, 9, 5},        // one row
        {7, 3, 7, 3, 12, 9},       // two corners on one point at the top
        {5, 5, 5, 5, 5, 5},        // a point
    };
    for (const auto& c : cases) {
        SetUp();
        fillTriangle(c[0], c[1], c[2], c[3], c[4], c[5], 7);
        EXPECT_TRUE(drawn().empty())
            << c[0] << "," << c[1] << " " << c[2] << "," << c[3] << " " << c[4] << "," << c[5];
    }
}

// The pixels of a triangle as its rule defines them, row by row: the exact
// crossings of the two sides, left column ceil(xL), right ceil(xR) - 1, rows
// below the top row down to the bottom row.
std::vector<pixel> referenceTriangle(int x0, int y0, int x1, int y1, int x2, int y2,
                                     uint8_t colour) {
    struct pt {
        int64_t x, y;
    };
    pt v[3] = {{x0, y0}, {x1, y1}, {x2, y2}};
    std::sort(v, v + 3, [](pt a, pt b) { return a.y < b.y; });
    std::vector<pixel> out;
    const int64_t area =
        (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
    if (area == 0) return out;
    const auto ceilDiv = [](int64_t a, int64_t b) {  // b > 0
        return a >= 0 ? (a + b - 1) / b : -((-a) / b);
    };
    const auto crossing = [&](pt a, pt b, int64_t y) {  // ceil of the side's column at row y
        return a.x + ceilDiv((y - a.y) * (b.x - a.x), b.y - a.y);
    };
    for (int64_t y = v[0].y + 1; y <= v[2].y; ++y) {
        if (y < 0 || y >= SCREEN_HEIGHT) continue;
        // One side runs from the top corner to the bottom one; the other
        // passes through the middle corner (with a flat top it starts there).
        const int64_t a = crossing(v[0], v[2], y);
        const int64_t b =
            y > v[1].y || v[1].y == v[0].y ? crossing(v[1], v[2], y) : crossing(v[0], v[1], y);
        const int64_t left = std::min(a, b), right = std::max(a, b) - 1;
        const int64_t last = std::min<int64_t>(right, SCREEN_WIDTH - 1);
        for (int64_t x = std::max<int64_t>(left, 0); x <= last; ++x)
            out.push_back({static_cast<int>(x), static_cast<int>(y), colour});
    }
    std::sort(out.begin(), out.end(),
              [](const pixel& p, const pixel& q) { return p.y != q.y ? p.y < q.y : p.x < q.x; });
    return out;
}

TEST_F(TriangleTest, MatchesTheExactRuleForSmallAndHugeTriangles) {
    std::mt19937 gen(1234);
    std::uniform_int_distribution<int> small(-20, 340);
    // Tall and wide, yet small enough that the side test's 32-bit products
    // stay exact.
    std::uniform_int_distribution<int> huge(-20000, 20000);
    for (int i = 0; i < 200; ++i) {
        SetUp();
        auto& d = (i % 4 == 3) ? huge : small;
        int16_t c[6];
        for (int k = 0; k < 6; ++k) c[k] = static_cast<int16_t>(d(gen));
        fillTriangle(c[0], c[1], c[2], c[3], c[4], c[5], 9);
        ASSERT_EQ(drawn(), referenceTriangle(c[0], c[1], c[2], c[3], c[4], c[5], 9))
            << c[0] << "," << c[1] << " " << c[2] << "," << c[3] << " " << c[4] << "," << c[5];
    }
}

TEST_F(TriangleTest, TrianglesSharingEdgesNeitherOverlapNorLeaveGaps) {
    // A fan of triangles around one point, covering a convex polygon: every
    // pixel is filled at most once, and every row of the union is one run.
    const int16_t cx = 150, cy = 100;
    const int16_t ring[][2] = {{150, 20},  {230, 45}, {260, 110}, {205, 190},
                               {120, 200}, {40, 150}, {55, 60}};
    const int n = sizeof ring / sizeof ring[0];
    static uint8_t count[SCREEN_HEIGHT][SCREEN_WIDTH];
    std::memset(count, 0, sizeof count);
    for (int i = 0; i < n; ++i) {
        std::memset(videoPages, 0, sizeof videoPages);
        const auto& a = ring[i];
        const auto& b = ring[(i + 1) % n];
        fillTriangle(cx, cy, a[0], a[1], b[0], b[1], 1);
        for (const pixel& p : drawn()) count[p.y][p.x]++;
    }
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        int runs = 0;
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            ASSERT_LE(count[y][x], 1) << x << "," << y;
            if (count[y][x] && (x == 0 || !count[y][x - 1])) ++runs;
        }
        ASSERT_LE(runs, 1) << "row " << y;
    }
}

TEST_F(TriangleTest, SpansAreClippedToTheClipRectangle) {
    setClipRect(4, 4, 315, 159);
    fillTriangle(-500, -300, 900, 100, 100, 2000, 5);
    const auto px = drawn();
    ASSERT_FALSE(px.empty());
    for (const pixel& p : px) {
        ASSERT_GE(p.x, 4);
        ASSERT_LE(p.x, 315);
        ASSERT_GE(p.y, 4);
        ASSERT_LE(p.y, 159);
    }
    // Wholly above or below the clip rectangle: nothing.
    SetUp();
    setClipRect(4, 4, 315, 159);
    fillTriangle(10, -50, 100, -20, 50, 3, 5);
    fillTriangle(10, 159, 100, 170, 50, 200, 5);
    EXPECT_TRUE(drawn().empty());
}

}  // namespace
