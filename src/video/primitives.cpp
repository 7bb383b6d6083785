// The drawing primitives: pixels, lines, fills, spans and discs on the page
// being drawn.
//
// Only fillSpan (and fillCircle, which draws through it) clips, to the clip
// rectangle. Every other primitive trusts its caller to stay on the screen;
// a pixel that would fall outside the 320 x 240 page is simply dropped, so a
// stray coordinate can never write past the video memory.
#include <cstdlib>
#include <cstring>

#include "core/state_list.h"
#include "video/video.h"

namespace starwake {

namespace {

// The clip rectangle of fillSpan, inclusive: the whole screen until the game
// sets the view.
int clipXMin = 0;
int clipYMin = 0;
int clipXMax = SCREEN_WIDTH - 1;
int clipYMax = SCREEN_HEIGHT - 1;
const statelist stateList{subsystem::video,
                          {STATE(clipXMin), STATE(clipYMin), STATE(clipXMax), STATE(clipYMax)}};

inline bool onScreen(int x, int y) {
    return x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT;
}

inline void plot(int x, int y, uint8_t colour) {
    if (onScreen(x, y)) videoPages[drawPage][y][x] = colour;
}

// Pixels xLeft..xRight of row y. The edge masks of a 4-pixel group select
// exactly the pixels from xLeft to xRight, so a run is all the primitives
// need; an empty run (xLeft > xRight) writes nothing.
void fillRun(int xLeft, int xRight, int y, uint8_t colour) {
    if (y < 0 || y >= SCREEN_HEIGHT) return;
    if (xLeft < 0) xLeft = 0;
    if (xRight > SCREEN_WIDTH - 1) xRight = SCREEN_WIDTH - 1;
    if (xLeft > xRight) return;
    std::memset(&videoPages[drawPage][y][xLeft], colour,
                static_cast<std::size_t>(xRight - xLeft + 1));
}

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
    for (int y = y0; y <= y1; ++y) fillRun(left, right, y, colour);
}

void fillRectExact(int x0, int y0, int x1, int y1, uint8_t colour) {
    if (y0 < 0) y0 = 0;
    if (y1 > SCREEN_HEIGHT - 1) y1 = SCREEN_HEIGHT - 1;
    for (int y = y0; y <= y1; ++y) fillRun(x0, x1, y, colour);
}

void fillSpan(int xLeft, int xRight, int y, uint8_t colour) {
    if (y < clipYMin || y > clipYMax || xLeft > clipXMax || xRight < clipXMin) return;
    if (xLeft < clipXMin) xLeft = clipXMin;
    if (xRight > clipXMax) xRight = clipXMax;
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

void fillCircle(int cx, int cy, int radius, uint8_t colour) {
    // Midpoint circle, filled one span per row pair; rows may be filled
    // twice, which changes nothing.
    int x = 0;
    int y = radius;
    int d = 3 - 2 * radius;
    fillSpan(cx - radius, cx + radius, cy, colour);
    while (x < y) {
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            fillSpan(cx - x, cx + x, cy - y, colour);
            fillSpan(cx - x, cx + x, cy + y, colour);
            d += 4 * (x - y) + 10;
            --y;
        }
        ++x;
        fillSpan(cx - y, cx + y, cy - x, colour);
        fillSpan(cx - y, cx + y, cy + x, colour);
    }
}

}  // namespace starwake
