// SPDX-License-Identifier: GPL-2.0-or-later
// The ship models as the pictures they draw: colours by slot, beams, the
// part orders chosen by the directions of the axes, and boxes that hold
// everything drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "base/fixed.h"
#include "core/game.h"
#include "render/models.h"
#include "render/polygons.h"
#include "render/renderer.h"
#include "sim/world.h"
#include "support/fresh_game.h"
#include "video/video.h"

using namespace starwake;

namespace {

constexpr fixed UNIT = 1 << 20;  // one model unit: a unit axis scaled down by 2^10
constexpr uint8_t BEAM = 234;

struct axes {
    vec3 f, r, u;
};

// Camera-space axes from directions given in doubles, scaled to model units;
// the right axis is formed as the renderer forms it, R = F x U.
axes makeAxes(double fx, double fy, double fz, double ux, double uy, double uz) {
    const double fl = std::sqrt(fx * fx + fy * fy + fz * fz);
    fx /= fl, fy /= fl, fz /= fl;
    const double d = fx * ux + fy * uy + fz * uz;
    ux -= d * fx, uy -= d * fy, uz -= d * fz;
    const double ul = std::sqrt(ux * ux + uy * uy + uz * uz);
    ux /= ul, uy /= ul, uz /= ul;
    const double rx = fy * uz - fz * uy, ry = fz * ux - fx * uz, rz = fx * uy - fy * ux;
    const auto s = [](double v) { return static_cast<fixed>(std::lround(v * UNIT)); };
    return {{s(fx), s(fy), s(fz)}, {s(rx), s(ry), s(rz)}, {s(ux), s(uy), s(uz)}};
}

const axes FROM_BEHIND = makeAxes(0, 0, 1, 0, 1, 0);  // nose away, up is up
const axes FROM_FRONT = makeAxes(0, 0, -1, 0, 1, 0);  // nose towards the eye
const axes FROM_ABOVE = makeAxes(0, 1, 0, 0, 0, -1);  // nose up the screen, top to the eye
const axes FROM_BELOW = makeAxes(0, 1, 0, 0, 0, 1);   // belly to the eye

class ModelTest : public starwake::testing::FreshGame {
protected:
    void SetUp() override {
        FreshGame::SetUp();
        setClipRect(4, 4, 315, 159);
        startPicture();
    }
    static void startPicture() {
        std::memset(videoPages, 0, sizeof videoPages);
        objectBoxes[0].count = 0;
        objectBoxes[0].entry[0] = EMPTY_BOX;
        objectViewDir = {0, 0, FIXED_ONE};
    }
    static std::vector<uint8_t> picture(int type, int16_t slot, const axes& a, uint8_t shade,
                                        fixed cx, fixed cy, fixed cz) {
        startPicture();
        modelForType(type)(slot, &a.f, &a.r, &a.u, shade, cx, cy, cz);
        return {&videoPages[0][0][0], &videoPages[0][0][0] + sizeof videoPages[0]};
    }
    static int count(const std::vector<uint8_t>& pic, uint8_t colour) {
        int n = 0;
        for (uint8_t c : pic) n += c == colour;
        return n;
    }
    static uint8_t at(fixed x, fixed y, fixed z) {
        return videoPages[0][projectY(y, z)][projectX(x, z)];
    }
};

TEST_F(ModelTest, TypesOutsideOneToSixUseTheDeltaWing) {
    EXPECT_EQ(modelForType(1), &drawModel1);
    EXPECT_EQ(modelForType(6), &drawModel6);
    for (int type : {7, 0, 8, -1, 255}) EXPECT_EQ(modelForType(type), &drawModel7) << type;
}

TEST_F(ModelTest, AccentColoursFollowTheSlot) {
    // Type 4 seen squarely: from behind its tail (aux1) and from below its
    // belly (aux2) face the eye, so the light keeps their full brightness.
    const struct {
        int16_t slot;
        uint8_t shade, aux1, aux2;
    } cases[] = {
        {0, 95, 223, 159},   {0, 93, 221, 157},  // blue: yellow, red; darkened by distance
        {1, 159, 223, 95},   {2, 127, 223, 95},   {3, 191, 223, 95},  // yellow, blue
        {4, 95, 159, 223},                                            // red, yellow
        {5, 127, 159, 95},   {6, 191, 159, 95},                       // red, blue
        {7, 95, 63, 159},                                             // white, red
        {8, 159, 63, 95},    {9, 127, 63, 95},                        // white, blue
        {10, 223, 159, 191}, {10, 200, 136, 168},                     // drones: red, cyan
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "slot " << c.slot << " shade " << int(c.shade));
        const auto tail = picture(4, c.slot, FROM_BEHIND, c.shade, 0, 0, 16 * UNIT);
        EXPECT_GT(count(tail, c.aux1), 100);
        const auto belly = picture(4, c.slot, FROM_BELOW, c.shade, 0, 0, 16 * UNIT);
        EXPECT_GT(count(belly, c.aux2), 100);
        EXPECT_GT(count(belly, c.shade), 100);  // the wings around it
    }
}

