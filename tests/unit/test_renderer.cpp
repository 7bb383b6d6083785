// SPDX-License-Identifier: GPL-2.0-or-later
// The world renderer: the radar's angle table, the star field's half-sky and
// frustum, radar blips, planets, explosions, ships through their models, and
// the per-page lists of what was drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/fixed.h"
#include "core/game.h"
#include "devices/midi.h"
#include "devices/mpu401.h"
#include "render/models.h"
#include "render/renderer.h"
#include "sim/universe.h"
#include "sim/world.h"
#include "support/fresh_game.h"
#include "video/video.h"

using namespace starwake;

namespace {

constexpr uint8_t BACKGROUND = 230;  // a page colour no object uses

std::vector<uint8_t> midiBytes;

vec3 starBuffer[STAR_COUNT];
uint8_t starColourBuffer[STAR_COUNT];

fixed toFixed(double v) { return static_cast<fixed>(std::lround(v * 1073741823.0)); }

// A view basis (rows right, up, forward) looking along forward.
mat3 basisLookingAlong(double fx, double fy, double fz) {
    const double fl = std::sqrt(fx * fx + fy * fy + fz * fz);
    fx /= fl, fy /= fl, fz /= fl;
    // Any up not parallel to forward, made orthogonal to it.
    double ux = 0, uy = 1, uz = 0;
    if (std::fabs(fy) > 0.9) ux = 1, uy = 0;
    const double d = ux * fx + uy * fy + uz * fz;
    ux -= d * fx, uy -= d * fy, uz -= d * fz;
    const double ul = std::sqrt(ux * ux + uy * uy + uz * uz);
    ux /= ul, uy /= ul, uz /= ul;
    const double rx = fy * uz - fz * uy, ry = fz * ux - fx * uz, rz = fx * uy - fy * ux;
    return {{{toFixed(rx), toFixed(ry), toFixed(rz)},
             {toFixed(ux), toFixed(uy), toFixed(uz)},
             {toFixed(fx), toFixed(fy), toFixed(fz)}}};
}

const mat3 IDENTITY = {{{FIXED_ONE, 0, 0}, {0, FIXED_ONE, 0}, {0, 0, FIXED_ONE}}};

class RendererTest : public starwake::testing::FreshGame {
protected:
    void SetUp() override {
        FreshGame::SetUp();
        std::memset(videoPages, BACKGROUND, sizeof videoPages);
        setClipRect(4, 4, 315, 159);
        std::memset(starBuffer, 0, sizeof starBuffer);
        std::memset(starColourBuffer, 0, sizeof starColourBuffer);
        starDirections = starBuffer;
        starColours = starColourBuffer;
        shipBasis = IDENTITY;
        displaySwitchF3 = 1;
        midiBytes.clear();
        soundHooks = noSoundInterface();
        soundHooks.status = [] { return uint8_t{0}; };
        soundHooks.readData = [] { return uint8_t{0}; };
        soundHooks.writeData = [](uint8_t b) { midiBytes.push_back(b); };
    }
    void TearDown() override { soundHooks = noSoundInterface(); }

