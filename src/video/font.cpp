// SPDX-License-Identifier: GPL-2.0-or-later
// The built-in 4 x 6 font, the title logo, and text printing.
//
// A glyph is 8 row bytes; bit i of a row is the pixel in column i of the
// 4-pixel cell, so a row byte is also the plane mask of one 4-pixel group.
// Text is printed ink only (transparent background) on 4-pixel columns.
#include "video/video.h"

namespace starwake {

namespace {

// The title logo, 64 x 11 pixels, as it appears on screen. Codes 128..143
// are its rows 0..7 cut into 4-pixel columns, left to right; codes 144..159
// are its rows 8..10, printed 8 rows lower.
constexpr const char* LOGO_ART[11] = {
    "..#####.######...###...######..##.....##...###...##...##.######.",
    ".######.######..#####..#######.##.....##..#####..##...##.######.",
    ".##.......##...##...##.##...##.##.....##.##...##.##..##..##.....",
    ".##.......##...##...##.##...##.##.....##.##...##.##.##...##.....",
    ".#####....##...##...##.##...##.##.....##.##...##.####....#####..",
    "..#####...##...#######.#######.##..#..##.#######.###.....#####..",
    ".....##...##...#######.######..##.###.##.#######.####....##.....",
    ".....##...##...##...##.##..##..#########.##...##.##.##...##.....",
    ".....##...##...##...##.##...##.####.####.##...##.##..##..##.....",
    ".######...##...##...##.##...##.###...###.##...##.##...##.######.",
    ".#####....##...##...##.##...##.##.....##.##...##.##...##.######.",
};

// Row byte of logo piece `piece` (0..31, code 128 + piece).
constexpr uint8_t logoRow(int piece, int row) {
    const int artRow = piece < 16 ? row : 8 + row;
    if (artRow > 10) return 0;
    const int x = 4 * (piece % 16);
    uint8_t bits = 0;
    for (int i = 0; i < 4; ++i)
        if (LOGO_ART[artRow][x + i] == '#') bits |= static_cast<uint8_t>(1u << i);
    return bits;
}

}  // namespace

// G: a glyph of the font table written as six hex digits, the rows 0..5 from
// the left; rows 6 and 7 are blank.
// clang-format off
#define G(rows)                                                                    \
    {                                                                              \
        ((rows) >> 20) & 15, ((rows) >> 16) & 15, ((rows) >> 12) & 15,             \
            ((rows) >> 8) & 15, ((rows) >> 4) & 15, (rows) & 15, 0, 0              \
    }
// L: logo piece n (code 128 + n), cut from the art above.
#define L(n)                                                                       \
    {                                                                              \
        logoRow(n, 0), logoRow(n, 1), logoRow(n, 2), logoRow(n, 3), logoRow(n, 4), \
            logoRow(n, 5), logoRow(n, 6), logoRow(n, 7)                            \
    }

constexpr uint8_t fontGlyphs[160][8] = {
    // Small hexadecimal digits 0..9, A..F.
    /*   0 */ G(0x755570), G(0x232270), G(0x254270), G(0x342430), G(0x457440), G(0x713430), G(0x613520), G(0x742220),
    /*   8 */ G(0x252520), G(0x256440), G(0x257550), G(0x353530), G(0x251520), G(0x355530), G(0x713170), G(0x713110),
    // Blank.
    /*  16 */ G(0x000000), G(0x000000), G(0x000000), G(0x000000), G(0x000000), G(0x000000), G(0x000000), G(0x000000),
    /*  24 */ G(0x000000), G(0x000000), G(0x000000), G(0x000000), G(0x000000), G(0x000000), G(0x000000), G(0x000000),
    // Printable ASCII; space, '$' and '&' are blank, 127 is a solid block.
    /*  32 */ G(0x000000), G(0x222020), G(0x550000), G(0x575750), G(0x000000), G(0x542150), G(0x000000), G(0x442000),
    /*  40 */ G(0x211120), G(0x244420), G(0x077700), G(0x027200), G(0x000420), G(0x007000), G(0x000020), G(0x442110),
    /*  48 */ G(0x755570), G(0x232270), G(0x254270), G(0x342430), G(0x457440), G(0x713430), G(0x613520), G(0x742220),
    /*  56 */ G(0x252520), G(0x256440), G(0x020200), G(0x020210), G(0x421240), G(0x070700), G(0x124210), G(0x254220),
    /*  64 */ G(0x257160), G(0x257550), G(0x353530), G(0x251520), G(0x355530), G(0x713170), G(0x713110), G(0x611560),
    /*  72 */ G(0x557550), G(0x722270), G(0x444520), G(0x553550), G(0x111170), G(0x577550), G(0x577750), G(0x255520),
    /*  80 */ G(0x353110), G(0x255760), G(0x353550), G(0x612430), G(0x722220), G(0x555570), G(0x555520), G(0x555750),
    /*  88 */ G(0x552550), G(0x552220), G(0x742170), G(0x711170), G(0x112440), G(0x744470), G(0x025000), G(0x000070),
    /*  96 */ G(0x120000), G(0x006560), G(0x113530), G(0x006160), G(0x446560), G(0x006360), G(0x427220), G(0x006563),
    /* 104 */ G(0x113550), G(0x020220), G(0x020221), G(0x115350), G(0x222220), G(0x007750), G(0x003550), G(0x002520),
    /* 112 */ G(0x003531), G(0x006564), G(0x003110), G(0x006230), G(0x272240), G(0x005560), G(0x005520), G(0x005770),
    /* 120 */ G(0x005250), G(0x005647), G(0x003260), G(0x621260), G(0x222220), G(0x324230), G(0x003600), G(0x777777),
    // The title logo: upper part, then lower part.
    /* 128 */ L(0),  L(1),  L(2),  L(3),  L(4),  L(5),  L(6),  L(7),
    /* 136 */ L(8),  L(9),  L(10), L(11), L(12), L(13), L(14), L(15),
    /* 144 */ L(16), L(17), L(18), L(19), L(20), L(21), L(22), L(23),
    /* 152 */ L(24), L(25), L(26), L(27), L(28), L(29), L(30), L(31),
};
// clang-format on

#undef G
#undef L

// "A" is 257550: ink in column 1, then columns 0 and 2, then the bar.
static_assert(fontGlyphs[int{'A'}][0] == 0x2 && fontGlyphs[int{'A'}][1] == 0x5 &&
              fontGlyphs[int{'A'}][2] == 0x7);
static_assert(fontGlyphs[int{'g'}][5] == 0x3 && fontGlyphs[127][5] == 0x7 &&
              fontGlyphs[127][6] == 0);

namespace {

// Glyph rows firstRow..lastRow of each character, at screen rows y + row.
// Rows outside the 8 of a glyph hold no ink; codes above the font's 160 are
// blank. Pixels off the screen are dropped.
void printRows(int column, int y, int firstRow, int lastRow, const char* text, uint8_t colour) {
    if (firstRow < 0) firstRow = 0;
    if (lastRow > 7) lastRow = 7;
    for (; *text != '\0'; ++text, ++column) {
        const unsigned code = static_cast<unsigned char>(*text);
        if (code >= 160) continue;
        const int x = 4 * column;
        for (int row = firstRow; row <= lastRow; ++row) {
            const int sy = y + row;
            if (sy < 0 || sy >= SCREEN_HEIGHT) continue;
            const uint8_t mask = fontGlyphs[code][row];
            for (int i = 0; i < 4; ++i) {
                const int sx = x + i;
                if ((mask & (1u << i)) != 0 && sx >= 0 && sx < SCREEN_WIDTH)
                    videoPages[drawPage][sy][sx] = colour;
            }
        }
    }
}

}  // namespace

void drawText(int column, int y, const char* text, uint8_t colour) {
    printRows(column, y, 0, 5, text, colour);
}

void drawTextRows(int column, int y, int firstRow, int lastRow, const char* text, uint8_t colour) {
    printRows(column, y, firstRow, lastRow, text, colour);
}

}  // namespace starwake
