// SPDX-License-Identifier: GPL-2.0-or-later
// The fast ways of drawing give the very pixels of the plain ways:
//   - the row widths of a disc are what fillCircle draws, and the bounds the
//     planet drawing relies on hold for every radius it uses;
//   - the eraser's union of boxes fills what fillRect on every box fills;
//   - planets drawn through the coverage map, in crowded scenes, give the
//     picture and the boxes of every disc drawn in full, farthest first;
//   - the star field, turning only the stars of the cells in view, four at
//     a time or one at a time, plots what rotating every star in full
//     plots, in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/fixed.h"
#include "core/game.h"
#include "devices/mpu401.h"
#include "render/renderer.h"
#include "render/star_turn.h"
#include "screens/cockpit.h"
#include "sim/lasers.h"
#include "sim/random.h"
#include "sim/universe.h"
#include "sim/world.h"
#include "support/fresh_game.h"
#include "video/video.h"

using namespace starwake;

namespace {

constexpr uint8_t BACKGROUND = 230;

std::vector<int16_t> widthsOf(int radius) {
    std::vector<int16_t> w(static_cast<std::size_t>(radius + 1));
    circleHalfWidths(radius, w.data());
    return w;
}

// ---------------------------------------------------------------------------
// Disc geometry

// A disc as the midpoint steps draw it, one fillSpan per step: the plain
// way that fillCircle must match pixel for pixel.
void midpointDisc(int cx, int cy, int radius, uint8_t colour) {
    int x = 0;
    int y = radius;
    int d = 3 - 2 * radius;
    fillSpan(cx - radius, cx + radius, cy, colour);
    while (x < y) {
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            fillSpan(cx - x, cx + x, cy - y, colour);
            fillSpan(cx - x, cx + x, cy + y, colour);
            d += 4 * (x - y) + 10;
            --y;
        }
        ++x;
        fillSpan(cx - y, cx + y, cy - x, colour);
        fillSpan(cx - y, cx + y, cy + x, colour);
    }
}

TEST(DiscGeometry, FillCircleDrawsWhatTheMidpointStepsDraw) {
    // Discs of every size the game draws and a few far larger, inside the
    // view, across its edges and off the screen, in the view's clip
    // rectangle, the whole screen and rectangles reaching past the screen
    // or empty.
    struct rect {
        int x0, y0, x1, y1;
    };
    const rect clips[] = {{4, 4, 315, 159},
                          {0, 0, 319, 239},
                          {-20, -7, 400, 300},
                          {100, 50, 180, 50},
                          {200, 100, 150, 90}};
    std::mt19937 random(11);
    for (int disc = 0; disc < 3000; ++disc) {
        const rect& c = clips[disc % 5];
        const int radius = disc % 97 == 0
                               ? 1024 + static_cast<int>(random() % 3000)
                               : static_cast<int>(random() % (disc % 3 == 0 ? 400 : 40)) - 1;
        const int cx = static_cast<int>(random() % 600) - 140;
        const int cy = static_cast<int>(random() % 500) - 130;
        const auto colour = static_cast<uint8_t>(1 + random() % 255);
        setClipRect(c.x0, c.y0, c.x1, c.y1);
        drawPage = 0;
        std::memset(videoPages, BACKGROUND, sizeof videoPages);
        midpointDisc(cx, cy, radius, colour);
        drawPage = 1;
        fillCircle(cx, cy, radius, colour);
        ASSERT_EQ(std::memcmp(videoPages[0], videoPages[1], sizeof videoPages[0]), 0)
            << "disc " << disc << ": radius " << radius << " at " << cx << "," << cy;
    }
    drawPage = 0;
    setClipRect(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1);
}

