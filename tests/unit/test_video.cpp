// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "support/fresh_game.h"
#include "video/display.h"
#include "video/video.h"

namespace starwake {
namespace {

using Pixel = std::pair<int, int>;  // (x, y)
using Pixels = std::set<Pixel>;

// Colour 0 counts as blank, so each test draws in a nonzero colour. A set drops order and repeats:
// a pixel drawn twice looks the same as one drawn once.
Pixels inked(int page) {
    Pixels out;
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            if (videoPages[page][y][x] != 0) out.insert({x, y});
    return out;
}

// Both ends are included, so row(9, 6, 6) is one pixel; xFrom beyond xTo gives the empty set.
Pixels row(int y, int xFrom, int xTo) {
    Pixels out;
    for (int x = xFrom; x <= xTo; ++x) out.insert({x, y});
    return out;
}

Pixels rect(int x0, int y0, int x1, int y1) {
    Pixels out;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) out.insert({x, y});
    return out;
}

// At namespace scope so that the hooks' lambdas can reach them without a capture; SetUp zeroes
// them.
int opened, closed, presented;
// The page the display was handed last, with a copy of its palette.
shownpage handed{};
std::vector<uint8_t> handedPalette;

// The palette is 256 entries of three bytes. Its bytes are copied, so later palette changes leave
// the record alone, while handed.pixels is compared by address and read through to the live page.
void take(const shownpage& page) {
    handed = page;
    handedPalette.assign(page.palette, page.palette + 768);
}

class Video : public testing::FreshGame {
protected:
    // Tests with several cases call this again before each one, with no TearDown between, so it
    // must bear repeating. They count on it to leave both pages blank and page 0 the drawing page.
    void SetUp() override {
        FreshGame::SetUp();
        opened = closed = presented = 0;
        handed = shownpage{};
        handedPalette.clear();
        // The whole set of hooks is assigned first; after the three recording hooks it would
        // overwrite them.
        displayHooks = headlessDisplay();
        displayHooks.open = [](const shownpage& page) {
            ++opened;
            take(page);
        };
        displayHooks.close = [] { ++closed; };
        displayHooks.present = [](const shownpage& page) {
            ++presented;
            take(page);
        };
    }
    // The recording hooks must not outlive the test that counts with them.
    void TearDown() override { displayHooks = headlessDisplay(); }
};

// fillRect widens its columns to groups of four: 5..8 becomes 4..11 and 317..318 becomes 316..319,
// while the rows stay as given. The view's 4..315 already begins and ends on group edges, so it
// comes out exact.
TEST_F(Video, RectanglesAndLinesSetExactlyTheirPixels) {
    struct Case {
        const char* what;
        void (*draw)();
        Pixels expected;
    };
    const Case cases[] = {
        {"fillRect takes whole groups", [] { fillRect(5, 0, 8, 0, 7); }, row(0, 4, 11)},
        {"fillRectExact takes the columns", [] { fillRectExact(5, 0, 8, 0, 7); }, row(0, 5, 8)},
        {"fillRect of the view is exact", [] { fillRect(4, 4, 315, 159, 7); },
         rect(4, 4, 315, 159)},
        {"fillRect in one group", [] { fillRect(317, 2, 318, 3, 7); }, rect(316, 2, 319, 3)},
        {"fillRectExact across groups", [] { fillRectExact(3, 1, 12, 2, 7); }, rect(3, 1, 12, 2)},
        {"horizontalLine of one pixel", [] { horizontalLine(6, 6, 9, 7); }, row(9, 6, 6)},
        {"horizontalLine across a group edge", [] { horizontalLine(3, 4, 9, 7); }, row(9, 3, 4)},
        {"horizontalLine of the whole row", [] { horizontalLine(0, 319, 239, 7); },
         row(239, 0, 319)},
        {"verticalLine", [] { verticalLine(6, 10, 12, 7); }, rect(6, 10, 6, 12)},
        {"upside-down verticalLine sets its top", [] { verticalLine(6, 12, 10, 7); }, {{6, 12}}},
        {"putPixel", [] { putPixel(319, 239, 7); }, {{319, 239}}},
    };
    for (const Case& c : cases) {
        SetUp();
        c.draw();
        EXPECT_EQ(inked(0), c.expected) << c.what;
        // Drawing must touch the drawing page alone.
        EXPECT_TRUE(inked(1).empty()) << c.what;
    }
}

// Each slope is drawn from both ends and must give the same pixels. The shallow line shows which
// end leads: from the left its runs are 2, 3, 4 and 2 pixels long, and a walk from the right would
// give 2, 4, 3, 2.
TEST_F(Video, LinesStartAtTheirLeftEnd) {
    const Pixels shallow = {{0, 3}, {1, 3}, {2, 2}, {3, 2}, {4, 2}, {5, 1},
                            {6, 1}, {7, 1}, {8, 1}, {9, 0}, {10, 0}};
    const Pixels steepDown = {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}};
    const Pixels steepUp = {{0, 5}, {0, 4}, {1, 3}, {1, 2}, {2, 1}, {2, 0}};
    struct Case {
        int x0, y0, x1, y1;
        Pixels expected;
    };
    const Case cases[] = {
        {10, 0, 0, 3, shallow},         {0, 3, 10, 0, shallow},         {0, 0, 2, 5, steepDown},
        {2, 5, 0, 0, steepDown},        {0, 5, 2, 0, steepUp},          {2, 0, 0, 5, steepUp},
        {5, 0, 5, 3, rect(5, 0, 5, 3)}, {5, 3, 5, 0, rect(5, 0, 5, 3)}, {0, 7, 9, 7, row(7, 0, 9)},
        {40, 50, 40, 50, {{40, 50}}},
    };
    for (const Case& c : cases) {
        SetUp();
        drawLine(c.x0, c.y0, c.x1, c.y1, 9);
        EXPECT_EQ(inked(0), c.expected)
            << "drawLine " << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
    }
}

