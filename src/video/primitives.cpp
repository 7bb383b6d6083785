// SPDX-License-Identifier: GPL-2.0-or-later
// The drawing primitives: pixels, lines, fills, spans and discs on the page
// being drawn.
//
// Only fillSpan (and fillCircle, which draws through it) clips, to the clip
// rectangle. Every other primitive trusts its caller to stay on the screen;
// a pixel that would fall outside the 320 x 240 page is simply dropped, so a
// stray coordinate can never write past the video memory.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/state_list.h"
#include "video/video.h"

namespace starwake {

fillcounters fillCounters;
bool fillCounting = false;

namespace {

// The clip rectangle of fillSpan, inclusive: the whole screen until the game
// sets the view.
int clipXMin = 0;
int clipYMin = 0;
int clipXMax = SCREEN_WIDTH - 1;
int clipYMax = SCREEN_HEIGHT - 1;
// The 4-pixel groups of each row that the rectangles of the union cover:
// groups 0..63 in the first word, 64..79 in the second.
constexpr int GROUPS = SCREEN_WIDTH / 4;
static_assert(GROUPS > 64 && GROUPS <= 128,
              "a run that fills the first word may go on in the second");
uint64_t unionGroups[SCREEN_HEIGHT][2];
int unionTop = SCREEN_HEIGHT;
int unionBottom = -1;

// The row widths of every disc below CACHED_CIRCLE_RADII, once worked out.
int16_t circleWidthPool[CACHED_CIRCLE_RADII * (CACHED_CIRCLE_RADII + 1) / 2];
bool circleWidthReady[CACHED_CIRCLE_RADII];

const statelist stateList{{STATE(clipXMin), STATE(clipYMin), STATE(clipXMax), STATE(clipYMax),
                           STATE(fillCounters), STATE(fillCounting), STATE(unionGroups),
                           STATE(unionTop), STATE(unionBottom), STATE(circleWidthPool),
                           STATE(circleWidthReady)}};

inline bool onScreen(int x, int y) {
    return x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT;
}

inline void plot(int x, int y, uint8_t colour) {
    if (onScreen(x, y)) videoPages[drawPage][y][x] = colour;
}

// A frame is made of short runs: tens of pixels across a disc or a box, a
// few at the top of a disc. Those are written here with a few overlapping
// stores, with no call at all; the C library's memset takes the long ones.
// The compiler knows that a run is at most a row long and would write a
// long one inline as a string store, whose start-up alone costs several
// times the library's whole call (bench_video shows both); hiding the
// length from the optimiser keeps the call.
using bytes16 = uint8_t __attribute__((vector_size(16)));

inline void fillBytes(uint8_t* p, uint8_t colour, std::size_t n) {
    if (n >= 16) {
        if (n <= 64) {
            const bytes16 v = bytes16{} + colour;
            std::memcpy(p, &v, 16);
            std::memcpy(p + n - 16, &v, 16);
            if (n > 32) {
                std::memcpy(p + 16, &v, 16);
                std::memcpy(p + n - 32, &v, 16);
            }
            return;
        }
        asm("" : "+r"(n));
        std::memset(p, colour, n);
        return;
    }
    const uint64_t v = colour * 0x0101010101010101ull;
    if (n >= 8) {
        std::memcpy(p, &v, 8);
        std::memcpy(p + n - 8, &v, 8);
    } else if (n >= 4) {
        const auto w = static_cast<uint32_t>(v);
        std::memcpy(p, &w, 4);
        std::memcpy(p + n - 4, &w, 4);
    } else if (n > 0) {
        p[0] = colour;
        p[n >> 1] = colour;
        p[n - 1] = colour;
    }
}

// Writes the runs of one primitive on the page being drawn. The page, the
// clip rectangle and the counts are held here, in registers, for the whole
// primitive: every pixel written could otherwise be the page number or a
// count as far as the compiler can tell, and each run would load them all
// again. The counts reach fillCounters when the primitive is done, if a
// benchmark is counting.
class runwriter {
public:
    runwriter() : page_(videoPages[drawPage]) {}
    runwriter(const runwriter&) = delete;
    runwriter& operator=(const runwriter&) = delete;
    ~runwriter() {
        if (fillCounting) {
            fillCounters.spans += spans_;
            fillCounters.pixels += pixels_;
        }
    }