TEST(DiscGeometry, RowWidthsAreWhatFillCircleDraws) {
    setClipRect(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1);
    drawPage = 0;
    for (int r = 0; r <= 400; r += r < 130 ? 1 : 13) {
        std::memset(videoPages[0], 0, sizeof videoPages[0]);
        const int cx = 160 + r % 3;
        const int cy = 118 + r % 5;
        fillCircle(cx, cy, r, 1);
        const std::vector<int16_t> w = widthsOf(r);
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            const int k = std::abs(y - cy);
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                const bool inside = k <= r && w[k] >= 0 && std::abs(x - cx) <= w[k];
                ASSERT_EQ(videoPages[0][y][x] == 1, inside)
                    << "radius " << r << " at " << x << "," << y;
            }
        }
    }
    // A negative radius draws nothing and has no rows.
    std::memset(videoPages[0], 0, sizeof videoPages[0]);
    fillCircle(160, 120, -3, 1);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) ASSERT_EQ(videoPages[0][y][x], 0);
}

TEST(DiscGeometry, BoundsTheHiddenPlanetTestReliesOn) {
    // Every pixel of a disc of radius r at offset (x, y) has x^2 + y^2 <=
    // r^2 + r, and every pixel with x^2 + y^2 <= r^2 - r belongs to it; a
    // disc lies inside a larger one with the same centre, row by row. For
    // every radius a planet's disc test takes.
    std::vector<int16_t> previous = widthsOf(0);
    for (int r = 0; r <= 2047; ++r) {
        const std::vector<int16_t> w = widthsOf(r);
        const int64_t r2 = int64_t{r} * r;
        for (int k = 0; k <= r; ++k) {
            const int64_t k2 = int64_t{k} * k;
            ASSERT_GE(w[k], 0) << "radius " << r << " row " << k;
            ASSERT_LE(k2 + int64_t{w[k]} * w[k], r2 + r) << "radius " << r << " row " << k;
            ASSERT_GT(k2 + int64_t{w[k] + 1} * (w[k] + 1), r2 - r)
                << "radius " << r << " row " << k;
            if (k < r) {
                ASSERT_LE(previous[k], w[k]) << "radius " << r << " row " << k;
            }
        }
        previous = w;
    }
}

// ---------------------------------------------------------------------------
// The eraser's union of boxes

TEST(RectUnion, FillsWhatFillRectOnEveryBoxFills) {
    std::mt19937 random(7);
    for (int scene = 0; scene < 300; ++scene) {
        struct box {
            int x0, y0, x1, y1;
        };
        std::vector<box> boxes(random() % 40);
        for (box& b : boxes) {
            // Mostly inside the view, sometimes past the screen's edges.
            const int x = static_cast<int>(random() % 340) - 10;
            const int y = static_cast<int>(random() % 260) - 10;
            b = {x, y, x + static_cast<int>(random() % 200), y + static_cast<int>(random() % 120)};
            if (random() % 8 == 0) b.x1 = b.x0 + static_cast<int>(random() % 4);  // a sliver
        }
        drawPage = 0;
        std::memset(videoPages, BACKGROUND, sizeof videoPages);
        for (const box& b : boxes) fillRect(b.x0, b.y0, b.x1, b.y1, 0);
        drawPage = 1;
        beginRectUnion();
        for (const box& b : boxes) addToRectUnion(b.x0, b.y0, b.x1, b.y1);
        fillRectUnion(0);
        ASSERT_EQ(std::memcmp(videoPages[0], videoPages[1], sizeof videoPages[0]), 0)
            << "scene " << scene;
    }
    drawPage = 0;
}