    // Puts a planet on the near list at a camera-space position.
    static planetstruct& addPlanet(int index, fixed x, fixed y, fixed z, fixed radius) {
        planetstruct& p = planets[index];
        p.kind = KIND_PLANET;
        p.radius = radius;
        p.relPos = {x, y, z};
        p.dist = vecLength(&p.relPos);
        nearList[nearCount++] = &p;
        return p;
    }
    static shipstruct& addShip(int slot, int16_t kind, fixed x, fixed y, fixed z) {
        shipstruct& s = ships[slot];
        s.kind = kind;
        s.radius = SHIP_RADIUS;
        s.relPos = {x, y, z};
        s.dist = vecLength(&s.relPos);
        s.forward = {0, 0, FIXED_ONE};
        s.up = {0, FIXED_ONE, 0};
        nearList[nearCount++] = &s;
        return s;
    }
    static uint8_t pixelAt(int x, int y) { return videoPages[0][y][x]; }
    static std::vector<uint8_t> view() {
        std::vector<uint8_t> v;
        for (int y = 4; y <= 159; ++y)
            v.insert(v.end(), &videoPages[0][y][4], &videoPages[0][y][316]);
        return v;
    }
};

// ---------------------------------------------------------------------------
// The radar's angle table

TEST(RadarAngleTable, EveryEntryIsTheArcCosineAsAFractionOfFourPi) {
    for (int i = 0; i < RADAR_ANGLE_ENTRIES; ++i) {
        const double angle = std::acos(1.0 - i / 512.0);
        const auto expected = static_cast<fixed>(std::llround(1073741824.0 * angle / (4 * M_PI)));
        ASSERT_EQ(radarAngleTable[i], expected) << "entry " << i;
    }
    EXPECT_EQ(radarAngleTable[0], 0);
    EXPECT_EQ(radarAngleTable[512], 0x08000000);   // a right angle
    EXPECT_EQ(radarAngleTable[1024], 0x10000000);  // straight behind
}

// ---------------------------------------------------------------------------
// The star field

// One star per block, block k's star a little right of the view axis by k
// steps and coloured 10 + k, so that the plots tell which blocks were drawn.
void oneStarPerBlockAhead(const mat3& basis) {
    for (int k = 0; k < 8; ++k) {
        const double s = 0.04 * (k - 3.5);
        vec3& d = starBuffer[STARS_PER_OCTANT * k];
        const vec3& r = basis.row[0];
        const vec3& f = basis.row[2];
        const double x = f.x / 1073741824.0 + s * r.x / 1073741824.0;
        const double y = f.y / 1073741824.0 + s * r.y / 1073741824.0;
        const double z = f.z / 1073741824.0 + s * r.z / 1073741824.0;
        const double l = std::sqrt(x * x + y * y + z * z);
        d = {toFixed(x / l), toFixed(y / l), toFixed(z / l)};
        starColourBuffer[STARS_PER_OCTANT * k] = static_cast<uint8_t>(10 + k);
    }
    starsChanged();
}

TEST_F(RendererTest, TheHalfSkyFacesTheDominantAxisOfTheView) {
    const double h = std::sqrt(0.5);
    const struct {
        double fx, fy, fz;
        unsigned mask;
    } cases[] = {
        {0, 0, 1, 0xF0},        {0, 0, -1, 0x0F},        {1, 0, 0, 0xAA}, {-1, 0, 0, 0x55},
        {0, 1, 0, 0xCC},        {0, -1, 0, 0x33},        {h, h, 0, 0xCC},  // x and y tie: y
        {-h, 0, h, 0xF0},       {0, -h, -h, 0x0F},                         // ties with z: z
        {0.6, 0.5, -0.3, 0xAA}, {0.2, -0.5, 0.45, 0x33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fx << " " << c.fy << " " << c.fz);
        SetUp();
        shipBasis = basisLookingAlong(c.fx, c.fy, c.fz);
        oneStarPerBlockAhead(shipBasis);
        starDensity = 1;
        drawStarField();
        // Blocks are visited from 7 down to 0.
        std::vector<int> blocks;
        for (int i = 0; i < starPlots[0].count; ++i) {
            const starplot& p = starPlots[0].entry[i];
            blocks.push_back(pixelAt(p.column, p.row) - 10);
        }
        std::vector<int> expected;
        for (int k = 7; k >= 0; --k)
            if ((c.mask >> k) & 1) expected.push_back(k);
        EXPECT_EQ(blocks, expected);
    }
}

TEST_F(RendererTest, StarsInsideTheFrustumOnlyAndStrictlySo) {
    // With the plain basis a star's direction is its camera position.
    const struct {
        vec3 dir;
        bool drawn;
        int column, row;
    } cases[] = {
        {{0, 0, FIXED_ONE}, true, 159, 81},
        {{0x20000000 - 1, 0, 0x20000000}, true, 315, 81},  // just inside the right edge
        {{0x20000000, 0, 0x20000000}, false, 0, 0},        // on it
        {{-0x20000000, 0, 0x20000000}, false, 0, 0},       // on the left edge
        {{0, 0x10000000 - 1, 0x20000000}, true, 159, 4},   // just inside the top
        {{0, 0x10000000, 0x20000000}, false, 0, 0},        // on it
        {{0, -0x10000000, 0x20000000}, false, 0, 0},       // on the bottom
        {{0, 0, -FIXED_ONE}, false, 0, 0},                 // behind
        {{0, 0, 0}, false, 0, 0},                          // nowhere
    };
    for (const auto& c : cases) {
        SetUp();
        starBuffer[STARS_PER_OCTANT * 7] = c.dir;  // block 7 is in the forward half
        starColourBuffer[STARS_PER_OCTANT * 7] = 33;
        starsChanged();
        starDensity = 1;
        drawStarField();
        ASSERT_EQ(starPlots[0].count, c.drawn ? 1 : 0)
            << c.dir.x << " " << c.dir.y << " " << c.dir.z;
        if (c.drawn) {
            EXPECT_EQ(starPlots[0].entry[0].column, c.column);
            EXPECT_EQ(starPlots[0].entry[0].row, c.row);
            EXPECT_EQ(pixelAt(c.column, c.row), 33);
        }
    }
}

TEST_F(RendererTest, StarDensityAndPages) {
    // Every star of the four forward blocks straight ahead.
    for (int n = 0; n < STAR_COUNT; ++n) {
        starBuffer[n] = {0, 0, FIXED_ONE};
        starColourBuffer[n] = 20;
    }
    starsChanged();
    starDensity = 0;
    drawStarField();
    EXPECT_EQ(starPlots[0].count, 0);
    EXPECT_EQ(pixelAt(159, 81), BACKGROUND);

    starDensity = 640;
    drawStarField();
    EXPECT_EQ(starPlots[0].count, 4 * 640);

    // The odd page keeps its own list; the even page's is left alone.
    drawPage = 1;
    starDensity = 100;
    drawStarField();
    EXPECT_EQ(starPlots[1].count, 400);
    EXPECT_EQ(starPlots[0].count, 4 * 640);
}

// ---------------------------------------------------------------------------
// Radar blips

TEST_F(RendererTest, RadarBlipsLieAtTheAngleFromTheViewAxis) {
    const struct {
        fixed x, y, z;
        int column, row;
    } cases[] = {
        {1 << 28, 0, 0, 177, 202},           // straight right: a quarter turn out
        {0, 1 << 28, 0, 159, 184},           // straight up
        {1 << 20, 0, -(1 << 28), 195, 202},  // behind and slightly right: on the rim
        {1 << 20, 0, 1 << 28, 160, 202},     // almost ahead: one step from the centre
        {-(1 << 28), 0, 0, 142, 202},        // straight left
        {0, -(1 << 28), 0, 159, 219},        // straight down
        // On the view axis (h = 0), no defined direction: ahead, the
        // centre; behind, the lowest point of the rim, never the centre.
        {0, 0, 1 << 28, 159, 202},              // dead ahead
        {20000, -20000, 1 << 26, 159, 202},     // ahead, both squares round to 0
        {0, 0, -(1 << 28), 159, 237},           // dead behind
        {20000, 20000, -(1 << 26), 159, 237},   // behind, both squares round to 0
        {0, 0, -1, 159, 237},                   // behind, a hair from the eye
        {0, -(1 << 20), -(1 << 28), 159, 237},  // behind and slightly down: the same point
    };
    displaySwitchF3 = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << " " << c.y << " " << c.z);
        SetUp();
        addPlanet(0, c.x, c.y, c.z, 0x200000);
        renderWorld();
        EXPECT_EQ(radarBlips[0].count, 1);
        EXPECT_EQ(radarBlips[0].entry[0].column, c.column);
        EXPECT_EQ(radarBlips[0].entry[0].row, c.row);
    }
}

