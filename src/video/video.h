// SPDX-License-Identifier: GPL-2.0-or-later
// The drawing primitives over two 320 x 240 pages of 8-bit colour indices,
// page flipping, the palette and the built-in 4 x 6 font.
#pragma once
#include <cstdint>

#include "video/display.h"  // SCREEN_WIDTH, SCREEN_HEIGHT

namespace starwake {

// Video memory: two pages of 240 rows of 320 colour indices.
extern uint8_t videoPages[2][SCREEN_HEIGHT][SCREEN_WIDTH];
// The palette as the display sees it: 256 x (red, green, blue), 0..63 each.
extern uint8_t displayPalette[768];
// The palette the display was last handed with the shown page: displayPalette
// widened to eight bits a channel when the game opened game mode or flipped.
extern uint8_t screenPalette[768];
// The page on screen and the page being drawn (0 or 1): the primitives
// draw into drawPage, and the frame loop reads it to know which page's
// records to erase. flipPage shows the page just drawn and turns drawPage
// to the other one; nothing else changes it.
extern int shownPage;
extern int16_t drawPage;

// What the fills (spans, rectangles, lines across) have written since the
// counters were last cleared; the benchmarks print these beside the time.
struct fillcounters {
    uint64_t spans;
    uint64_t pixels;
};
// Counted only while fillCounting is set (the benchmarks set it): the game
// itself does not pay for the count.
extern fillcounters fillCounters;
extern bool fillCounting;

// The font: 160 glyphs of 8 rows; bit i of a row is the pixel in column i.
extern const uint8_t fontGlyphs[160][8];

void setGameMode(int showSecond);
void setTextMode();
void flipPage();
void setClipRect(int xmin, int ymin, int xmax, int ymax);
void putPixel(int x, int y, uint8_t colour);
uint8_t exchangePixel(int x, int y, uint8_t colour);
void verticalLine(int x, int yTop, int yBottom, uint8_t colour);
void horizontalLine(int xLeft, int xRight, int y, uint8_t colour);
void fillRect(int x0, int y0, int x1, int y1, uint8_t colour);
// A union of fillRect rectangles filled in one colour: the same pixels as
// fillRect on each rectangle in turn, but every pixel written once. Begin,
// add the rectangles, then fill.
void beginRectUnion();
void addToRectUnion(int x0, int y0, int x1, int y1);
void fillRectUnion(uint8_t colour);
void fillRectExact(int x0, int y0, int x1, int y1, uint8_t colour);
void fillSpan(int xLeft, int xRight, int y, uint8_t colour);
// fillSpan for a span its caller has already cut to the clip rectangle
// (off the screen it still writes nothing).
void fillClippedSpan(int xLeft, int xRight, int y, uint8_t colour);
void drawLine(int x0, int y0, int x1, int y1, uint8_t colour);
void fillCircle(int cx, int cy, int radius, uint8_t colour);
// What fillCircle draws, row by row: for each row offset k = 0..radius above
// or below the centre, the disc covers columns centre - halfWidth[k] ..
// centre + halfWidth[k] (clipping aside). halfWidth must hold radius + 1
// entries; a negative radius draws nothing and writes nothing.
void circleHalfWidths(int radius, int16_t* halfWidth);
// circleHalfWidths of any radius. Below CACHED_CIRCLE_RADII they are worked
// out the first time they are asked for and kept (the same discs are drawn
// frame after frame); a larger disc's are worked out into `room`, which
// must then hold radius + 1 entries (none for a negative radius).
constexpr int CACHED_CIRCLE_RADII = 256;
const int16_t* discHalfWidths(int radius, int16_t* room);

// The clip rectangle of fillSpan, inclusive.
struct cliprect {
    int xmin, ymin, xmax, ymax;
};
cliprect clipRect();
void drawText(int column, int y, const char* text, uint8_t colour);
void drawTextRows(int column, int y, int firstRow, int lastRow, const char* text, uint8_t colour);
void setPaletteEntry(int index, uint8_t red, uint8_t green, uint8_t blue);
void loadPalette(const uint8_t* table);

}  // namespace starwake