TEST(RectUnion, TheEraserClearsWhatFillRectOnEveryBoxClears) {
    // Boxes apart, boxes overlapping, boxes inside others (as a hidden
    // planet's inside its occluder's), and empty boxes.
    std::mt19937 random(11);
    for (int scene = 0; scene < 300; ++scene) {
        drawPage = static_cast<int16_t>(scene & 1);
        objectboxlist& boxes = objectBoxes[drawPage];
        boxes.count = static_cast<int16_t>(random() % (scene % 3 == 0 ? 6 : 137));
        for (int i = 0; i < boxes.count; ++i) {
            objectbox& b = boxes.entry[i];
            if (i > 0 && random() % 3 == 0) {
                // Inside an earlier box.
                const objectbox& o = boxes.entry[random() % i];
                const int w = std::max(o.x1 - o.x0, 0);
                const int h = std::max(o.y1 - o.y0, 0);
                const int x0 = o.x0 + static_cast<int>(random() % (w + 1));
                const int y0 = o.y0 + static_cast<int>(random() % (h + 1));
                b = {static_cast<int16_t>(x0), static_cast<int16_t>(y0),
                     static_cast<int16_t>(
                         x0 + static_cast<int>(random() % (o.x1 - x0 + 1 > 0 ? o.x1 - x0 + 1 : 1))),
                     static_cast<int16_t>(
                         y0 +
                         static_cast<int>(random() % (o.y1 - y0 + 1 > 0 ? o.y1 - y0 + 1 : 1)))};
            } else if (random() % 10 == 0) {
                b = EMPTY_BOX;
            } else {
                const int x = 4 + static_cast<int>(random() % 312);
                const int y = 4 + static_cast<int>(random() % 156);
                b = {static_cast<int16_t>(x), static_cast<int16_t>(y),
                     static_cast<int16_t>(std::min(315, x + static_cast<int>(random() % 120))),
                     static_cast<int16_t>(std::min(159, y + static_cast<int>(random() % 80)))};
            }
        }
        starPlots[drawPage].count = 0;
        radarBlips[drawPage].count = 0;
        clearViewRequest[drawPage] = 0;
        laserFlashDrawn = 0;
        std::memset(videoPages, BACKGROUND, sizeof videoPages);
        erasePage();
        std::vector<uint8_t> erased(&videoPages[drawPage][0][0],
                                    &videoPages[drawPage][0][0] + SCREEN_WIDTH * SCREEN_HEIGHT);
        std::memset(videoPages, BACKGROUND, sizeof videoPages);
        for (int i = 0; i < boxes.count; ++i) {
            const objectbox& b = boxes.entry[i];
            if (b.x0 <= b.x1 && b.y0 <= b.y1) fillRect(b.x0, b.y0, b.x1, b.y1, 0);
        }
        ASSERT_EQ(std::memcmp(erased.data(), videoPages[drawPage], erased.size()), 0)
            << "scene " << scene;
    }
    drawPage = 0;
}

// ---------------------------------------------------------------------------
// Planets through the coverage map

class CrowdedScenes : public starwake::testing::FreshGame {
protected:
    void SetUp() override {
        FreshGame::SetUp();
        setClipRect(4, 4, 315, 159);
        starDensity = 0;  // no stars: the view holds the discs alone
        shipBasis = {{{FIXED_ONE, 0, 0}, {0, FIXED_ONE, 0}, {0, 0, FIXED_ONE}}};
        creditsOn = 1;  // no radar blips: the panel is not compared
        soundHooks = noSoundInterface();
        starDirections = stars;
        starColours = starColourBuffer;
    }

    // The view drawn by renderWorld against every disc drawn in full,
    // farthest first, with the boxes each gives.
    void expectSamePicture(const char* what) {
        std::memset(videoPages, BACKGROUND, sizeof videoPages);
        renderWorld();
        std::vector<uint8_t> fast(&videoPages[0][0][0],
                                  &videoPages[0][0][0] + SCREEN_WIDTH * SCREEN_HEIGHT);
        const objectboxlist fastBoxes = objectBoxes[0];

        std::memset(videoPages, BACKGROUND, sizeof videoPages);
        objectboxlist plainBoxes{};
        drawEveryDisc(&plainBoxes);
        for (int y = 4; y <= 159; ++y) {
            for (int x = 4; x <= 315; ++x) {
                ASSERT_EQ(fast[static_cast<std::size_t>(y * SCREEN_WIDTH + x)], videoPages[0][y][x])
                    << what << ": pixel " << x << "," << y;
            }
        }
        ASSERT_EQ(fastBoxes.count, plainBoxes.count) << what;
        for (int i = 0; i <= fastBoxes.count; ++i) {
            const objectbox& a = fastBoxes.entry[i];
            const objectbox& b = plainBoxes.entry[i];
            ASSERT_TRUE(a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1)
                << what << ": box " << i;
        }
    }

    static int clampTo(int v, int lo, int hi) { return std::clamp(v, lo, hi); }