TEST_F(RendererTest, BlipsOfObjectsWithoutAnAngleStayOnTheRadar) {
    // At the eye (dist 0), and with a distance that rounding left below |cz|.
    addPlanet(0, 0, 0, 0, 0x200000);
    planetstruct& p = addPlanet(1, 1 << 16, 0, 1 << 28, 0x200000);
    p.dist = (1 << 28) - (1 << 22);
    planetstruct& q = addPlanet(2, 1 << 16, 0, -(1 << 28), 0x200000);
    q.dist = (1 << 28) - (1 << 22);
    renderWorld();
    EXPECT_EQ(radarBlips[0].entry[0].column, 159);
    EXPECT_EQ(radarBlips[0].entry[0].row, 202);
    EXPECT_EQ(radarBlips[0].entry[1].column, 159);  // the table's first entry: the centre
    EXPECT_EQ(radarBlips[0].entry[1].row, 202);
    EXPECT_EQ(radarBlips[0].entry[2].column, 195);  // its last: the rim
    EXPECT_EQ(radarBlips[0].entry[2].row, 202);
}

TEST_F(RendererTest, BlipColoursByKindAndSwitch) {
    // All beside the eye, so that only the blips are drawn, each on its own
    // pixel.
    const fixed d = 1 << 28;  // dist >> 23 = 32, dist >> 24 = 16
    const struct {
        const char* what;
        int16_t f2, f3, credits;
        uint8_t planet, drone, human;  // the blip colours; BACKGROUND: none
    } cases[] = {
        {"F2 on, F3 on", 1, 1, 0, uint8_t(63 - 32), 223 - 16, 159},
        {"F2 off", 0, 1, 0, uint8_t(63 - 32), 223 - 16, 159 - 16},
        {"F3 off", 1, 0, 0, BACKGROUND, 223 - 16, 159},
        {"credits", 1, 1, 1, BACKGROUND, BACKGROUND, BACKGROUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        displaySwitchF2 = c.f2;
        displaySwitchF3 = c.f3;
        creditsOn = c.credits;
        numPlayers = 2;
        addPlanet(0, 0, d, 0, 0x200000);   // straight up: 159, 184
        addShip(5, KIND_DRONE, d, 0, 0);   // straight right: 177, 202
        addShip(1, KIND_HUMAN, -d, 0, 0);  // straight left: 142, 202
        for (int i = 0; i < 3; ++i) radarBlips[0].entry[i].savedColour = 77;
        renderWorld();
        EXPECT_EQ(radarBlips[0].count, 3);
        EXPECT_EQ(pixelAt(159, 184), c.planet);
        EXPECT_EQ(pixelAt(177, 202), c.drone);
        EXPECT_EQ(pixelAt(142, 202), c.human);
        // What a blip replaced is kept; a planet left off saves 0; under the
        // credits nothing is saved at all.
        const uint8_t planetSaved = c.credits ? 77 : (c.f3 ? BACKGROUND : 0);
        EXPECT_EQ(radarBlips[0].entry[0].savedColour, planetSaved);
        EXPECT_EQ(radarBlips[0].entry[1].savedColour, c.credits ? 77 : BACKGROUND);
        EXPECT_EQ(radarBlips[0].entry[2].savedColour, c.credits ? 77 : BACKGROUND);
        EXPECT_EQ(objectBoxes[0].count, 0);  // none of them is in view
    }
}

// ---------------------------------------------------------------------------
// Visibility and boxes

TEST_F(RendererTest, OnlyObjectsBeyondTheNearDistanceAndInTheFrustumAreDrawn) {
    const struct {
        fixed x, y, z, r;
        bool drawn;
    } cases[] = {
        {0, 0, 0x400000, 0x200000, false},           // at the near distance
        {0, 0, 0x400001, 0x200000, true},            // just beyond it
        {0, 0, -0x1000000, 0x200000, false},         // behind the eye
        {0x1200000, 0, 0x1000000, 0x200001, true},   // x - r just inside x < z
        {0x1200000, 0, 0x1000000, 0x200000, false},  //   and on it
        {0, 0xA00000, 0x1000000, 0x200001, true},    // y - r just inside y < z/2
        {0, 0xA00000, 0x1000000, 0x200000, false},
        {0, -0xA00000, 0x1000000, 0x200001, true},    // the bottom, strict
        {-0x1200000, 0, 0x1000000, 0x200000, false},  // the left, strict
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << std::hex << c.x << " " << c.y << " " << c.z << " r " << c.r);
        SetUp();
        displaySwitchF3 = 0;
        addPlanet(0, c.x, c.y, c.z, c.r);
        renderWorld();
        EXPECT_EQ(radarBlips[0].count, 1);  // a blip either way
        EXPECT_EQ(objectBoxes[0].count, c.drawn ? 1 : 0);
        const objectbox next = objectBoxes[0].entry[objectBoxes[0].count];
        EXPECT_EQ(next.x0, EMPTY_BOX.x0);  // the next entry is ready and empty
        EXPECT_EQ(next.y1, EMPTY_BOX.y1);
    }
}

