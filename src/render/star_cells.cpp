// The stars by cell of the sky. The sky is cut like the faces of a cube
// around the eye, each face into 8 x 8 cells; every star of a block goes into
// the cell its direction points through. A cell keeps the mean direction of
// its stars and how far the farthest of them lies from it, so one test per
// side of the view tells whether any star of the cell can be inside.
//
// The view test of a star asks -cz < cx < cz and -cz/2 < cy < cz/2 of its
// turned direction, where each component is a dot product with a row of the
// ship's basis rounded to the fixed grid. Rounding moves a component by at
// most half a step, and halving cz by a shift moves it by half a step more,
// so a star can pass only where each side's exact dot product is above
// -1.25 steps. A cell is passed over only when its best star stays below
// that by a wide margin. The cells answer only for directions and basis rows
// no longer than 1.25: then no product sum wraps and the bound holds; a star
// longer than that is always turned, and a longer basis turns every star.
#include "render/star_cells.h"

#include <algorithm>
#include <cmath>

#include "core/state_list.h"

namespace starwake {

namespace {

constexpr int GRID = 8;
constexpr int FACE_CELLS = GRID * GRID;
constexpr int ALWAYS_CELL = 6 * FACE_CELLS;  // stars the cells do not answer for
constexpr int CELL_IDS = ALWAYS_CELL + 1;
constexpr int BLOCKS = STAR_COUNT / STARS_PER_OCTANT;
constexpr double FIXED_UNIT = 1073741824.0;
constexpr double LONGEST = 1.25;
// Far above the 1.25 steps of rounding (1.2e-9) and the error of the double
// arithmetic here.
constexpr double MARGIN = 1e-6;

struct skycell {
    double centre[3];
    double reach;  // distance from the centre to its farthest star; infinite: always turned
    uint16_t first;
    uint16_t count;
};

skycell cells[BLOCKS * CELL_IDS];
// A group: the cells of one 2 x 2 square of a face (or the stars always
// turned), tested as one before its cells are.
struct skygroup {
    double centre[3];
    double reach;
    uint16_t firstCell;
    uint16_t cellCount;
    uint16_t lowest;  // its lowest star number: a group wholly beyond the density drawn is skipped
};
constexpr int GROUP_IDS = CELL_IDS / 4 + 1;
skygroup groups[BLOCKS * GROUP_IDS];
int blockFirstGroup[BLOCKS];
int blockGroupCount[BLOCKS];
// The stars of each cell, by their index in the block, lowest first.
uint16_t cellMembers[STAR_COUNT];

// What the cells were made from.
bool cellsReady = false;
const vec3* cellsStars = nullptr;
uint32_t cellsGeneration = 0;

// The cells are worked out again from the stars after any reset.
const statelist stateList{subsystem::render,
                          {STATE(cells), STATE(groups), STATE(blockFirstGroup),
                           STATE(blockGroupCount),
                           STATE(cellMembers), STATE(cellsReady), STATE(cellsStars),
                           STATE(cellsGeneration)}};

void toDouble(const vec3& v, double out[3]) {
    out[0] = v.x / FIXED_UNIT;
    out[1] = v.y / FIXED_UNIT;
    out[2] = v.z / FIXED_UNIT;
}

double lengthOf(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

int gridStep(double t) {
    const int i = static_cast<int>(std::floor((t + 1.0) * 0.5 * GRID));
    return i < 0 ? 0 : (i >= GRID ? GRID - 1 : i);
}

int cellOf(const vec3& star) {
    double d[3];
    toDouble(star, d);
    const double length = lengthOf(d);
    if (!(length > 1e-3) || length > LONGEST) return ALWAYS_CELL;
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (std::fabs(d[a]) > std::fabs(d[axis])) axis = a;
    const double major = std::fabs(d[axis]);
    const double u = d[(axis + 1) % 3] / major;
    const double v = d[(axis + 2) % 3] / major;
    const int face = axis * 2 + (d[axis] < 0 ? 1 : 0);
    // The four cells of a 2 x 2 square of the face are numbered in a row,
    // so that each square's cells lie together as one group.
    const int i = gridStep(u);
    const int j = gridStep(v);
    return face * FACE_CELLS + ((i >> 1) * (GRID / 2) + (j >> 1)) * 4 + (i & 1) * 2 + (j & 1);
}

// The mean direction of stars first..first+count of the block (by their
// member numbers) and how far the farthest lies from it.
void encircle(const vec3* stars, int first, int count, double centre[3], double* reach) {
    centre[0] = centre[1] = centre[2] = 0;
    for (int m = 0; m < count; ++m) {
        double d[3];
        toDouble(stars[cellMembers[first + m]], d);
        for (int a = 0; a < 3; ++a) centre[a] += d[a];
    }
    for (int a = 0; a < 3; ++a) centre[a] /= count;
    *reach = 0;
    for (int m = 0; m < count; ++m) {
        double d[3];
        toDouble(stars[cellMembers[first + m]], d);
        const double e[3] = {d[0] - centre[0], d[1] - centre[1], d[2] - centre[2]};
        *reach = std::fmax(*reach, lengthOf(e));
    }
}

void makeCells() {
    int cellCount = 0;
    int groupCount = 0;
    int memberCount = 0;
    for (int block = 0; block < BLOCKS; ++block) {
        const vec3* stars = &starDirections[block * STARS_PER_OCTANT];
        int16_t cellOfStar[STARS_PER_OCTANT];
        int members[CELL_IDS] = {};
        for (int n = 0; n < STARS_PER_OCTANT; ++n) {
            cellOfStar[n] = static_cast<int16_t>(cellOf(stars[n]));
            ++members[cellOfStar[n]];
        }
        // Cells in number order, so a group's cells and members lie together.
        int slotOfId[CELL_IDS];
        int lastGroup = -1;
        blockFirstGroup[block] = groupCount;
        for (int id = 0; id < CELL_IDS; ++id) {
            slotOfId[id] = -1;
            if (members[id] == 0) continue;
            const int group = id / 4;
            if (group != lastGroup) {
                skygroup& g = groups[groupCount++];
                g = skygroup{};
                g.firstCell = static_cast<uint16_t>(cellCount);
                lastGroup = group;
            }
            groups[groupCount - 1].cellCount++;
            slotOfId[id] = cellCount;
            skycell& c = cells[cellCount++];
            c = skycell{};
            c.first = static_cast<uint16_t>(memberCount);
            memberCount += members[id];
        }
        blockGroupCount[block] = groupCount - blockFirstGroup[block];
        for (int n = 0; n < STARS_PER_OCTANT; ++n) {
            skycell& c = cells[slotOfId[cellOfStar[n]]];
            cellMembers[c.first + c.count++] = static_cast<uint16_t>(n);
        }
        for (int gi = blockFirstGroup[block]; gi < groupCount; ++gi) {
            skygroup& g = groups[gi];
            const skycell& firstCell = cells[g.firstCell];
            const skycell& lastCell = cells[g.firstCell + g.cellCount - 1];
            encircle(stars, firstCell.first, lastCell.first + lastCell.count - firstCell.first,
                     g.centre, &g.reach);
            g.lowest = UINT16_MAX;
            for (int ci = g.firstCell; ci < g.firstCell + g.cellCount; ++ci) {
                skycell& c = cells[ci];
                encircle(stars, c.first, c.count, c.centre, &c.reach);
                g.lowest = std::min(g.lowest, cellMembers[c.first]);  // members run lowest first
            }
        }
        if (slotOfId[ALWAYS_CELL] >= 0) {
            cells[slotOfId[ALWAYS_CELL]].reach = INFINITY;
            groups[groupCount - 1].reach = INFINITY;  // the last group holds it alone
        }
    }
    cellsReady = true;
    cellsStars = starDirections;
    cellsGeneration = starsGeneration;
}

enum class placement : uint8_t {
    outside,  // no star can pass the view test
    inside,   // every star is well inside every side
    across,
};

// Where the stars within `reach` of `centre` lie against the four sides.
// All four sides are always worked out: the answers are combined without a
// jump, which is cheaper than leaving early on a side that is hard to guess.
placement placeOf(const starview& view, const double centre[3], double reach) {
    bool outside = false;
    bool inside = true;
    for (int i = 0; i < 4; ++i) {
        const double* n = view.normal[i];
        const double middle = n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2];
        const double spread = view.length[i] * reach;
        outside |= middle + spread < -MARGIN;
        inside &= middle - spread > MARGIN;
    }
    return outside ? placement::outside : inside ? placement::inside : placement::across;
}

}  // namespace

starview starViewOf(const mat3& basis) {
    starview view{};
    double r[3][3];
    for (int i = 0; i < 3; ++i) {
        toDouble(basis.row[i], r[i]);
        if (lengthOf(r[i]) > LONGEST) return view;
    }
    for (int a = 0; a < 3; ++a) {
        view.normal[0][a] = r[2][a] - r[0][a];        // cx < cz
        view.normal[1][a] = r[2][a] + r[0][a];        // -cz < cx
        view.normal[2][a] = 0.5 * r[2][a] - r[1][a];  // cy < cz / 2
        view.normal[3][a] = 0.5 * r[2][a] + r[1][a];  // -cz / 2 < cy
    }
    for (int i = 0; i < 4; ++i) view.length[i] = lengthOf(view.normal[i]);
    view.usable = true;
    return view;
}

void markStarCandidates(const starview& view, int block, int perBlock,
                        uint64_t candidates[STAR_BLOCK_WORDS]) {
    if (!cellsReady || cellsStars != starDirections || cellsGeneration != starsGeneration) {
        makeCells();
    }
    for (int w = 0; w < STAR_BLOCK_WORDS; ++w) candidates[w] = 0;
    const skygroup* g = &groups[blockFirstGroup[block]];
    const skygroup* groupsEnd = g + blockGroupCount[block];
    for (; g != groupsEnd; ++g) {
        if (g->lowest >= perBlock) continue;
        const placement whole = placeOf(view, g->centre, g->reach);
        if (whole == placement::outside) continue;
        const skycell* c = &cells[g->firstCell];
        const skycell* cellsEnd = c + g->cellCount;
        for (; c != cellsEnd; ++c) {
            if (whole == placement::across && placeOf(view, c->centre, c->reach) == placement::outside) {
                continue;
            }
            const uint16_t* m = &cellMembers[c->first];
            for (int k = 0; k < c->count && m[k] < perBlock; ++k) {
                candidates[m[k] >> 6] |= uint64_t{1} << (m[k] & 63);
            }
        }
    }
}

}  // namespace starwake