    static void discBox(objectboxlist* boxes, int column, int row, int rad) {
        objectbox& b = boxes->entry[boxes->count];
        b = {static_cast<int16_t>(clampTo(column - rad, 4, 315)),
             static_cast<int16_t>(clampTo(row - rad, 4, 159)),
             static_cast<int16_t>(clampTo(column + rad, 4, 315)),
             static_cast<int16_t>(clampTo(row + rad, 4, 159))};
        boxes->count++;
        boxes->entry[boxes->count] = EMPTY_BOX;
    }

    // The planets and explosions of the near list as the plain renderer
    // draws them: every disc in full, in the list's order.
    static void drawEveryDisc(objectboxlist* boxes) {
        boxes->count = 0;
        boxes->entry[0] = EMPTY_BOX;
        for (int i = 0; i < nearCount; ++i) {
            const objecthead* rec = nearList[i];
            if (!objectInView(rec)) continue;
            const fixed cx = rec->relPos.x;
            const fixed cy = rec->relPos.y;
            const fixed cz = rec->relPos.z;
            const int column = projectX(cx, cz);
            const int row = projectY(cy, cz);
            if (rec->kind == KIND_PLANET) {
                const auto rad = static_cast<int16_t>(
                    fixMul(fixDiv(fixShiftRight(rec->radius, 12), cz), 0x9C000));
                auto shade = static_cast<uint8_t>(63 - (rec->dist >> 23));
                shade = static_cast<uint8_t>(shade - (rec->dist >> 25));
                if (asteroidShading == 0) {
                    fillCircle(column, row, rad, shade);
                } else {
                    const auto darker = [](uint8_t s, int d) {
                        return static_cast<uint8_t>(s - d > 0 ? s - d : 0);
                    };
                    const auto part = [rad](int num, int den) {
                        return static_cast<int16_t>(static_cast<int16_t>(num * rad) / den);
                    };
                    fillCircle(column, row, rad, darker(shade, 8));
                    fillCircle(column, row, part(8, 9), darker(shade, 4));
                    fillCircle(column, row, part(3, 4), darker(shade, 2));
                    fillCircle(column, row, part(3, 5), shade);
                }
                discBox(boxes, column, row, rad);
            } else {
                const int rad = fixMul(fixDiv(0x800000, rec->dist), 156);
                fillCircle(column, row, rad, 159);
                fillCircle(column, row, rad >> 1, 223);
                discBox(boxes, column, row, rad);
            }
        }
    }

    // A crowd of planets in front, some of them huge and near, some past the
    // edges of the view, and a few exploding drones among them.
    static void crowd(std::mt19937& random, int planetCount, int explosions) {
        nearCount = 0;
        const auto uniform = [&random](int64_t lo, int64_t hi) {
            return static_cast<fixed>(
                lo + static_cast<int64_t>(random() % static_cast<uint64_t>(hi - lo + 1)));
        };
        for (int i = 0; i < planetCount; ++i) {
            planetstruct& p = planets[i];
            p.kind = KIND_PLANET;
            const fixed z =
                random() % 6 == 0 ? uniform(0x480000, 0x1000000) : uniform(0x1000000, 0x14000000);
            p.relPos = {uniform(-z - (z >> 2), z + (z >> 2)),
                        uniform(-(z >> 1) - (z >> 3), (z >> 1) + (z >> 3)), z};
            p.radius =
                random() % 10 == 0 ? uniform(0x10000, 0x200000) : uniform(0x200000, 0x21FFFFF);
            p.dist = vecLength(&p.relPos);
            nearList[nearCount++] = &p;
        }
        netships.killBits = 0;
        for (int s = 1; s <= explosions && s < SHIP_SLOTS; ++s) {
            shipstruct& ship = ships[s];
            ship.kind = KIND_DRONE;
            ship.radius = SHIP_RADIUS;
            const fixed z = uniform(0x800000, 0x6000000);
            ship.relPos = {uniform(-z, z), uniform(-(z >> 1), z >> 1), z};
            ship.dist = vecLength(&ship.relPos);
            netships.killBits = static_cast<uint16_t>(netships.killBits | (1u << s));
            nearList[nearCount++] = &ship;
        }
        std::stable_sort(nearList, nearList + nearCount,
                         [](const objecthead* a, const objecthead* b) {
                             return a->dist > b->dist;
                         });
    }