    // Pixels xLeft..xRight of row y. The edge masks of a 4-pixel group
    // select exactly the pixels from xLeft to xRight, so a run is all the
    // primitives need; an empty run (xLeft > xRight) writes nothing.
    void run(int xLeft, int xRight, int y, uint8_t colour) {
        if (y < 0 || y >= SCREEN_HEIGHT) return;
        if (xLeft < 0) xLeft = 0;
        if (xRight > SCREEN_WIDTH - 1) xRight = SCREEN_WIDTH - 1;
        if (xLeft > xRight) return;
        put(xLeft, xRight, y, colour);
    }

    // A run known to be on the screen and not empty.
    void put(int xLeft, int xRight, int y, uint8_t colour) {
        spans_ += 1;
        pixels_ += static_cast<uint64_t>(xRight - xLeft + 1);
        fillBytes(&page_[y][xLeft], colour, static_cast<std::size_t>(xRight - xLeft) + 1);
    }

private:
    uint8_t (*page_)[SCREEN_WIDTH];
    uint64_t spans_ = 0;
    uint64_t pixels_ = 0;
};

void fillRun(int xLeft, int xRight, int y, uint8_t colour) {
    runwriter runs;
    runs.run(xLeft, xRight, y, colour);
}

// The clip rectangle of fillSpan, held for one primitive.
struct spanclip {
    int xMin = clipXMin;
    int yMin = clipYMin;
    int xMax = clipXMax;
    int yMax = clipYMax;

