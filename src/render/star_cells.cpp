// SPDX-License-Identifier: GPL-2.0-or-later
// The stars by cell of the sky. The sky is cut like the faces of a cube
// around the eye, each face into 8 x 8 cells (4 x 4 for a thin sky); every
// star of a block goes into the cell its direction points through. A cell
// keeps the mean direction of its stars and how far the farthest of them
// lies from it, so one test per side of the view tells whether any star of
// the cell can be inside. The stars are kept in the order of their cells, so
// that the stars of the cells in view are read in runs.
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

#include "base/state_list.h"

namespace starwake {

namespace {

// Each face is cut GRID x GRID; a thin sky (few stars drawn a block) is cut
// coarser, COARSE_GRID x COARSE_GRID, where a finer cell would hold a star
// or two and testing it would cost more than turning them.
constexpr int GRID = 8;
constexpr int COARSE_GRID = 4;
constexpr int COARSE_UP_TO = 200;              // stars drawn a block
constexpr int CELL_IDS = 6 * GRID * GRID + 1;  // the last: stars the cells do not answer for
constexpr int BLOCKS = STAR_COUNT / STARS_PER_OCTANT;
constexpr double FIXED_UNIT = 1073741824.0;
constexpr double LONGEST = 1.25;
// The cells are tested in single precision. Its rounding, for directions,
// sides and reaches of the lengths met here (the test adds a handful of
// products below 7), stays below 5e-6; the margin is far above that and the
// 1.25 steps of fixed-point rounding (1.2e-9), and still small beside a
// cell, which is 0.2 to 0.5 across.
constexpr float MARGIN = 1e-4f;

// The cells of every block, a block's cells together and in number order.
// A cell's stars are the members first..first+count-1.
struct skycell {
    uint16_t first;
    uint16_t count;
};
skycell cells[BLOCKS * CELL_IDS];
// Each cell's mean direction and how far its farthest star lies from it
// (infinite: its stars are always turned), by component and in single
// precision, so that the cells of a block are tested four at a time.
float cellCentreX[BLOCKS * CELL_IDS];
float cellCentreY[BLOCKS * CELL_IDS];
float cellCentreZ[BLOCKS * CELL_IDS];
float cellReach[BLOCKS * CELL_IDS];
int blockFirstCell[BLOCKS];
int blockCellCount[BLOCKS];
// The stars of each cell, by their index in the block, lowest first.
uint16_t cellMembers[STAR_COUNT];
// Each block's stars below the density drawn, in cell order: the drawn
// stars of a cell lie together, so those of the cells in view are read in
// runs with nothing else between them. Made again when the density changes.
cellorderedstars orderedStars[BLOCKS];
// Where each cell's drawn stars begin there, and how many there are (a
// cell's members run lowest first, so these are its first ones).
uint16_t cellDrawnFirst[BLOCKS * CELL_IDS];
uint16_t cellDrawn[BLOCKS * CELL_IDS];
int drawnDensity = -1;

// What the cells were made from.
int cellGrid = 0;
bool cellsReady = false;
const vec3* cellsStars = nullptr;
uint32_t cellsGeneration = 0;

// The cells are worked out again from the stars after any reset. The
// registry keeps some of these pointers themselves, not what they point at.
// NOLINTBEGIN(bugprone-sizeof-expression)
const statelist stateList{{STATE(cells), STATE(cellCentreX), STATE(cellCentreY), STATE(cellCentreZ),
                           STATE(cellReach), STATE(blockFirstCell), STATE(blockCellCount),
                           STATE(cellMembers), STATE(orderedStars), STATE(cellDrawnFirst),
                           STATE(cellDrawn), STATE(drawnDensity), STATE(cellGrid),
                           STATE(cellsReady), STATE(cellsStars), STATE(cellsGeneration)}};
// NOLINTEND(bugprone-sizeof-expression)

void toDouble(const vec3& v, double out[3]) {
    out[0] = v.x / FIXED_UNIT;
    out[1] = v.y / FIXED_UNIT;
    out[2] = v.z / FIXED_UNIT;
}

double lengthOf(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

int gridStep(double t, int grid) {
    const int i = static_cast<int>(std::floor((t + 1.0) * 0.5 * grid));
    return i < 0 ? 0 : (i >= grid ? grid - 1 : i);
}

int alwaysCell(int grid) { return 6 * grid * grid; }

int cellOf(const vec3& star, int grid) {
    double d[3];
    toDouble(star, d);
    const double length = lengthOf(d);
    if (!(length > 1e-3) || length > LONGEST) return alwaysCell(grid);
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (std::fabs(d[a]) > std::fabs(d[axis])) axis = a;
    const double major = std::fabs(d[axis]);
    const double u = d[(axis + 1) % 3] / major;
    const double v = d[(axis + 2) % 3] / major;
    const int face = axis * 2 + (d[axis] < 0 ? 1 : 0);
    return face * grid * grid + gridStep(u, grid) * grid + gridStep(v, grid);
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

void makeCells(int grid) {
    int cellCount = 0;
    int memberCount = 0;
    for (int block = 0; block < BLOCKS; ++block) {
        const vec3* stars = &starDirections[block * STARS_PER_OCTANT];
        int16_t cellOfStar[STARS_PER_OCTANT];
        int members[CELL_IDS] = {};
        for (int n = 0; n < STARS_PER_OCTANT; ++n) {
            cellOfStar[n] = static_cast<int16_t>(cellOf(stars[n], grid));
            ++members[cellOfStar[n]];
        }
        // The cells that have stars, in number order.
        int slotOfId[CELL_IDS];
        blockFirstCell[block] = cellCount;
        for (int id = 0; id < CELL_IDS; ++id) {
            slotOfId[id] = -1;
            if (members[id] == 0) continue;
            slotOfId[id] = cellCount;
            cells[cellCount++] = skycell{static_cast<uint16_t>(memberCount), 0};
            memberCount += members[id];
        }
        blockCellCount[block] = cellCount - blockFirstCell[block];
        for (int n = 0; n < STARS_PER_OCTANT; ++n) {
            skycell& c = cells[slotOfId[cellOfStar[n]]];
            cellMembers[c.first + c.count++] = static_cast<uint16_t>(n);
        }
        for (int ci = blockFirstCell[block]; ci < cellCount; ++ci) {
            double centre[3];
            double reach;
            encircle(stars, cells[ci].first, cells[ci].count, centre, &reach);
            cellCentreX[ci] = static_cast<float>(centre[0]);
            cellCentreY[ci] = static_cast<float>(centre[1]);
            cellCentreZ[ci] = static_cast<float>(centre[2]);
            cellReach[ci] = static_cast<float>(reach);
        }
        if (slotOfId[alwaysCell(grid)] >= 0) cellReach[slotOfId[alwaysCell(grid)]] = INFINITY;
    }
    cellGrid = grid;
    cellsReady = true;
    cellsStars = starDirections;
    cellsGeneration = starsGeneration;
    drawnDensity = -1;
}

void orderDrawn(int perBlock) {
    for (int block = 0; block < BLOCKS; ++block) {
        const vec3* stars = &starDirections[block * STARS_PER_OCTANT];
        cellorderedstars& ordered = orderedStars[block];
        int placed = 0;
        for (int ci = blockFirstCell[block]; ci < blockFirstCell[block] + blockCellCount[block];
             ++ci) {
            const skycell& c = cells[ci];
            cellDrawnFirst[ci] = static_cast<uint16_t>(placed);
            int drawn = 0;
            for (; drawn < c.count && cellMembers[c.first + drawn] < perBlock; ++drawn) {
                const uint16_t n = cellMembers[c.first + drawn];
                ordered.x[placed] = stars[n].x;
                ordered.y[placed] = stars[n].y;
                ordered.z[placed] = stars[n].z;
                ordered.number[placed] = n;
                ++placed;
            }
            cellDrawn[ci] = static_cast<uint16_t>(drawn);
        }
        // What follows the last drawn star is read four at a time but never
        // marked: it is made a star that never shows.
        for (int m = placed; m < placed + 4; ++m) {
            ordered.x[m] = ordered.y[m] = ordered.z[m] = 0;
            ordered.number[m] = 0;
        }
    }
    drawnDensity = perBlock;
}

void makeReady(int perBlock) {
    const int grid = perBlock <= COARSE_UP_TO ? COARSE_GRID : GRID;
    if (!cellsReady || cellsStars != starDirections || cellsGeneration != starsGeneration ||
        cellGrid != grid) {
        makeCells(grid);
    }
    if (drawnDensity != perBlock) orderDrawn(perBlock);
}

// Adds the drawn stars of cell ci to the runs, joined to the last run when
// they follow it.
int addRun(int ci, starrun* runs, int runCount) {
    const int drawn = cellDrawn[ci];
    if (drawn == 0) return runCount;
    const int first = cellDrawnFirst[ci];
    if (runCount > 0 && runs[runCount - 1].first + runs[runCount - 1].count == first) {
        runs[runCount - 1].count = static_cast<uint16_t>(runs[runCount - 1].count + drawn);
        return runCount;
    }
    runs[runCount] = {static_cast<uint16_t>(first), static_cast<uint16_t>(drawn)};
    return runCount + 1;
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

const cellorderedstars& starsInCellOrder(int block) { return orderedStars[block]; }

int starRunsInView(const starview& view, int block, int perBlock, starrun runs[STAR_RUN_ROOM]) {
    makeReady(perBlock);
    const int first = blockFirstCell[block];
    const int count = blockCellCount[block];
    // Every cell of the block is tested against all four sides, each side
    // for all cells in turn, without a jump: a cell is left out when its
    // nearest star to the inside of some side still lies outside it.
    int32_t outside[CELL_IDS];  // as wide as a float, so that the compiler takes four at once
    for (int c = 0; c < count; ++c) outside[c] = 0;
    if (view.usable) {
        for (int i = 0; i < 4; ++i) {
            const auto nx = static_cast<float>(view.normal[i][0]);
            const auto ny = static_cast<float>(view.normal[i][1]);
            const auto nz = static_cast<float>(view.normal[i][2]);
            const auto length = static_cast<float>(view.length[i]);
            const float* cx = &cellCentreX[first];
            const float* cy = &cellCentreY[first];
            const float* cz = &cellCentreZ[first];
            const float* reach = &cellReach[first];
            for (int c = 0; c < count; ++c) {
                const float middle = nx * cx[c] + ny * cy[c] + nz * cz[c];
                outside[c] |= static_cast<int32_t>(middle + length * reach[c] < -MARGIN);
            }
        }
    }
    int runCount = 0;
    for (int c = 0; c < count; ++c) {
        if (outside[c] == 0) runCount = addRun(first + c, runs, runCount);
    }
    return runCount;
}

}  // namespace starwake