    vec3 stars[STAR_COUNT] = {};
    uint8_t starColourBuffer[STAR_COUNT] = {};
};

TEST_F(CrowdedScenes, PlanetsShowWhatDrawingEveryDiscShows) {
    std::mt19937 random(1234);
    for (int scene = 0; scene < 240; ++scene) {
        asteroidShading = static_cast<int16_t>(scene & 1);
        const int count = scene % 4 == 0 ? 128 : 1 + static_cast<int>(random() % 60);
        crowd(random, count, static_cast<int>(random() % 4));
        ASSERT_NO_FATAL_FAILURE(expectSamePicture(("scene " + std::to_string(scene)).c_str()));
    }
}

TEST_F(CrowdedScenes, SeparatePlanetsAndPlanetsInsideOthers) {
    // A few discs apart from each other, then a disc wholly inside a nearer
    // one, then one reaching just out of it, shaded and not.
    for (int shading = 0; shading <= 1; ++shading) {
        asteroidShading = static_cast<int16_t>(shading);
        const struct {
            fixed x, y, z, radius;
        } layouts[][3] = {
            {{-0x2000000, 0, 0x4000000, 0x400000},
             {0x2000000, 0, 0x4000000, 0x400000},
             {0, 0x1000000, 0x8000000, 0x400000}},
            {{0, 0, 0x8000000, 0x400000},
             {0, 0, 0x2000000, 0x1000000},
             {0x100000, 0, 0x1800000, 0x200000}},
            {{0x800000, 0, 0x8000000, 0x1000000},
             {0, 0, 0x2000000, 0x1000000},
             {0, 0, 0x1000000, 0x100000}},
        };
        for (const auto& layout : layouts) {
            nearCount = 0;
            for (int i = 0; i < 3; ++i) {
                planetstruct& p = planets[i];
                p.kind = KIND_PLANET;
                p.relPos = {layout[i].x, layout[i].y, layout[i].z};
                p.radius = layout[i].radius;
                p.dist = vecLength(&p.relPos);
                nearList[nearCount++] = &p;
            }
            std::stable_sort(nearList, nearList + nearCount,
                             [](const objecthead* a, const objecthead* b) {
                                 return a->dist > b->dist;
                             });
            ASSERT_NO_FATAL_FAILURE(expectSamePicture("layout"));
        }
    }
}

// ---------------------------------------------------------------------------
// The star field

// The field as first written: every star turned in full, then tested.
void starFieldAsWritten(starplotlist* plots) {
    const vec3& f = shipBasis.row[2];
    const auto absolute = [](fixed v) { return v < 0 ? wrapNeg(v) : v; };
    const fixed ax = absolute(f.x);
    const fixed ay = absolute(f.y);
    const fixed az = absolute(f.z);
    unsigned mask;
    if (ax > ay && ax > az)
        mask = f.x > 0 ? 0xAA : 0x55;
    else if (ay >= ax && ay > az)
        mask = f.y > 0 ? 0xCC : 0x33;
    else
        mask = f.z > 0 ? 0xF0 : 0x0F;
    plots->count = 0;
    const int perBlock = std::clamp<int>(starDensity, 0, STARS_PER_OCTANT);
    for (int k = 7; k >= 0; --k) {
        if (((mask >> k) & 1) == 0) continue;
        for (int n = STARS_PER_OCTANT * k; n < STARS_PER_OCTANT * k + perBlock; ++n) {
            vec3 c;
            vecRotateTo(&c, &starDirections[n], &shipBasis);
            const fixed halfZ = c.z >> 1;
            if (wrapNeg(c.z) < c.x && c.x < c.z && wrapNeg(halfZ) < c.y && c.y < halfZ) {
                const int16_t row = projectY(c.y, c.z);
                const int16_t column = projectX(c.x, c.z);
                plots->entry[plots->count++] = {column, row};
                putPixel(column, row, starColours[n]);
            }
        }
    }
}

