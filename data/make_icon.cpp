// Draws the program's icon from the game's own title logo: the logo's
// glyphs are printed with the game's font routine into a video page in the
// game's palette, and its two words are scaled up, "STAR" above "WAKE",
// into a square paletted PNG.
//   make_icon FILE
#include <cstdio>
#include <string>
#include <vector>

#include "host/screenshot.h"
#include "screens/palette.h"
#include "video/video.h"

namespace {

using namespace starwake;

constexpr int ICON_SIZE = 128;
constexpr int SCALE = 4;      // each logo pixel becomes 4 x 4
constexpr int LOGO_HEIGHT = 11;
constexpr int LINE_GAP = 12;  // icon pixels between the two lines

// The two words of the logo as columns of the 64-pixel logo: the W begins
// at column 31, so the cut does not fall on a glyph's edge.
struct Word {
    int first, last;
    uint8_t colour;
};
constexpr Word WORDS[2] = {
    {1, 30, 191},   // STAR, in the top of the cyan ramp
    {31, 62, 223},  // WAKE, in the top of the yellow ramp
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon FILE\n");
        return 2;
    }
    loadGamePalette();
    drawPage = 0;
    // The logo as the credits print it: codes 128..143 hold its rows 0..7
    // and codes 144..159 its rows 8..10, printed 8 rows lower. Once in each
    // word's colour, one above the other.
    char top[17] = {};
    char bottom[17] = {};
    for (int i = 0; i < 16; ++i) {
        top[i] = static_cast<char>(128 + i);
        bottom[i] = static_cast<char>(144 + i);
    }
    for (int w = 0; w < 2; ++w) {
        drawTextRows(0, 16 * w, 0, 7, top, WORDS[w].colour);
        drawTextRows(0, 16 * w + 8, 0, 7, bottom, WORDS[w].colour);
    }

    std::vector<uint8_t> icon(ICON_SIZE * ICON_SIZE, 0);
    const int top0 = (ICON_SIZE - (2 * LOGO_HEIGHT * SCALE + LINE_GAP)) / 2;
    for (int w = 0; w < 2; ++w) {
        const int width = (WORDS[w].last - WORDS[w].first + 1) * SCALE;
        const int left = (ICON_SIZE - width) / 2;
        const int iconY = top0 + w * (LOGO_HEIGHT * SCALE + LINE_GAP);
        for (int y = 0; y < LOGO_HEIGHT * SCALE; ++y) {
            for (int x = 0; x < width; ++x) {
                icon[static_cast<std::size_t>((iconY + y) * ICON_SIZE + left + x)] =
                    videoPages[0][16 * w + y / SCALE][WORDS[w].first + x / SCALE];
            }
        }
    }
    std::string error;
    if (!host::writePalettedPng(argv[1], icon.data(), ICON_SIZE, ICON_SIZE, displayPalette,
                                &error)) {
        std::fprintf(stderr, "make_icon: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
