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
// The page on screen and the page being drawn (0 or 1): the primitives
// draw into drawPage, and the frame loop reads it to know which page's
// records to erase. flipPage shows the page just drawn and turns drawPage
// to the other one; nothing else changes it.
extern int shownPage;
extern int16_t drawPage;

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
void fillRectExact(int x0, int y0, int x1, int y1, uint8_t colour);
void fillSpan(int xLeft, int xRight, int y, uint8_t colour);
void drawLine(int x0, int y0, int x1, int y1, uint8_t colour);
void fillCircle(int cx, int cy, int radius, uint8_t colour);
void drawText(int column, int y, const char* text, uint8_t colour);
void drawTextRows(int column, int y, int firstRow, int lastRow, const char* text, uint8_t colour);
void setPaletteEntry(int index, uint8_t red, uint8_t green, uint8_t blue);
void loadPalette(const uint8_t* table);

}  // namespace starwake
