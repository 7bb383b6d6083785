// SPDX-License-Identifier: GPL-2.0-or-later
// The polygon pipeline: camera-space segments are clipped to the four side
// planes of the view and drawn as lines; camera-space triangles are dropped
// whole when too near, culled when facing away, shaded by the angle to the
// eye and scan-converted row by row into clipped spans.
#include "render/polygons.h"

#include <algorithm>

#include "render/renderer.h"
#include "video/video.h"

namespace starwake {

namespace {

// Faces are never clipped against a near plane: a face with any vertex
// nearer than this is dropped whole.
constexpr fixed NEAR_FACE_Z = 0x40000;

void growBox(int xlo, int ylo, int xhi, int yhi) {
    objectbox& box = currentObjectBox();
    box.x0 = static_cast<int16_t>(std::min<int>(box.x0, xlo));
    box.y0 = static_cast<int16_t>(std::min<int>(box.y0, ylo));
    box.x1 = static_cast<int16_t>(std::max<int>(box.x1, xhi));
    box.y1 = static_cast<int16_t>(std::max<int>(box.y1, yhi));
}

// One triangle edge stepped a row at a time: for row ya + k the column is
// xa + ceil(k * dx / h), kept as an integer quotient and an error term.
struct edgestep {
    int32_t x;
    int32_t q;  // floor(dx / h)
    int32_t r;  // dx - q * h, in 0..h
    int32_t h;
    int32_t err;  // in -h + 1 .. 0 between steps
};

void startEdge(edgestep& e, int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
    const int32_t dx = xb - xa;
    e.h = yb - ya;
    e.q = dx / e.h;
    if (dx < 0) e.q -= 1;  // also when the division is exact
    e.r = dx - e.q * e.h;
    e.err = 0;
    e.x = xa;
}

void stepEdge(edgestep& e) {
    e.err += e.r;
    if (e.err > 0) {
        e.err -= e.h;
        e.x += 1;
    }
    e.x += e.q;
}

// k rows at once, landing exactly where k single steps would: rows above
// the screen are passed over without being stepped one by one.
void skipEdge(edgestep& e, int32_t k) {
    if (k <= 0) return;
    const int64_t t = static_cast<int64_t>(k) * e.r;
    const int64_t carries = (t + e.h - 1) / e.h;
    e.err = static_cast<int32_t>(t - carries * e.h);
    e.x = static_cast<int32_t>(e.x + static_cast<int64_t>(k) * e.q + carries);
}

// One side of a triangle: a single edge, or the edge to the middle vertex
// followed below it by the edge from the middle vertex to the bottom.
struct sidestep {
    edgestep e;
    bool bendPending;
    int32_t xm, ym, xb, yb;
};

void startSide(sidestep& s, int32_t xa, int32_t ya, int32_t xm, int32_t ym, int32_t xb, int32_t yb,
               bool bends, int32_t row) {
    s.xm = xm;
    s.ym = ym;
    s.xb = xb;
    s.yb = yb;
    if (bends && row > ym) {
        startEdge(s.e, xm, ym, xb, yb);
        skipEdge(s.e, row - ym);
        s.bendPending = false;
    } else {
        startEdge(s.e, xa, ya, xm, ym);
        skipEdge(s.e, row - ya);
        s.bendPending = bends;
    }
}

void stepSide(sidestep& s, int32_t row) {
    if (s.bendPending && row > s.ym) {
        // At the middle row the first edge stands exactly on the middle
        // vertex with no error left, so the second edge starts afresh.
        startEdge(s.e, s.xm, s.ym, s.xb, s.yb);
        s.bendPending = false;
    }
    stepEdge(s.e);
}

struct spanpair {
    int32_t left, right;
};

}  // namespace

void drawEdge(const vec3* p0, const vec3* p1, uint8_t colour) {
    vec3 a = *p0;
    vec3 b = *p1;
    const vec3 d = {wrapSub(b.x, a.x), wrapSub(b.y, a.y), wrapSub(b.z, a.z)};
    fixed tEnter = 0;
    fixed tLeave = FIXED_ONE;

    // The four side planes of the view, each as c * t >= l along a + t * d.
    // They meet at the eye, so what survives lies in front of it.
    if (!clipParam(wrapAdd(d.x, d.z), wrapSub(wrapNeg(a.x), a.z), &tEnter, &tLeave)) return;
    if (!clipParam(wrapSub(d.z, d.x), wrapSub(a.x, a.z), &tEnter, &tLeave)) return;
    if (!clipParam(wrapSub(d.z >> 1, d.y), wrapSub(a.y, a.z >> 1), &tEnter, &tLeave)) return;
    if (!clipParam(wrapAdd(d.z >> 1, d.y), wrapSub(wrapNeg(a.y), a.z >> 1), &tEnter, &tLeave))
        return;

    // The far end moves first, while the near end is still where it was.
    if (tLeave < FIXED_ONE) vecAddScaledTo(&b, &a, &d, tLeave);
    if (tEnter > 0) vecAddScaled(&a, &d, tEnter);

    // A segment through the eye keeps an end at the eye itself, which has no
    // place on the screen, and one grazing the eye can round to a point far
    // off it: such a segment is not drawn at all.
    if (a.z <= 0 || b.z <= 0) return;
    const int sx0 = projectX(a.x, a.z);
    const int sy0 = projectY(a.y, a.z);
    const int sx1 = projectX(b.x, b.z);
    const int sy1 = projectY(b.y, b.z);
    const auto onScreen = [](int x, int y) {
        return x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT;
    };
    if (!onScreen(sx0, sy0) || !onScreen(sx1, sy1)) return;

    growBox(std::min(sx0, sx1), std::min(sy0, sy1), std::max(sx0, sx1), std::max(sy0, sy1));
    drawLine(sx0, sy0, sx1, sy1, colour);
}

screenpoint projectPoint(const vec3& p) { return {projectX(p.x, p.z), projectY(p.y, p.z)}; }

void drawFace(const vec3* p0, const vec3* p1, const vec3* p2, uint8_t colour) {
    drawProjectedFace(p0, p1, p2, projectPoint(*p0), projectPoint(*p1), projectPoint(*p2), colour);
}

void drawProjectedFace(const vec3* p0, const vec3* p1, const vec3* p2, screenpoint s0,
                       screenpoint s1, screenpoint s2, uint8_t colour) {
    if (p0->z < NEAR_FACE_Z || p1->z < NEAR_FACE_Z || p2->z < NEAR_FACE_Z) return;

    const int16_t sx0 = s0.x;
    const int16_t sy0 = s0.y;
    const int16_t sx1 = s1.x;
    const int16_t sy1 = s1.y;
    const int16_t sx2 = s2.x;
    const int16_t sy2 = s2.y;

    // Only faces whose corners run clockwise on the screen face the eye;
    // edge-on faces are dropped too.
    const auto diff = [](int16_t a, int16_t b) { return static_cast<int16_t>(a - b); };
    const int32_t a = int32_t{diff(sx1, sx0)} * diff(sy2, sy0);
    const int32_t b = int32_t{diff(sx2, sx0)} * diff(sy1, sy0);
    if (a <= b) return;

    const auto clampX = [](int v) { return std::clamp(v, VIEW_LEFT, VIEW_RIGHT); };
    const auto clampY = [](int v) { return std::clamp(v, VIEW_TOP, VIEW_BOTTOM); };
    growBox(clampX(std::min({sx0, sx1, sx2})), clampY(std::min({sy0, sy1, sy2})),
            clampX(std::max({sx0, sx1, sx2})), clampY(std::max({sy0, sy1, sy2})));

    // The light comes from the eye: a face seen squarely keeps its full
    // brightness, and none drops below half of it.
    vec3 n;
    planeNormal(&n, p0, p1, p2);
    vecNormalize(&n);
    int light = static_cast<int16_t>(fixShiftRight(wrapNeg(vecDot(&objectViewDir, &n)), 20));
    if (light < 512) light = 512;
    const auto shaded = static_cast<uint8_t>((colour & 0xE0) + (((colour & 0x1F) * light) >> 10));

    fillTriangle(sx0, sy0, sx1, sy1, sx2, sy2, shaded);
}

void fillTriangle(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                  uint8_t colour) {
    struct point {
        int32_t x, y;
    };
    point top = {x0, y0};
    point mid = {x1, y1};
    point bot = {x2, y2};
    if (mid.y < top.y) std::swap(mid, top);
    if (bot.y < mid.y) std::swap(bot, mid);
    if (mid.y < top.y) std::swap(mid, top);
    if (top.y == bot.y) return;

    // The top row is never filled and the bottom row always is. Only rows on
    // the screen are kept: a face with a far-off corner can span thousands
    // of rows, and rows off the screen lie outside any clip rectangle.
    const int32_t firstRow = std::max<int32_t>(top.y + 1, 0);
    const int32_t lastRow = std::min<int32_t>(bot.y, SCREEN_HEIGHT - 1);

    sidestep left;
    sidestep right;
    if (top.y == mid.y) {
        if (mid.x < top.x) std::swap(top, mid);
        if (top.x == mid.x) return;
        if (firstRow > lastRow) return;
        startSide(left, top.x, top.y, bot.x, bot.y, 0, 0, false, firstRow);
        startSide(right, mid.x, mid.y, bot.x, bot.y, 0, 0, false, firstRow);
    } else {
        const int32_t side = wrapMul(mid.x - top.x, bot.y - top.y);
        const int32_t longEdge = wrapMul(bot.x - top.x, mid.y - top.y);
        if (side == longEdge) return;
        if (firstRow > lastRow) return;
        const bool bends = mid.y != bot.y;
        sidestep& longSide = side > longEdge ? left : right;
        sidestep& bentSide = side > longEdge ? right : left;
        startSide(longSide, top.x, top.y, bot.x, bot.y, 0, 0, false, firstRow);
        startSide(bentSide, top.x, top.y, mid.x, mid.y, bot.x, bot.y, bends, firstRow);
    }

    // Left edges inclusive, right edges exclusive: triangles sharing an
    // edge neither overlap nor leave a gap.
    spanpair spans[SCREEN_HEIGHT];
    for (int32_t row = firstRow;; ++row) {
        spans[row] = {left.e.x, right.e.x - 1};
        if (row == lastRow) break;
        stepSide(left, row + 1);
        stepSide(right, row + 1);
    }
    for (int32_t row = lastRow; row >= firstRow; --row) {
        if (spans[row].left <= spans[row].right)
            fillSpan(spans[row].left, spans[row].right, row, colour);
    }
}

}  // namespace starwake