TEST_F(RendererTest, PlanetBoxIsClampedToTheView) {
    displaySwitchF3 = 0;
    addPlanet(0, 0x1000000, 0, 0x1000000, 0x1000000);  // on the right edge, rad 156
    addPlanet(1, 0, 0, 0x2000000, 0x200000);           // small, in the middle
    renderWorld();
    ASSERT_EQ(objectBoxes[0].count, 2);
    const objectbox a = objectBoxes[0].entry[0];
    EXPECT_EQ(a.x0, 315 - 156);
    EXPECT_EQ(a.y0, 4);
    EXPECT_EQ(a.x1, 315);
    EXPECT_EQ(a.y1, 159);
    const objectbox b = objectBoxes[0].entry[1];  // rad 156 * 2^21 / 2^25 = 9.75: 10
    EXPECT_EQ(b.x0, 159 - 10);
    EXPECT_EQ(b.y0, 81 - 10);
    EXPECT_EQ(b.x1, 159 + 10);
    EXPECT_EQ(b.y1, 81 + 10);
    EXPECT_EQ(pixelAt(159, 81), 63 - (planets[1].dist >> 23) - (planets[1].dist >> 25));
}

TEST_F(RendererTest, ShadedPlanetsAreFourDiscs) {
    // Distances chosen so that the planet's shade comes to 52 and to 6:
    // 63 - (dist >> 23) - (dist >> 25).
    displaySwitchF3 = 0;
    asteroidShading = 1;
    {
        addPlanet(0, 0, 0, 9 << 23, 0x2000000);  // shade 52, radius 69 pixels
        renderWorld();
        // Rings out to 41, 51, 61 and 69 pixels along the centre row.
        const struct {
            int dx;
            uint8_t colour;
        } ring[] = {{0, 52}, {40, 52}, {46, 50}, {56, 48}, {65, 44}, {69, 44}, {70, BACKGROUND}};
        for (const auto& r : ring) {
            EXPECT_EQ(pixelAt(159 + r.dx, 81), r.colour) << r.dx;
            EXPECT_EQ(pixelAt(159 - r.dx, 81), r.colour) << -r.dx;
        }
    }
    SetUp();
    displaySwitchF3 = 0;
    asteroidShading = 1;
    {
        addPlanet(0, 0, 0, 46 << 23, 0x2000000);  // shade 6, radius 14 pixels
        renderWorld();
        // 6 - 8 stops at 0; then 2, 4 and 6, out to 14, 12, 10 and 8 pixels.
        const struct {
            int dx;
            uint8_t colour;
        } ring[] = {{0, 6},  {8, 6},  {9, 4},  {10, 4},         {11, 2},
                    {12, 2}, {13, 0}, {14, 0}, {15, BACKGROUND}};
        for (const auto& r : ring) EXPECT_EQ(pixelAt(159 + r.dx, 81), r.colour) << r.dx;
    }
}