TEST_F(CrowdedScenes, StarsArePlottedAsWhenEveryStarIsTurnedInFull) {
    std::mt19937 random(99);
    gameRandomSeed(5);
    for (int n = 0; n < STAR_COUNT; ++n) {
        randomUnit(&stars[n]);
        starColourBuffer[n] = static_cast<uint8_t>(8 + n % 33);
    }
    // Stars on the very edges of the frustum for the straight-ahead view,
    // and a few with components out to the ends of the fixed range.
    const fixed a = 0x20000000;
    const vec3 edges[] = {{a, 0, a},
                          {a - 1, 0, a},
                          {-a, 0, a},
                          {1 - a, 0, a},
                          {0, a >> 1, a},
                          {0, (a >> 1) - 1, a},
                          {0, -(a >> 1), a},
                          {0, 1 - (a >> 1), a},
                          {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
                          {INT32_MIN, 0, 0x7FFFFFFF}};
    for (int k = 4; k < 8; ++k)
        for (std::size_t e = 0; e < std::size(edges); ++e)
            stars[STARS_PER_OCTANT * k + e] = edges[e];
    starsChanged();

    for (int view = 0; view < 460; ++view) {
        if (view == 400) {
            // The stars change under the same buffer, and the game says so:
            // the sky is worked out afresh.
            for (int n = 0; n < STAR_COUNT; ++n) randomUnit(&stars[n]);
            starsChanged();
        }
        if (view < 6) {
            // The axis views, ties between axes included.
            const fixed one = FIXED_ONE;
            const mat3 axes[] = {
                {{{one, 0, 0}, {0, one, 0}, {0, 0, one}}},
                {{{0, 0, one}, {0, one, 0}, {-one, 0, 0}}},
                {{{one, 0, 0}, {0, 0, one}, {0, -one, 0}}},
                {{{0, 0, -one}, {0, one, 0}, {one, 0, 0}}},
                {{{one, 0, 0}, {0, 0, -one}, {0, 0x2D413CCC, 0x2D413CCC}}},
                {{{one, 0, 0}, {0, one, 0}, {0x24F34E8B, 0x24F34E8B, 0x24F34E8B}}},
            };
            shipBasis = axes[view];
        } else {
            vec3 f, u, r;
            randomUnit(&f);
            randomUnit(&u);
            vecCross(&r, &f, &u);
            vecNormalize(&r);
            vecCross(&u, &r, &f);
            shipBasis = {{r, u, f}};
            if (view % 10 == 9) {
                // A basis longer than a unit: every star is turned.
                for (vec3& row : shipBasis.row) vecScale(&row, 0x60000000);
            }
        }
        starDensity = static_cast<int16_t>(view % 7 == 0 ? 640 : random() % 641);
        drawPage = 0;
        std::memset(videoPages, BACKGROUND, sizeof videoPages);
        static starplotlist plain;
        starFieldAsWritten(&plain);
        const std::vector<uint8_t> plainPage(&videoPages[0][0][0],
                                             &videoPages[0][0][0] + sizeof videoPages[0]);

        // Both ways of turning the stars: four at a time where the
        // processor can, one at a time everywhere.
        for (const starturnway way : {starturnway::widest, starturnway::single}) {
            starTurnWay = way;
            std::memset(videoPages, BACKGROUND, sizeof videoPages);
            drawStarField();
            const starplotlist& fast = starPlots[0];
            const int w = static_cast<int>(way);
            ASSERT_EQ(fast.count, plain.count) << "view " << view << " way " << w;
            for (int i = 0; i < fast.count; ++i) {
                ASSERT_TRUE(fast.entry[i].column == plain.entry[i].column &&
                            fast.entry[i].row == plain.entry[i].row)
                    << "view " << view << " way " << w << " star " << i;
            }
            ASSERT_EQ(std::memcmp(plainPage.data(), videoPages[0], sizeof videoPages[0]), 0)
                << "view " << view << " way " << w;
        }
        starTurnWay = starturnway::widest;
    }
}

}  // namespace