TEST_F(ModelTest, DronesShowBarrelsButNeverBeams) {
    netships.fireBits = 0x01FF;  // every pilot fired
    const fixed z = 16 * UNIT;
    // From above the right barrel runs from P3 (0, 4, 0) to the gun P1
    // (4, 4, 0): right is to the left on the screen, forward is up.
    for (int16_t slot : {int16_t{4}, int16_t{10}}) {
        SCOPED_TRACE(slot);
        const uint8_t shade = slot == 10 ? 223 : 95;
        const auto pic = picture(4, slot, FROM_ABOVE, shade, 0, 0, z);
        EXPECT_EQ(at(-4 * UNIT, 3 * UNIT, z), shade);  // on the barrel
        EXPECT_EQ(at(4 * UNIT, 3 * UNIT, z), shade);   // the left one
        // The beams run on from the guns straight up the screen.
        const uint8_t beam = slot == 10 ? 0 : BEAM;
        EXPECT_EQ(at(-4 * UNIT, 6 * UNIT, z), beam);
        EXPECT_EQ(at(4 * UNIT, 6 * UNIT, z), beam);
        EXPECT_EQ(count(pic, BEAM) > 0, slot != 10);
    }
    // A human ship that did not fire shows no beams.
    netships.fireBits = 0x01FF & ~(1u << 4);
    EXPECT_EQ(count(picture(4, 4, FROM_ABOVE, 95, 0, 0, z), BEAM), 0);
}

// The gun vertices of each type as (forward, right) in half model units;
// all lie at up = 0.
struct gun {
    int f, r;
};
const std::vector<gun> GUNS[8] = {
    {},
    {{8, 1}, {8, -1}},  // type 1: (4, 1/2, 0), (4, -1/2, 0)
    {{8, 4}, {8, -4}},  // type 2: (4, 2, 0), (4, -2, 0)
    {{2, 0}},           // type 3: (1, 0, 0)
    {{8, 8}, {8, -8}},  // type 4: (4, 4, 0), (4, -4, 0)
    {{8, 4}, {8, -4}},  // type 5: (4, 2, 0), (4, -2, 0)
    {{16, 0}},          // type 6: (8, 0, 0)
    {{16, 0}},          // type 7: (8, 0, 0)
};

