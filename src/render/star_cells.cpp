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
int blockFirstCell[BLOCKS];
int blockCellCount[BLOCKS];
// The stars of each cell, by their index in the block, lowest first.
uint16_t cellMembers[STAR_COUNT];

// What the cells were made from.
bool cellsReady = false;
const vec3* cellsStars = nullptr;
uint32_t cellsGeneration = 0;

// The cells are worked out again from the stars after any reset.
const statelist stateList{subsystem::render,
                          {STATE(cells), STATE(blockFirstCell), STATE(blockCellCount),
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
    return face * FACE_CELLS + gridStep(u) * GRID + gridStep(v);
}

void makeCells() {
    int cellCount = 0;
    int memberCount = 0;
    for (int block = 0; block < BLOCKS; ++block) {
        const vec3* stars = &starDirections[block * STARS_PER_OCTANT];
        int16_t cellOfStar[STARS_PER_OCTANT];
        int members[CELL_IDS] = {};
        for (int n = 0; n < STARS_PER_OCTANT; ++n) {
            cellOfStar[n] = static_cast<int16_t>(cellOf(stars[n]));
            ++members[cellOfStar[n]];
        }
        blockFirstCell[block] = cellCount;
        int slotOfId[CELL_IDS];
        for (int id = 0; id < CELL_IDS; ++id) {
            slotOfId[id] = -1;
            if (members[id] == 0) continue;
            slotOfId[id] = cellCount;
            skycell& c = cells[cellCount++];
            c = skycell{};
            c.first = static_cast<uint16_t>(memberCount);
            memberCount += members[id];
        }
        blockCellCount[block] = cellCount - blockFirstCell[block];
        // Members in star order; the centre as the mean direction.
        for (int n = 0; n < STARS_PER_OCTANT; ++n) {
            skycell& c = cells[slotOfId[cellOfStar[n]]];
            cellMembers[c.first + c.count++] = static_cast<uint16_t>(n);
            double d[3];
            toDouble(stars[n], d);
            for (int a = 0; a < 3; ++a) c.centre[a] += d[a];
        }
        for (int i = blockFirstCell[block]; i < cellCount; ++i) {
            skycell& c = cells[i];
            for (double& a : c.centre) a /= c.count;
            c.reach = 0;
            for (int m = 0; m < c.count; ++m) {
                double d[3];
                toDouble(stars[cellMembers[c.first + m]], d);
                const double e[3] = {d[0] - c.centre[0], d[1] - c.centre[1], d[2] - c.centre[2]};
                c.reach = std::fmax(c.reach, lengthOf(e));
            }
        }
        if (slotOfId[ALWAYS_CELL] >= 0) cells[slotOfId[ALWAYS_CELL]].reach = INFINITY;
    }
    cellsReady = true;
    cellsStars = starDirections;
    cellsGeneration = starsGeneration;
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
    const skycell* c = &cells[blockFirstCell[block]];
    const skycell* end = c + blockCellCount[block];
    for (; c != end; ++c) {
        bool outside = false;
        for (int i = 0; i < 4 && !outside; ++i) {
            const double* n = view.normal[i];
            const double best = n[0] * c->centre[0] + n[1] * c->centre[1] + n[2] * c->centre[2] +
                                view.length[i] * c->reach;
            outside = best < -MARGIN;
        }
        if (outside) continue;
        const uint16_t* m = &cellMembers[c->first];
        for (int k = 0; k < c->count && m[k] < perBlock; ++k) {
            candidates[m[k] >> 6] |= uint64_t{1} << (m[k] & 63);
        }
    }
}

}  // namespace starwake