// ---------------------------------------------------------------------------
// Ships and explosions

TEST_F(RendererTest, AShipDestroyedThisFrameIsAnExplosionWithASound) {
    displaySwitchF3 = 0;
    numPlayers = 1;
    for (int type = 1; type <= 7; ++type) {
        SCOPED_TRACE(type);
        SetUp();
        midiState = 1;
        numPlayers = 2;
        configInfo.shipTypes[2] = static_cast<int16_t>(type);
        addShip(1, KIND_HUMAN, 0, 0, 1 << 25);  // rad = 156 * 2^23 / 2^25 = 39
        netships.killBits = 1u << 1;
        renderWorld();
        EXPECT_EQ(pixelAt(159, 81), 223);  // the yellow core, 19 pixels
        EXPECT_EQ(pixelAt(159 + 19, 81), 223);
        EXPECT_EQ(pixelAt(159 + 20, 81), 159);  // the red ball, 39 pixels
        EXPECT_EQ(pixelAt(159 - 39, 81), 159);
        EXPECT_EQ(pixelAt(159 - 40, 81), BACKGROUND);
        ASSERT_EQ(objectBoxes[0].count, 1);
        const objectbox b = objectBoxes[0].entry[0];
        EXPECT_EQ(b.x0, 120);
        EXPECT_EQ(b.y0, 42);
        EXPECT_EQ(b.x1, 198);
        EXPECT_EQ(b.y1, 120);
        EXPECT_EQ(midiBytes, (std::vector<uint8_t>{0x99, 99, 127}));
    }
    // Without MIDI the explosion is silent; behind the eye it is neither
    // drawn nor heard.
    SetUp();
    addShip(1, KIND_DRONE, 0, 0, 1 << 25);
    addShip(2, KIND_DRONE, 0, 0, -(1 << 25));
    netships.killBits = (1u << 1) | (1u << 2);
    renderWorld();
    EXPECT_EQ(pixelAt(159, 81), 223);
    EXPECT_TRUE(midiBytes.empty());
    midiState = 1;
    nearCount = 1;
    nearList[0] = &ships[2];
    renderWorld();
    EXPECT_TRUE(midiBytes.empty());
}