TEST_F(Video, SpansClipToTheClipRectangle) {
    struct Case {
        int xLeft, xRight, y;
        Pixels expected;
    };
    // The clip edges 4, 315 and 159 belong to the view. So 3..4 keeps one pixel, a span that
    // starts at 316 or ends at 3 keeps none, row 159 is drawn, and rows 3 and 160 are not.
    const Case cases[] = {
        {0, 319, 10, row(10, 4, 315)}, {316, 400, 10, {}},      {-50, 3, 10, {}},
        {3, 4, 10, {{4, 10}}},         {0, 319, 3, {}},         {0, 319, 160, {}},
        {100, 100, 159, {{100, 159}}}, {7, 9, 4, row(4, 7, 9)},
    };
    for (const Case& c : cases) {
        SetUp();
        setClipRect(4, 4, 315, 159);
        fillSpan(c.xLeft, c.xRight, c.y, 5);
        EXPECT_EQ(inked(0), c.expected)
            << "fillSpan " << c.xLeft << ".." << c.xRight << " row " << c.y;
    }
}

TEST_F(Video, CirclesAreFilledBySpans) {
    fillCircle(100, 100, 0, 3);
    EXPECT_EQ(inked(0), (Pixels{{100, 100}}));

    SetUp();
    fillCircle(100, 100, 1, 3);
    EXPECT_EQ(inked(0), (Pixels{{100, 99}, {99, 100}, {100, 100}, {101, 100}, {100, 101}}));

    // Radius 2: rows of 3, 5, 5, 5, 3 pixels.
    SetUp();
    fillCircle(100, 100, 2, 3);
    // The three middle rows are five wide; the top and bottom rows, three wide, are merged in.
    Pixels two = rect(98, 99, 102, 101);
    two.merge(row(98, 99, 101));
    two.merge(row(102, 99, 101));
    EXPECT_EQ(inked(0), two);

    // A big disc is symmetric about its centre lines and spans its diameter.
    SetUp();
    fillCircle(160, 120, 37, 3);
    const Pixels disc = inked(0);
    // With the centre at (160, 120), the first two checks mirror left to right and top to bottom.
    // The third swaps the offsets from the centre, so (197, 120) asks for (160, 157).
    for (const auto& [x, y] : disc) {
        EXPECT_TRUE(disc.count({320 - x, y}) && disc.count({x, 240 - y}) &&
                    disc.count({y + 40, x - 40}))
            << x << "," << y;
    }
    // Walks outwards from the centre column to the first gap on each side, then counts the whole
    // row. A hole or a stray pixel makes the count differ from the width of the walk.
    for (int y = 83; y <= 157; ++y) {
        int left = 160, right = 160, inRow = 0;
        while (disc.count({left - 1, y})) --left;
        while (disc.count({right + 1, y})) ++right;
        for (int x = 0; x < SCREEN_WIDTH; ++x) inRow += static_cast<int>(disc.count({x, y}));
        EXPECT_EQ(inRow, right - left + 1) << "row " << y << " is one unbroken span";
    }
    EXPECT_TRUE(disc.count({160, 83}) && disc.count({160, 157}) && !disc.count({160, 82}));
    EXPECT_TRUE(disc.count({123, 120}) && disc.count({197, 120}) && !disc.count({122, 120}));

    // Clipped: only the quarter inside the view, and nothing for a centre
    // outside it with radius 0.
    SetUp();
    setClipRect(4, 4, 315, 159);
    fillCircle(4, 4, 1, 3);
    // Of the five pixels of radius 1, (4, 3) and (3, 4) fall outside the clip rectangle.
    EXPECT_EQ(inked(0), (Pixels{{4, 4}, {5, 4}, {4, 5}}));
    SetUp();
    setClipRect(4, 4, 315, 159);
    fillCircle(2, 100, 0, 3);
    EXPECT_TRUE(inked(0).empty());
}