TEST_F(ModelTest, BeamsAreDrawnBeforeTheHullWhenTheNoseFacesAway) {
    // The beams alone, drawn on an empty page, give their footprint. Drawn
    // after the hull, every footprint pixel shows the beam colour; drawn
    // before it, the hull keeps every pixel it covers. From behind the beams
    // run into the hull's outline. Type 5 is the other way round, and type 1
    // draws its beams first whatever its orientation.
    const fixed cx = UNIT, cy = -UNIT, cz = 16 * UNIT;
    int hiddenSomewhere = 0;
    for (int type = 1; type <= 7; ++type) {
        for (const bool behind : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << "type " << type << (behind ? " behind" : " front"));
            const axes& a = behind ? FROM_BEHIND : FROM_FRONT;
            startPicture();
            for (const gun& g : GUNS[type]) {
                const vec3 p = {cx + g.f * (a.f.x / 2) + g.r * (a.r.x / 2),
                                cy + g.f * (a.f.y / 2) + g.r * (a.r.y / 2),
                                cz + g.f * (a.f.z / 2) + g.r * (a.r.z / 2)};
                const vec3 tip = {p.x + 128 * a.f.x, p.y + 128 * a.f.y, p.z + 128 * a.f.z};
                drawEdge(&p, &tip, BEAM);
            }
            const std::vector<uint8_t> footprint(&videoPages[0][0][0],
                                                 &videoPages[0][0][0] + sizeof videoPages[0]);
            netships.fireBits = 1u << 2;
            const auto firing = picture(type, 2, a, 127, cx, cy, cz);
            netships.fireBits = 0;
            const auto quiet = picture(type, 2, a, 127, cx, cy, cz);
            const bool beamsLast = type != 1 && behind == (type == 5);
            int hidden = 0;
            for (size_t i = 0; i < firing.size(); ++i) {
                if (footprint[i] == 0) {
                    ASSERT_EQ(firing[i], quiet[i]);
                } else if (beamsLast || quiet[i] == 0) {
                    ASSERT_EQ(firing[i], BEAM);
                } else {
                    ASSERT_EQ(firing[i], quiet[i]);
                    ++hidden;
                }
            }
            if (behind) hiddenSomewhere += hidden > 0;
        }
    }
    EXPECT_EQ(hiddenSomewhere, 6);  // every type but type 5 hides beams behind its hull
}

// The order tests at their ties: a component of exactly 0 must draw the
// picture of the sign the rule sends it to. A tied axis lies in the screen
// plane, so the parts it orders overlap only when the ship is well off the
// view axis; the pose is compared with the same pose nudged by one unit
// either way, which moves a few pixels by rounding but flips the order of
// whole parts. The light is taken out (every face at its floor) so that
// only the drawing order shows.
enum class tiedaxis { forward, right, up };

struct tiecount {
    int poses = 0;     // poses where the order made a clear difference
    int failures = 0;  // of those, poses where the tie went the wrong way
};

int differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

tiecount checkTie(int type, tiedaxis which, int tieSign) {
    tiecount result;
    const double angles[] = {0.3, 1.1, 2.0, 2.9, 3.8, 4.6, 5.5};
    const double tilts[] = {-0.8, -0.35, 0.35, 0.8};
    const fixed offsets[][3] = {{-9 * UNIT, 4 * UNIT, 12 * UNIT}, {8 * UNIT, -4 * UNIT, 11 * UNIT}};
    netships.fireBits = 1u << 3;
    for (double a : angles) {
        for (double b : tilts) {
            // The tied axis lies in the screen plane at angle a; the other
            // two are turned by b out of it.
            const double ex = std::cos(a), ey = std::sin(a);
            const double px = -ey * std::cos(b), py = ex * std::cos(b), pz = std::sin(b);
            axes base;
            if (which == tiedaxis::forward)
                base = makeAxes(ex, ey, 0, px, py, pz);
            else if (which == tiedaxis::up)
                base = makeAxes(px, py, pz, ex, ey, 0);
            else  // U along p and F = p x e, so that R = F x U lies along e
                base = makeAxes(-pz * ey, pz * ex, px * ey - py * ex, px, py, pz);
            for (const auto& o : offsets) {
                std::vector<uint8_t> pics[3];
                for (int s = -1; s <= 1; ++s) {
                    axes v = base;
                    fixed& z = which == tiedaxis::forward ? v.f.z
                               : which == tiedaxis::up    ? v.u.z
                                                          : v.r.z;
                    z = s;
                    std::memset(videoPages, 0, sizeof videoPages);
                    objectBoxes[0].count = 0;
                    objectBoxes[0].entry[0] = EMPTY_BOX;
                    objectViewDir = {0, 0, 0};
                    modelForType(type)(3, &v.f, &v.r, &v.u, 191, o[0], o[1], o[2]);
                    pics[s + 1].assign(&videoPages[0][0][0],
                                       &videoPages[0][0][0] + sizeof videoPages[0]);
                }
                if (differing(pics[0], pics[2]) < 40) continue;
                result.poses++;
                const int same = differing(pics[1], pics[tieSign + 1]);
                const int other = differing(pics[1], pics[1 - tieSign]);
                if (!(same <= 8 && other >= 30)) result.failures++;
            }
        }
    }
    return result;
}

