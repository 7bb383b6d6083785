// SPDX-License-Identifier: GPL-2.0-or-later
// The planets of one frame: their discs, which of them nearer planets hide,
// and the pieces of rows that show of the others.
//
// Going from the nearest planet outwards, every disc in view is marked row
// by row in a coverage map of the screen. What a planet shows is what of its
// disc the map does not yet cover: everything else a nearer planet paints
// over later in the frame, whatever is drawn in between. A planet whose disc
// lies wholly inside one of the largest nearer discs is found hidden at once
// by a test on the two discs alone; of the others, rows in a band of eight
// whose tiles the map already covers wholly are passed over together.
//
// The discs are exactly fillCircle's: its row widths come from
// circleHalfWidths, which takes the same steps. A shaded planet is four
// concentric discs, each inside the one before (a smaller midpoint disc lies
// inside a larger one with the same centre, row by row, as the tests check),
// so each pixel takes the colour of the innermost disc that covers it.
#include "render/planet_discs.h"

#include <algorithm>
#include <cstring>

#include "base/fixed.h"
#include "base/state_list.h"
#include "render/renderer.h"
#include "render/view_switches.h"
#include "video/video.h"

namespace starwake {

namespace {

// How a planet in view is drawn.
enum class planetdraw : uint8_t {
    hidden,  // nothing of it shows
    pieces,  // only its pieces of rows
    whole,   // every disc in full, as fillCircle draws them
};

struct planetstate {
    planetdisc disc;
    bool shown;
    planetdraw how;
    int firstPiece;
    int pieceCount;
};

// A piece of a row that shows: columns left..right of row `row`, already
// inside the clip rectangle.
struct rowpiece {
    int16_t row, left, right;
};

planetstate planetStates[NEAR_CAPACITY];

constexpr int PIECE_CAPACITY = 8192;
rowpiece planetPieces[PIECE_CAPACITY];
int planetPieceCount = 0;

// Bit x of planetCover[y] is set once a planet nearer than the one being looked
// at covers pixel (x, y).
constexpr int COVER_WORDS = (SCREEN_WIDTH + 63) / 64;
uint64_t planetCover[SCREEN_HEIGHT][COVER_WORDS];

// Bit t of coveredTiles[j] is set while the map covers all 64 pixels of the
// tile of columns 8t..8t+7 and rows 8j..8j+7: a disc's rows in a band of
// covered tiles are passed over eight at a time.
constexpr int TILE = 8;
constexpr int BANDS = SCREEN_HEIGHT / TILE;
uint64_t coveredTiles[BANDS];

// Row widths of the discs below CACHED_CIRCLE_RADII are kept by the video
// module; a larger disc is drawn whole (only very near planets are that
// large), and its row widths for the coverage map are worked out in here.
int16_t largeDiscWidths[32768];

const int16_t* halfWidths(int rad) { return discHalfWidths(rad, largeDiscWidths); }

// The rings of a shaded planet: radius rad darkest, then 8/9, 3/4 and 3/5
// of it, each with 16-bit products and quotients.
constexpr int RINGS = 4;
int16_t ringFraction(int16_t rad, int num, int den) {
    return static_cast<int16_t>(static_cast<int16_t>(num * rad) / den);
}

void ringRadii(int rad, int16_t radii[RINGS]) {
    const auto r = static_cast<int16_t>(rad);
    radii[0] = r;
    radii[1] = ringFraction(r, 8, 9);
    radii[2] = ringFraction(r, 3, 4);
    radii[3] = ringFraction(r, 3, 5);
}

// A shade darkened by a few steps, stopping at colour 0.
uint8_t darker(uint8_t shade, int steps) {
    const int c = shade - steps;
    return static_cast<uint8_t>(c > 0 ? c : 0);
}

void ringColours(uint8_t shade, uint8_t colours[RINGS]) {
    colours[0] = darker(shade, 8);
    colours[1] = darker(shade, 4);
    colours[2] = darker(shade, 2);
    colours[3] = shade;
}

// Whether the disc `inner` lies wholly inside the disc `outer`, pixel for
// pixel as fillCircle draws them. Every pixel fillCircle sets for radius r
// at offset (x, y) from its centre has x^2 + y^2 <= r^2 + r, and it sets
// every pixel with x^2 + y^2 <= r^2 - r (the tests check both for every
// radius up to OCCLUDER_MAX_RADIUS). So with d the distance between the
// centres, inner lies inside outer when ri + 1/2 + d <= sqrt(ro^2 - ro),
// which d <= ro - ri - 2 guarantees.
constexpr int OCCLUDER_MAX_RADIUS = 2047;
bool discInside(const planetdisc& inner, const planetdisc& outer) {
    const int64_t margin = outer.rad - inner.rad - 2;
    if (inner.rad < 0 || margin < 0 || outer.rad > OCCLUDER_MAX_RADIUS) return false;
    const int64_t dx = inner.column - outer.column;
    const int64_t dy = inner.row - outer.row;
    return dx * dx + dy * dy <= margin * margin;
}

planetdisc discOf(const objecthead* rec) {
    const fixed cz = rec->relPos.z;
    planetdisc disc;
    disc.column = projectX(rec->relPos.x, cz);
    disc.row = projectY(rec->relPos.y, cz);
    // 156 * r / cz pixels; the shift keeps the quotient in range.
    disc.rad = static_cast<int16_t>(fixMul(fixDiv(fixShiftRight(rec->radius, 12), cz), 0x9C000));
    return disc;
}

uint64_t bitsFrom(int bit) { return ~uint64_t{0} << (bit & 63); }
uint64_t bitsUpTo(int bit) { return ~uint64_t{0} >> (63 - (bit & 63)); }

// Appends the pieces of columns a..b of row y that the map does not cover;
// false when the piece store is full.
// A rectangle of the screen, inclusive; empty when x0 > x1.
struct pixelbox {
    int x0, y0, x1, y1;
};
constexpr pixelbox NO_BOX = {SCREEN_WIDTH, SCREEN_HEIGHT, -1, -1};

bool boxEmpty(const pixelbox& b) { return b.x0 > b.x1 || b.y0 > b.y1; }
bool boxesMeet(const pixelbox& a, const pixelbox& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}
pixelbox boxUnion(const pixelbox& a, const pixelbox& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The square around a disc, inside the clip rectangle: every pixel the disc
// can set on the screen lies in it.
pixelbox discBox(const planetdisc& d, const cliprect& clip) {
    if (d.rad < 0) return NO_BOX;
    return {std::max(d.column - d.rad, clip.xmin), std::max(d.row - d.rad, clip.ymin),
            std::min(d.column + d.rad, clip.xmax), std::min(d.row + d.rad, clip.ymax)};
}

// The rows of the map in use.
pixelbox coverMapped = NO_BOX;

// The frame's planets and their map; the row widths are a cache that any
// reset may empty.
const statelist stateList{{STATE(planetStates), STATE(planetPieces), STATE(planetPieceCount),
                           STATE(planetCover), STATE(coveredTiles), STATE(coverMapped),
                           STATE(largeDiscWidths)}};

bool addUncovered(int y, int a, int b) {
    const uint64_t* bits = planetCover[y];
    int x = a;
    while (x <= b) {
        // The next uncovered column from x on.
        int word = x >> 6;
        uint64_t free = ~bits[word] & bitsFrom(x);
        while (free == 0 && word < (b >> 6)) free = ~bits[++word];
        if (free == 0) return true;
        const int start = (word << 6) + __builtin_ctzll(free);
        if (start > b) return true;
        // The next covered column after it.
        uint64_t taken = bits[word] & bitsFrom(start);
        while (taken == 0 && word < (b >> 6)) taken = bits[++word];
        const int stop = taken == 0 ? b + 1 : std::min((word << 6) + __builtin_ctzll(taken), b + 1);
        if (planetPieceCount == PIECE_CAPACITY) return false;
        planetPieces[planetPieceCount++] = {static_cast<int16_t>(y), static_cast<int16_t>(start),
                                            static_cast<int16_t>(stop - 1)};
        x = stop;
    }
    return true;
}

// Whether the map covers all of columns a..b of row y.
bool allCovered(int y, int a, int b) {
    const uint64_t* bits = planetCover[y];
    const int first = a >> 6;
    const int last = b >> 6;
    if (first == last) {
        const uint64_t want = bitsFrom(a) & bitsUpTo(b);
        return (bits[first] & want) == want;
    }
    if ((bits[first] | ~bitsFrom(a)) != ~uint64_t{0}) return false;
    for (int w = first + 1; w < last; ++w)
        if (bits[w] != ~uint64_t{0}) return false;
    return (bits[last] | ~bitsUpTo(b)) == ~uint64_t{0};
}

void coverColumns(int y, int a, int b) {
    uint64_t* bits = planetCover[y];
    const int first = a >> 6;
    const int last = b >> 6;
    if (first == last) {
        bits[first] |= bitsFrom(a) & bitsUpTo(b);
        return;
    }
    bits[first] |= bitsFrom(a);
    // At most three whole words: stored one by one. The compiler would make
    // the loop a call of memset, whose wide stores the read of the last word
    // right after must then wait for.
    for (int w = first + 1; w < last; ++w) {
        bits[w] = ~uint64_t{0};
        asm("" : "+r"(w));
    }
    bits[last] |= bitsUpTo(b);
}

// Whether the tiles of band j holding columns a..b are all covered.
bool tilesCovered(int j, int a, int b) {
    const int first = a / TILE;
    const int last = b / TILE;
    const uint64_t want = (~uint64_t{0} >> (63 - last)) & (~uint64_t{0} << first);
    return (coveredTiles[j] & want) == want;
}

// Works out again which tiles of band j the map covers: the tiles whose
// eight bytes are all ones in every row of the band.
void findCoveredTilesOfBand(int j) {
    uint64_t all[COVER_WORDS];
    for (int w = 0; w < COVER_WORDS; ++w) all[w] = ~uint64_t{0};
    for (int y = j * TILE; y < j * TILE + TILE; ++y)
        for (int w = 0; w < COVER_WORDS; ++w) all[w] &= planetCover[y][w];
    uint64_t tiles = 0;
    for (int w = 0; w < COVER_WORDS; ++w) {
        // Bit 0 of each byte becomes the AND of the byte's eight bits; the
        // multiplication gathers those eight bits into the top byte, tile 0
        // lowest.
        uint64_t x = all[w] & (all[w] >> 4);
        x &= x >> 2;
        x &= x >> 1;
        x &= 0x0101010101010101;
        tiles |= ((x * 0x0102040810204080) >> 56) << (w * (64 / TILE));
    }
    coveredTiles[j] = tiles;
}

// The same for every band holding rows top..bottom.
void findCoveredTiles(int top, int bottom) {
    for (int j = top / TILE; j <= bottom / TILE; ++j) findCoveredTilesOfBand(j);
}

// Marks the disc in the coverage map and, when `keep` is set, stores the
// pieces of it that were still uncovered. False when the store ran full.
bool coverDisc(const planetdisc& disc, const cliprect& clip, bool keep) {
    if (disc.rad < 0) return true;
    const int16_t* w = halfWidths(disc.rad);
    const int top = std::max(disc.row - disc.rad, clip.ymin);
    const int bottom = std::min(disc.row + disc.rad, clip.ymax);
    bool stored = true;
    bool changed = false;
    for (int y = top; y <= bottom; ++y) {
        if (y == top || y % TILE == 0) {
            // The disc's rows in this band are nested, the widest nearest
            // its centre: when that one lies on covered tiles, so do all.
            const int bandEnd = std::min(bottom, y - y % TILE + TILE - 1);
            const int k =
                disc.row < y ? y - disc.row : (disc.row > bandEnd ? disc.row - bandEnd : 0);
            const int widest = w[k];
            const int a = std::max(disc.column - widest, clip.xmin);
            const int b = std::min(disc.column + widest, clip.xmax);
            if (widest < 0 || a > b || tilesCovered(y / TILE, a, b)) {
                y = bandEnd;
                continue;
            }
        }
        const int half = w[std::abs(y - disc.row)];
        if (half < 0) continue;
        const int a = std::max(disc.column - half, clip.xmin);
        const int b = std::min(disc.column + half, clip.xmax);
        if (a > b) continue;
        if (allCovered(y, a, b)) continue;
        if (keep && stored) stored = addUncovered(y, a, b);
        coverColumns(y, a, b);
        changed = true;
    }
    if (changed) findCoveredTiles(top, bottom);
    return stored;
}

// Marks a disc whose square the map does not yet touch: every row is
// simply set.
void markFreshDisc(const planetdisc& disc, const cliprect& clip) {
    if (disc.rad < 0) return;
    const int16_t* w = halfWidths(disc.rad);
    const int top = std::max(disc.row - disc.rad, clip.ymin);
    const int bottom = std::min(disc.row + disc.rad, clip.ymax);
    bool changed = false;
    for (int y = top; y <= bottom; ++y) {
        const int half = w[std::abs(y - disc.row)];
        const int a = std::max(disc.column - half, clip.xmin);
        const int b = std::min(disc.column + half, clip.xmax);
        if (half < 0 || a > b) continue;
        coverColumns(y, a, b);
        changed = true;
    }
    if (changed) findCoveredTiles(top, bottom);
}

// The fill of one piece of a shaded planet: each column takes the colour of
// the innermost ring that covers it. The row of the disc is a run of bands,
// from the outer ring's left edge in to the innermost ring and out again;
// the piece is filled band by band from its left end to its right.
void paintRingPiece(const planetdisc& disc, const int16_t radii[RINGS],
                    const int16_t* widths[RINGS], const uint8_t colours[RINGS], const rowpiece& p) {
    const int k = std::abs(p.row - disc.row);
    int half[RINGS];
    int innermost = -1;
    for (int m = 0; m < RINGS; ++m) {
        half[m] = radii[m] >= 0 && k <= radii[m] ? widths[m][k] : -1;
        if (half[m] >= 0) innermost = m;
    }
    if (innermost < 0) return;
    const int c = disc.column;
    int x = p.left;
    const int end = p.right;
    // Fills the band up to column `right` from x on, in `colour`.
    const auto band = [&x, end, &p](int right, uint8_t colour) {
        right = std::min(right, end);
        if (x > right) return;
        fillClippedSpan(x, right, p.row, colour);
        x = right + 1;
    };
    for (int m = 0; m < innermost && x <= end; ++m) band(c - half[m + 1] - 1, colours[m]);
    if (x <= end) band(c + half[innermost], colours[innermost]);
    for (int m = innermost - 1; m >= 0 && x <= end; --m) band(c + half[m], colours[m]);
}

}  // namespace

void preparePlanets() {
    cliprect clip = clipRect();
    clip.xmin = std::max(clip.xmin, 0);
    clip.ymin = std::max(clip.ymin, 0);
    clip.xmax = std::min(clip.xmax, SCREEN_WIDTH - 1);
    clip.ymax = std::min(clip.ymax, SCREEN_HEIGHT - 1);
    // The map is cleared where the last frame marked it.
    if (!boxEmpty(coverMapped)) {
        std::memset(planetCover[coverMapped.y0], 0,
                    sizeof planetCover[0] * (coverMapped.y1 - coverMapped.y0 + 1));
        for (int j = coverMapped.y0 / TILE; j <= coverMapped.y1 / TILE; ++j) coveredTiles[j] = 0;
    }
    coverMapped = NO_BOX;
    planetPieceCount = 0;

    const bool shaded = asteroidShading != 0;
    // The largest discs met so far, largest first: few discs hide most of
    // what is hidden.
    constexpr int OCCLUDERS = 8;
    const planetdisc* occluders[OCCLUDERS];
    int occluderCount = 0;
    // Discs drawn whole that nothing farther has met yet are marked in the
    // map only when something does: planets apart from each other, as in
    // most frames, cost no map at all.
    int pending[NEAR_CAPACITY];
    int pendingCount = 0;
    pixelbox pendingBox = NO_BOX;

    for (int i = nearCount - 1; i >= 0; --i) {
        const objecthead* rec = nearList[i];
        planetstate& st = planetStates[i];
        st.shown = rec->kind == KIND_PLANET && objectInView(rec);
        if (!st.shown) continue;
        st.disc = discOf(rec);
        st.firstPiece = planetPieceCount;
        st.pieceCount = 0;
        st.how = planetdraw::whole;

        bool hidden = false;
        for (int k = 0; k < occluderCount && !hidden; ++k)
            hidden = discInside(st.disc, *occluders[k]);
        if (hidden) {
            st.how = planetdraw::hidden;
            continue;
        }
        int k = occluderCount < OCCLUDERS ? occluderCount++ : OCCLUDERS;
        for (; k > 0 && occluders[k - 1]->rad < st.disc.rad; --k) {
            if (k < OCCLUDERS) occluders[k] = occluders[k - 1];
        }
        if (k < OCCLUDERS) occluders[k] = &st.disc;

        const pixelbox box = discBox(st.disc, clip);
        if (boxEmpty(box)) continue;  // nothing of it can show
        const bool meetsPending = boxesMeet(box, pendingBox);
        if (!meetsPending && !boxesMeet(box, coverMapped)) {
            pending[pendingCount++] = i;
            pendingBox = boxUnion(pendingBox, box);
            continue;
        }
        if (meetsPending) {
            // Their squares meet neither each other nor the map.
            for (int p = 0; p < pendingCount; ++p)
                markFreshDisc(planetStates[pending[p]].disc, clip);
            coverMapped = boxUnion(coverMapped, pendingBox);
            pendingCount = 0;
            pendingBox = NO_BOX;
        }

        bool piecewise = st.disc.rad < CACHED_CIRCLE_RADII;
        if (piecewise && shaded) {
            // The rings must nest; with the radii planets get they always do.
            int16_t radii[RINGS];
            ringRadii(st.disc.rad, radii);
            for (int m = 1; m < RINGS; ++m) piecewise = piecewise && radii[m] <= radii[m - 1];
        }
        if (!coverDisc(st.disc, clip, piecewise)) {
            // The piece store ran full: this planet is drawn whole.
            planetPieceCount = st.firstPiece;
            piecewise = false;
        }
        coverMapped = boxUnion(coverMapped, box);
        st.pieceCount = planetPieceCount - st.firstPiece;
        if (piecewise) st.how = st.pieceCount == 0 ? planetdraw::hidden : planetdraw::pieces;
    }
}

bool planetShown(int i) { return planetStates[i].shown; }
const planetdisc& planetDisc(int i) { return planetStates[i].disc; }

void paintPlanet(int i, uint8_t shade) {
    const planetstate& st = planetStates[i];
    const planetdisc& disc = st.disc;
    const bool shaded = asteroidShading != 0;
    if (st.how == planetdraw::hidden) return;

    if (st.how == planetdraw::whole) {
        if (!shaded) {
            fillCircle(disc.column, disc.row, disc.rad, shade);
            return;
        }
        // Four concentric discs, largest and darkest first: a lit sphere.
        int16_t radii[RINGS];
        uint8_t colours[RINGS];
        ringRadii(disc.rad, radii);
        ringColours(shade, colours);
        for (int m = 0; m < RINGS; ++m) fillCircle(disc.column, disc.row, radii[m], colours[m]);
        return;
    }

    const rowpiece* first = &planetPieces[st.firstPiece];
    const rowpiece* end = first + st.pieceCount;
    if (!shaded) {
        for (const rowpiece* p = first; p != end; ++p)
            fillClippedSpan(p->left, p->right, p->row, shade);
        return;
    }
    int16_t radii[RINGS];
    uint8_t colours[RINGS];
    const int16_t* widths[RINGS];
    ringRadii(disc.rad, radii);
    ringColours(shade, colours);
    for (int m = 0; m < RINGS; ++m) widths[m] = radii[m] >= 0 ? halfWidths(radii[m]) : nullptr;
    for (const rowpiece* p = first; p != end; ++p) paintRingPiece(disc, radii, widths, colours, *p);
}

}  // namespace starwake