TEST_F(Video, ExchangePixelReturnsWhatLayUnder) {
    putPixel(17, 18, 44);
    EXPECT_EQ(exchangePixel(17, 18, 200), 44);
    // Putting back the returned colour restores the page, the way to draw something and take it
    // off again.
    EXPECT_EQ(exchangePixel(17, 18, 44), 200);
    EXPECT_EQ(videoPages[0][18][17], 44);
}

TEST_F(Video, GameModeClearsBothPagesAndFlipsShowTheDrawnPage) {
    // Dirties both pages first, so that blank pages afterwards prove the clearing.
    std::memset(videoPages, 9, sizeof videoPages);
    setGameMode(1);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(inked(0).empty());
    EXPECT_TRUE(inked(1).empty());
    EXPECT_EQ(shownPage, 1);
    EXPECT_EQ(drawPage, 0);

    // The flip shows the page just drawn and turns drawing to the other one. It clears neither:
    // the pixel at (1, 1) is still on page 0 afterwards.
    putPixel(1, 1, 5);  // page 0
    flipPage();
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(shownPage, 0);
    EXPECT_EQ(drawPage, 1);
    putPixel(2, 2, 6);  // page 1
    EXPECT_EQ(inked(0), (Pixels{{1, 1}}));
    EXPECT_EQ(inked(1), (Pixels{{2, 2}}));

    flipPage();
    EXPECT_EQ(presented, 2);
    EXPECT_EQ(shownPage, 1);
    EXPECT_EQ(drawPage, 0);

    setGameMode(0);
    EXPECT_EQ(shownPage, 0);
    setTextMode();
    EXPECT_EQ(closed, 1);
}

TEST_F(Video, PaletteWritesTheDisplayPalette) {
    // Entry n starts at byte 3n, in the order of the arguments: entry 255 fills bytes 765 to 767,
    // the last three.
    setPaletteEntry(255, 63, 32, 1);
    setPaletteEntry(1, 10, 20, 30);
    EXPECT_EQ(displayPalette[765], 63);
    EXPECT_EQ(displayPalette[766], 32);
    EXPECT_EQ(displayPalette[767], 1);
    EXPECT_EQ(displayPalette[3], 10);
    EXPECT_EQ(displayPalette[5], 30);

    uint8_t table[768];
    for (int i = 0; i < 768; ++i) table[i] = static_cast<uint8_t>(i % 64);
    loadPalette(table);
    EXPECT_EQ(0, std::memcmp(displayPalette, table, sizeof table));
}