TEST_F(ModelTest, OrderTestsBreakTiesAsTheTypeRequires) {
    // Where the order of whole parts can show with the tied axis in the
    // screen plane: type 3's panels against its pod (R.z = 0 counts as
    // pointing at the eye, as in type 2), and type 6's beams and nose
    // against its fins (F.z = 0 counts as pointing at the eye, R.z = 0 and
    // U.z = 0 as pointing away, as in types 4 to 7).
    const struct {
        int type;
        tiedaxis axis;
        int tieSign;
    } cases[] = {
        {3, tiedaxis::right, -1},
        {6, tiedaxis::forward, -1},
        {6, tiedaxis::right, +1},
        {6, tiedaxis::up, +1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " axis " << int(c.axis));
        const tiecount t = checkTie(c.type, c.axis, c.tieSign);
        EXPECT_GT(t.poses, 0);
        EXPECT_EQ(t.failures, 0);
    }
}

TEST_F(ModelTest, FlatPanelsShowFromBothSides) {
    // Type 3's panels from either side, and the wings of types 4 and 5 from
    // above and below, keep their full outline.
    const fixed z = 16 * UNIT;
    const axes noseRight = makeAxes(1, 0, 0, 0, 1, 0);
    const axes noseLeft = makeAxes(-1, 0, 0, 0, 1, 0);
    EXPECT_EQ(count(picture(3, 1, noseRight, 159, 0, 0, z), 159),
              count(picture(3, 1, noseLeft, 159, 0, 0, z), 159));
    for (int type : {4, 5}) {
        SCOPED_TRACE(type);
        // The wing tip P3 (0, 4, 0) of type 4, or the wing of type 5 around
        // (1, 3, 0): main colour from both sides.
        const fixed f = type == 4 ? UNIT / 2 : UNIT;
        const fixed r = type == 4 ? 3 * UNIT + UNIT / 2 : 3 * UNIT;
        picture(type, 1, FROM_ABOVE, 159, 0, 0, z);
        EXPECT_EQ(at(-r, f, z), 159);
        picture(type, 1, FROM_BELOW, 159, 0, 0, z);
        EXPECT_EQ(at(r, f, z), 159);
    }
}

TEST_F(ModelTest, EverythingDrawnLiesInTheRecordedBox) {
    std::mt19937 gen(77);
    std::uniform_real_distribution<double> dir(-1.0, 1.0);
    std::uniform_int_distribution<int> pos(-12, 12);
    std::uniform_int_distribution<int> depth(5, 60);
    netships.fireBits = 0x01FF;
    for (int type = 1; type <= 7; ++type) {
        for (int i = 0; i < 60; ++i) {
            const axes a = makeAxes(dir(gen), dir(gen), dir(gen), dir(gen), dir(gen), dir(gen));
            const fixed cz = depth(gen) * UNIT;
            const fixed cx = pos(gen) * UNIT, cy = pos(gen) * UNIT / 2;
            startPicture();
            vec3 view = {cx, cy, cz};
            objectViewDir = *vecNormalize(&view);
            const int16_t slot = static_cast<int16_t>(i % 2 == 0 ? 10 : i % 9);
            modelForType(type)(slot, &a.f, &a.r, &a.u, 127, cx, cy, cz);
            const objectbox b = objectBoxes[0].entry[0];
            for (int y = 0; y < SCREEN_HEIGHT; ++y)
                for (int x = 0; x < SCREEN_WIDTH; ++x)
                    if (videoPages[0][y][x] != 0) {
                        ASSERT_TRUE(x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1)
                            << "type " << type << " pose " << i << " pixel " << x << "," << y;
                        ASSERT_TRUE(x >= 4 && x <= 315 && y >= 4 && y <= 159);
                    }
        }
    }
}

}  // namespace