// The picture a model routine draws on its own, for comparison.
std::vector<uint8_t> modelPicture(modelroutine draw, int16_t slot, const shipstruct& s,
                                  uint8_t shade) {
    std::memset(videoPages, BACKGROUND, sizeof videoPages);
    objectBoxes[0].count = 0;
    objectBoxes[0].entry[0] = EMPTY_BOX;
    vec3 f = s.forward, u = s.up, r;
    vecCross(&r, &f, &u);
    vecShiftRight(&f, 10);
    vecShiftRight(&u, 10);
    vecShiftRight(&r, 10);
    objectViewDir = s.relPos;
    vecNormalize(&objectViewDir);
    draw(slot, &f, &r, &u, shade, s.relPos.x, s.relPos.y, s.relPos.z);
    std::vector<uint8_t> v;
    for (int y = 4; y <= 159; ++y) v.insert(v.end(), &videoPages[0][y][4], &videoPages[0][y][316]);
    return v;
}

TEST_F(RendererTest, DronesAndPilotsChooseTheirModelAndColour) {
    // A drone's model follows its slot and it is drawn as slot 10; a pilot's
    // follows the ship type the server handed out, in the slot's colour.
    // (The basis is the plain one, so world axes are camera axes.)
    const fixed z = 0x1800000;
    const int32_t dist = z;  // on the view axis
    displaySwitchF3 = 0;
    numPlayers = 3;
    configInfo.shipTypes[3] = 6;
    configInfo.shipTypes[2] = 0;  // out of range: the delta wing
    netships.fireBits = 0x1FF;
    const struct {
        int slot;
        int16_t kind;
        modelroutine model;
        int16_t modelSlot;
        uint8_t shade;
    } cases[] = {
        {4, KIND_DRONE, drawModel5, 10, uint8_t(223 - (dist >> 24) - (dist >> 26))},
        {7, KIND_DRONE, drawModel1, 10, uint8_t(223 - (dist >> 24) - (dist >> 26))},
        {8, KIND_DRONE, drawModel2, 10, uint8_t(223 - (dist >> 24) - (dist >> 26))},
        {2, KIND_HUMAN, drawModel6, 2, uint8_t(127 - (dist >> 24) - (dist >> 26))},
        {1, KIND_HUMAN, drawModel7, 1, uint8_t(159 - (dist >> 24) - (dist >> 26))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        nearCount = 0;
        shipstruct& s = addShip(c.slot, c.kind, 0, 0, z);
        s.forward = {0x1A000000, -0x10000000, 0x30000000};
        vecNormalize(&s.forward);
        s.up = {0, FIXED_ONE, 0x5555555};
        vecNormalize(&s.up);
        std::memset(videoPages, BACKGROUND, sizeof videoPages);
        renderWorld();
        ASSERT_EQ(objectBoxes[0].count, 1);
        const auto rendered = view();
        EXPECT_EQ(rendered, modelPicture(c.model, c.modelSlot, s, c.shade));
        EXPECT_NE(rendered, modelPicture(drawModel3, c.modelSlot, s, c.shade));
    }
}

TEST_F(RendererTest, ShipAxesAreTurnedIntoTheView) {
    // Looking along world +x, a ship at world +x flying along world -z is
    // seen flying right to left across the view.
    shipBasis = {{{0, 0, -FIXED_ONE}, {0, FIXED_ONE, 0}, {FIXED_ONE, 0, 0}}};
    displaySwitchF3 = 0;
    numPlayers = 1;
    shipstruct& s = addShip(5, KIND_DRONE, 0, 0, 0x1800000);  // camera-space position
    s.forward = {0, 0, -FIXED_ONE};                           // world: camera +x
    s.up = {0, FIXED_ONE, 0};
    renderWorld();
    const auto rendered = view();
    shipstruct seen = s;
    seen.forward = {FIXED_ONE, 0, 0};
    const auto shade = static_cast<uint8_t>(223 - (s.dist >> 24) - (s.dist >> 26));
    EXPECT_EQ(rendered, modelPicture(drawModel6, 10, seen, shade));
}

TEST_F(RendererTest, ObjectsAreDrawnFarthestFirstWithOneBoxEach) {
    // A planet behind a nearer planet: the nearer one paints over it. Each
    // drawn object gets its box, followed by one empty entry.
    displaySwitchF3 = 0;
    addPlanet(0, 0, 0, 0x4000000, 0x2000000);  // far, large
    addPlanet(1, 0, 0, 0x1000000, 0x200000);   // near, small
    addPlanet(2, 0, 0, -0x1000000, 0x200000);  // behind: no box
    renderWorld();
    EXPECT_EQ(pixelAt(159, 81), uint8_t(63 - (planets[1].dist >> 23) - (planets[1].dist >> 25)));
    ASSERT_EQ(objectBoxes[0].count, 2);
    EXPECT_GT(objectBoxes[0].entry[0].x1 - objectBoxes[0].entry[0].x0,
              objectBoxes[0].entry[1].x1 - objectBoxes[0].entry[1].x0);
    EXPECT_EQ(objectBoxes[0].entry[2].x0, EMPTY_BOX.x0);
    EXPECT_EQ(objectBoxes[0].entry[2].x1, EMPTY_BOX.x1);
    // The other page's lists are untouched.
    EXPECT_EQ(objectBoxes[1].count, 0);
    EXPECT_EQ(radarBlips[1].count, 0);
}

}  // namespace