    void span(runwriter& runs, int xLeft, int xRight, int y, uint8_t colour) const {
        if (y < yMin || y > yMax || xLeft > xMax || xRight < xMin) return;
        if (xLeft < xMin) xLeft = xMin;
        if (xRight > xMax) xRight = xMax;
        runs.run(xLeft, xRight, y, colour);
    }
};

}  // namespace

void setClipRect(int xmin, int ymin, int xmax, int ymax) {
    clipXMin = xmin;
    clipYMin = ymin;
    clipXMax = xmax;
    clipYMax = ymax;
}

void putPixel(int x, int y, uint8_t colour) { plot(x, y, colour); }

uint8_t exchangePixel(int x, int y, uint8_t colour) {
    if (!onScreen(x, y)) return 0;
    uint8_t& pixel = videoPages[drawPage][y][x];
    const uint8_t previous = pixel;
    pixel = colour;
    return previous;
}

void verticalLine(int x, int yTop, int yBottom, uint8_t colour) {
    // An upside-down line still sets its top pixel.
    if (yBottom < yTop) yBottom = yTop;
    if (x < 0 || x >= SCREEN_WIDTH) return;
    if (yTop < 0) yTop = 0;
    if (yBottom > SCREEN_HEIGHT - 1) yBottom = SCREEN_HEIGHT - 1;
    for (int y = yTop; y <= yBottom; ++y) videoPages[drawPage][y][x] = colour;
}

void horizontalLine(int xLeft, int xRight, int y, uint8_t colour) {
    fillRun(xLeft, xRight, y, colour);
}

void fillRect(int x0, int y0, int x1, int y1, uint8_t colour) {
    // Whole 4-pixel groups, from the group holding x0 to the group holding x1.
    const int left = x0 & ~3;
    const int right = x1 | 3;
    if (y0 < 0) y0 = 0;
    if (y1 > SCREEN_HEIGHT - 1) y1 = SCREEN_HEIGHT - 1;
    runwriter runs;
    for (int y = y0; y <= y1; ++y) runs.run(left, right, y, colour);
}

namespace {

void markGroups(uint64_t* row, int first, int last) {
    for (int w = 0; w < 2; ++w) {
        const int lo = std::max(first, 64 * w);
        const int hi = std::min(last, 64 * w + 63);
        if (lo > hi) continue;
        const uint64_t upTo = ~uint64_t{0} >> (63 - (hi - 64 * w));
        row[w] |= upTo & (~uint64_t{0} << (lo - 64 * w));
    }
}

bool groupSet(const uint64_t* row, int g) { return ((row[g >> 6] >> (g & 63)) & 1) != 0; }

}  // namespace

void beginRectUnion() {
    for (int y = unionTop; y <= unionBottom; ++y) unionGroups[y][0] = unionGroups[y][1] = 0;
    unionTop = SCREEN_HEIGHT;
    unionBottom = -1;
}

void addToRectUnion(int x0, int y0, int x1, int y1) {
    // As fillRect: whole groups from the one holding x0 to the one holding
    // x1, on the screen.
    const int left = std::max(x0 & ~3, 0);
    const int right = std::min(x1 | 3, SCREEN_WIDTH - 1);
    y0 = std::max(y0, 0);
    y1 = std::min(y1, SCREEN_HEIGHT - 1);
    if (left > right || y0 > y1) return;
    for (int y = y0; y <= y1; ++y) markGroups(unionGroups[y], left >> 2, right >> 2);
    unionTop = std::min(unionTop, y0);
    unionBottom = std::max(unionBottom, y1);
}

void fillRectUnion(uint8_t colour) {
    runwriter runs;
    for (int y = unionTop; y <= unionBottom; ++y) {
        const uint64_t* row = unionGroups[y];
        if ((row[0] | row[1]) == 0) continue;
        // Each run of covered groups is one run of pixels.
        int g = 0;
        while (g < GROUPS) {
            if (!groupSet(row, g)) {
                const uint64_t rest = row[g >> 6] >> (g & 63);
                if (rest == 0) {
                    g = (g & ~63) + 64;
                } else {
                    g += __builtin_ctzll(rest);
                }
                continue;
            }
            const uint64_t rest = ~(row[g >> 6] >> (g & 63));
            int end = rest == 0 ? (g & ~63) + 64 : g + __builtin_ctzll(rest);
            if (end == 64 && groupSet(row, 64)) {
                const uint64_t more = ~row[1];
                end = 64 + (more == 0 ? 64 : __builtin_ctzll(more));
            }
            end = std::min(end, GROUPS);
            runs.run(4 * g, 4 * end - 1, y, colour);
            g = end;
        }
    }
    beginRectUnion();
}

void fillRectExact(int x0, int y0, int x1, int y1, uint8_t colour) {
    if (y0 < 0) y0 = 0;
    if (y1 > SCREEN_HEIGHT - 1) y1 = SCREEN_HEIGHT - 1;
    runwriter runs;
    for (int y = y0; y <= y1; ++y) runs.run(x0, x1, y, colour);
}

void fillSpan(int xLeft, int xRight, int y, uint8_t colour) {
    runwriter runs;
    spanclip{}.span(runs, xLeft, xRight, y, colour);
}

void fillClippedSpan(int xLeft, int xRight, int y, uint8_t colour) {
    fillRun(xLeft, xRight, y, colour);
}

void drawLine(int x0, int y0, int x1, int y1, uint8_t colour) {
    // Always drawn from the left end (a vertical line from its second point),
    // so a line and its reverse set the same pixels.
    int dx = std::abs(x0 - x1);
    int dy = std::abs(y0 - y1);
    int x, y, endY;
    if (x0 < x1) {
        x = x0;
        y = y0;
        endY = y1;
    } else {
        x = x1;
        y = y1;
        endY = y0;
    }
    const int ystep = y < endY ? 1 : -1;

    plot(x, y, colour);
    if (dy <= dx) {
        const int stepStraight = 2 * dy;
        const int stepDiagonal = 2 * (dy - dx);
        int e = 2 * dy - dx;
        for (int i = 0; i < dx; ++i) {
            ++x;
            if (e < 0) {
                e += stepStraight;
            } else {
                y += ystep;
                e += stepDiagonal;
            }
            plot(x, y, colour);
        }
    } else {
        const int stepStraight = 2 * dx;
        const int stepDiagonal = 2 * (dx - dy);
        int e = 2 * dx - dy;
        for (int i = 0; i < dy; ++i) {
            y += ystep;
            if (e < 0) {
                e += stepStraight;
            } else {
                ++x;
                e += stepDiagonal;
            }
            plot(x, y, colour);
        }
    }
}

namespace {

// The discs the game draws are far smaller than this; a larger one takes the
// midpoint steps span by span.
constexpr int TABLED_RADIUS = 1023;

void fillCircleBySteps(int cx, int cy, int radius, uint8_t colour) {
    runwriter runs;
    const spanclip clip;
    int x = 0;
    int y = radius;
    int d = 3 - 2 * radius;
    clip.span(runs, cx - radius, cx + radius, cy, colour);
    while (x < y) {
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            clip.span(runs, cx - x, cx + x, cy - y, colour);
            clip.span(runs, cx - x, cx + x, cy + y, colour);
            d += 4 * (x - y) + 10;
            --y;
        }
        ++x;
        clip.span(runs, cx - y, cx + y, cy - x, colour);
        clip.span(runs, cx - y, cx + y, cy + x, colour);
    }
}

}  // namespace

