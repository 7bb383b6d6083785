// SPDX-License-Identifier: GPL-2.0-or-later
// The text screen: console text kept in 80 x 25 cells, drawn in the font.
#include "video/text_screen.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "video/video.h"

namespace starwake {

namespace {

// The glyph a character the font lacks shows as: the solid block.
constexpr uint8_t MISSING_GLYPH = 127;
constexpr int TAB_WIDTH = 8;
// The font's "$" and "&" are blank (the game prints neither); the console
// prints them, so the text screen has glyphs of its own for them, rows 0..5
// as in the font.
constexpr uint8_t DOLLAR_GLYPH[8] = {0x6, 0x1, 0x2, 0x4, 0x3, 0x2, 0, 0};
constexpr uint8_t AMPERSAND_GLYPH[8] = {0x2, 0x5, 0x2, 0x5, 0x6, 0, 0, 0};

const uint8_t* glyphOf(uint8_t code) {
    if (code == '$') return DOLLAR_GLYPH;
    if (code == '&') return AMPERSAND_GLYPH;
    return fontGlyphs[code < 160 ? code : MISSING_GLYPH];
}

void scrollUp(textscreen* s) {
    std::memmove(&s->cells[0][0], &s->cells[1][0], sizeof s->cells - sizeof s->cells[0]);
    std::memset(&s->cells[TEXT_ROWS - 1][0], 0, sizeof s->cells[0]);
}

void newLine(textscreen* s) {
    s->cursorColumn = 0;
    if (s->cursorRow == TEXT_ROWS - 1) {
        scrollUp(s);
    } else {
        ++s->cursorRow;
    }
}

// One glyph at the cursor; past the last column the line wraps, as the
// PC's text screen wrapped it.
void putGlyph(textscreen* s, uint8_t glyph) {
    if (s->cursorColumn >= TEXT_COLUMNS) newLine(s);
    s->cells[s->cursorRow][s->cursorColumn] = glyph;
    ++s->cursorColumn;
}

void putEscaped(textscreen* s, uint8_t byte) {
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02X", byte);
    for (const char* c = text; *c != '\0'; ++c) putGlyph(s, static_cast<uint8_t>(*c));
}

// The length of the UTF-8 character a lead byte starts, 0 for a byte that
// starts none.
int sequenceLength(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Whether the complete sequence is a printable character: nothing
// overlong, no surrogate, nothing past U+10FFFF, no C1 control.
bool printableSequence(const uint8_t* bytes, int length) {
    uint32_t code = bytes[0] & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
    for (int i = 1; i < length; ++i) code = code << 6 | (bytes[i] & 0x3Fu);
    const uint32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF) return false;
    if (code >= 0xD800 && code <= 0xDFFF) return false;
    return code > 0x9F;
}

// The pending bytes turned out to be no character: each shows escaped.
void flushPending(textscreen* s) {
    for (int i = 0; i < s->pendingCount; ++i) putEscaped(s, s->pending[i]);
    s->pendingCount = 0;
}

void putControl(textscreen* s, uint8_t byte) {
    switch (byte) {
        case '\n': newLine(s); break;
        case '\r': s->cursorColumn = 0; break;
        case '\t':
            if (s->cursorColumn >= TEXT_COLUMNS) newLine(s);
            s->cursorColumn = (s->cursorColumn / TAB_WIDTH + 1) * TAB_WIDTH;
            break;
        case '\b':
            if (s->cursorColumn > 0) --s->cursorColumn;
            break;
        case '\a': break;
        default: putEscaped(s, byte); break;
    }
}

void putByte(textscreen* s, uint8_t byte) {
    if (s->pendingCount > 0) {
        if ((byte & 0xC0u) == 0x80u) {
            s->pending[s->pendingCount++] = byte;
            const int length = sequenceLength(s->pending[0]);
            if (s->pendingCount < length) return;
            if (printableSequence(s->pending, length)) {
                s->pendingCount = 0;
                putGlyph(s, MISSING_GLYPH);
            } else {
                flushPending(s);
            }
            return;
        }
        flushPending(s);
    }
    if (byte >= 0x20 && byte < 0x7F) {
        putGlyph(s, byte);
    } else if (byte < 0x20 || byte == 0x7F) {
        putControl(s, byte);
    } else if (sequenceLength(byte) > 0) {
        s->pending[0] = byte;
        s->pendingCount = 1;
    } else {
        putEscaped(s, byte);
    }
}

// The sixteen colours of the PC's text mode, as its palette gave them (six
// bits a channel).
constexpr uint8_t PC_TEXT_COLOURS[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

constexpr std::array<uint8_t, 768> makePalette() {
    std::array<uint8_t, 768> palette{};
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 3; ++c) palette[3 * i + c] = widenPaletteChannel(PC_TEXT_COLOURS[i][c]);
    }
    return palette;
}

constexpr std::array<uint8_t, 768> TEXT_PALETTE = makePalette();

}  // namespace

void clearTextScreen(textscreen* screen) {
    const uint32_t changes = screen->changes;
    *screen = textscreen{};
    screen->changes = changes + 1;
}

void writeTextScreen(textscreen* screen, const char* bytes, std::size_t count) {
    if (screen->pendingCount < 0 || screen->pendingCount > 3) screen->pendingCount = 0;
    for (std::size_t i = 0; i < count; ++i) putByte(screen, static_cast<uint8_t>(bytes[i]));
    ++screen->changes;
}

void eraseTextScreenCharacter(textscreen* screen) {
    if (screen->cursorColumn > 0) {
        --screen->cursorColumn;
    } else if (screen->cursorRow > 0) {
        --screen->cursorRow;
        screen->cursorColumn = TEXT_COLUMNS - 1;
    } else {
        return;
    }
    screen->cells[screen->cursorRow][screen->cursorColumn] = 0;
    ++screen->changes;
}

void drawTextScreen(const textscreen& screen, bool cursor, uint8_t* pixels) {
    std::memset(pixels, TEXT_PAPER, static_cast<std::size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
    for (int row = 0; row < TEXT_ROWS; ++row) {
        const int top = TEXT_TOP + row * TEXT_ROW_HEIGHT;
        for (int column = 0; column < TEXT_COLUMNS; ++column) {
            const uint8_t code = screen.cells[row][column];
            if (code <= ' ') continue;  // blank
            const uint8_t* glyph = glyphOf(code);
            for (int y = 0; y < 6; ++y) {
                uint8_t* line = pixels + (top + y) * SCREEN_WIDTH + column * 4;
                for (int x = 0; x < 4; ++x) {
                    if ((glyph[y] & (1u << x)) != 0) line[x] = TEXT_INK;
                }
            }
        }
    }
    if (cursor) {
        // The cursor: a line under the cell where the next character goes,
        // on the next line when the last column is full.
        int row = screen.cursorRow;
        int column = screen.cursorColumn;
        if (column >= TEXT_COLUMNS) {
            column = 0;
            if (row < TEXT_ROWS - 1) ++row;
        }
        uint8_t* line = pixels + (TEXT_TOP + row * TEXT_ROW_HEIGHT + 7) * SCREEN_WIDTH + column * 4;
        for (int x = 0; x < 3; ++x) line[x] = TEXT_INK;
    }
}

const uint8_t* textScreenPalette() { return TEXT_PALETTE.data(); }

}  // namespace starwake