TEST_F(Video, TheDisplayIsHandedTheShownPageAndItsPaletteWidened) {
    // Set before the mode, so the palette handed over on opening must already hold it, at bytes 21
    // to 23.
    setPaletteEntry(7, 63, 32, 0);
    setGameMode(1);
    ASSERT_EQ(opened, 1);
    EXPECT_EQ(handed.pixels, &videoPages[1][0][0]);
    EXPECT_EQ(handed.width, 320);
    EXPECT_EQ(handed.height, 240);
    // Stops the test here if no palette came, before the lines below index into it.
    ASSERT_EQ(handedPalette.size(), 768u);
    EXPECT_EQ(handedPalette[21], 255);  // 63
    EXPECT_EQ(handedPalette[22], 130);  // 32
    EXPECT_EQ(handedPalette[23], 0);

    putPixel(1, 1, 7);  // page 0
    flipPage();
    ASSERT_EQ(presented, 1);
    EXPECT_EQ(handed.pixels, &videoPages[0][0][0]);
    EXPECT_EQ(handed.pixels[SCREEN_WIDTH + 1], 7);

    // Each channel widened from the DAC's six bits to the screen's eight,
    // the top bits repeated below.
    const struct {
        uint8_t dac, screen;
    } levels[] = {{0, 0}, {1, 4}, {5, 20}, {10, 40}, {16, 65}, {32, 130}, {42, 170}, {63, 255}};
    for (const auto& level : levels) {
        SCOPED_TRACE(static_cast<int>(level.dac));
        // The middle channel stays 0, so a channel written to the wrong place shows. The flip is
        // needed because the palette is recorded only when a page is handed over.
        setPaletteEntry(2, level.dac, 0, level.dac);
        flipPage();
        EXPECT_EQ(handedPalette[6], level.screen);
        EXPECT_EQ(handedPalette[7], 0);
        EXPECT_EQ(handedPalette[8], level.screen);
    }
    // Narrowed again, every level is the DAC's own value.
    for (int v = 0; v < 64; ++v) {
        // For 42, 42 << 2 is 168 and 42 >> 4 is 2, together 170; 63 reaches the full 255.
        EXPECT_EQ(widenPaletteChannel(static_cast<uint8_t>(v)), (v << 2) | (v >> 4));
        EXPECT_EQ(widenPaletteChannel(static_cast<uint8_t>(v)) >> 2, v);
    }
}

TEST_F(Video, OffScreenCoordinatesNeverWriteOutsideThePages) {
    // Only the on-screen pixels of each call appear, on the drawing page.
    struct Case {
        const char* what;
        void (*draw)();
        Pixels expected;
    };
    // Unchecked, x = 320 on row 0 would land on the start of row 1, and x = -1 on row 1 at the end
    // of row 0. In the corner case fillRect still widens to its group, so the right edge 1 becomes
    // 3.
    const Case cases[] = {
        {"putPixel right of the row", [] { putPixel(320, 0, 1); }, {}},
        {"putPixel left of the row", [] { putPixel(-1, 1, 1); }, {}},
        {"putPixel below the page", [] { putPixel(0, 240, 1); }, {}},
        {"verticalLine through the bottom", [] { verticalLine(3, 238, 300, 1); },
         rect(3, 238, 3, 239)},
        {"verticalLine off the side", [] { verticalLine(-4, 0, 10, 1); }, {}},
        {"fillRect over the corner", [] { fillRect(-8, -8, 1, 1, 1); }, rect(0, 0, 3, 1)},
        {"fillRectExact past the edge", [] { fillRectExact(318, 238, 400, 400, 1); },
         rect(318, 238, 319, 239)},
        {"horizontalLine above the page", [] { horizontalLine(0, 319, -1, 1); }, {}},
        {"drawLine through the corner", [] { drawLine(-2, -2, 1, 1, 1); }, {{0, 0}, {1, 1}}},
        {"exchangePixel off the page", [] { exchangePixel(500, 500, 1); }, {}},
    };
    for (const Case& c : cases) {
        SetUp();
        // Page 0 lies just before page 1 in memory, so a write above the top of page 1 would show
        // up as ink on page 0.
        drawPage = 1;
        c.draw();
        EXPECT_TRUE(inked(0).empty()) << c.what;
        EXPECT_EQ(inked(1), c.expected) << c.what;
    }

    // A clip rectangle larger than the screen still stops at its edges.
    SetUp();
    drawPage = 1;
    setClipRect(-100, -100, 1000, 1000);
    fillCircle(0, 0, 2, 1);
    EXPECT_TRUE(inked(0).empty());
    // The lower right quarter of the radius 2 disc: rows 0 and 1 reach x = 2, row 2 only x = 1.
    Pixels corner = rect(0, 0, 2, 1);
    corner.merge(row(2, 0, 1));
    EXPECT_EQ(inked(1), corner);
}

}  // namespace
}  // namespace starwake