void fillCircle(int cx, int cy, int radius, uint8_t colour) {
    // A midpoint circle: its steps fill a span centred on cx in each row
    // they reach, some rows twice. All of a row's spans share the centre and
    // the colour, so the widest is all the row gets: the steps are taken
    // once to find the widest of every row, and each row in the clip
    // rectangle (and on the screen) is then written once.
    if (radius < 0) return;
    if (radius > TABLED_RADIUS) {
        fillCircleBySteps(cx, cy, radius, colour);
        return;
    }
    const int xMin = std::max(clipXMin, 0);
    const int xMax = std::min(clipXMax, SCREEN_WIDTH - 1);
    const int top = std::max({cy - radius, clipYMin, 0});
    const int bottom = std::min({cy + radius, clipYMax, SCREEN_HEIGHT - 1});
    if (top > bottom || cx - radius > xMax || cx + radius < xMin) return;
    int16_t room[TABLED_RADIUS + 1];
    const int16_t* halfWidth = discHalfWidths(radius, room);
    runwriter runs;
    for (int y = top; y <= bottom; ++y) {
        const int half = halfWidth[std::abs(y - cy)];
        if (half < 0) continue;
        const int xLeft = std::max(cx - half, xMin);
        const int xRight = std::min(cx + half, xMax);
        if (xLeft <= xRight) runs.put(xLeft, xRight, y, colour);
    }
}

void circleHalfWidths(int radius, int16_t* halfWidth) {
    // The same steps as fillCircle; each row keeps its widest span. Every
    // span of a row is centred on the same column, so the widest is the
    // whole of what the row gets.
    if (radius < 0) return;
    for (int k = 0; k <= radius; ++k) halfWidth[k] = -1;
    const auto widen = [halfWidth](int row, int half) {
        if (halfWidth[row] < half) halfWidth[row] = static_cast<int16_t>(half);
    };
    int x = 0;
    int y = radius;
    int d = 3 - 2 * radius;
    widen(0, radius);
    while (x < y) {
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            widen(y, x);
            d += 4 * (x - y) + 10;
            --y;
        }
        ++x;
        widen(x, y);
    }
}

const int16_t* discHalfWidths(int radius, int16_t* room) {
    if (radius < 0 || radius >= CACHED_CIRCLE_RADII) {
        circleHalfWidths(radius, room);
        return room;
    }
    int16_t* pooled = &circleWidthPool[radius * (radius + 1) / 2];
    if (!circleWidthReady[radius]) {
        circleHalfWidths(radius, pooled);
        circleWidthReady[radius] = true;
    }
    return pooled;
}

cliprect clipRect() { return cliprect{clipXMin, clipYMin, clipXMax, clipYMax}; }

}  // namespace starwake
