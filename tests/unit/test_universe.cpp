// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "sim/lasers.h"
#include "sim/random.h"
#include "sim/universe.h"
#include "sim/world.h"
#include "support/fresh_game.h"

namespace starwake {

// Printing a vector in failure messages.
inline void PrintTo(const vec3& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline bool operator==(const vec3& a, const vec3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

namespace {

constexpr int16_t HUMAN_SHIELD = 12;
constexpr int16_t DRONE_SHIELD = 5;

// Everything generateUniverse draws, captured for comparison.
struct snapshot {
    std::vector<vec3> stars;
    std::vector<uint8_t> colours;
    std::vector<planetstruct> planetTable;
    std::vector<shipstruct> shipTable;
    vec3 ownPosition;
    randomstate after;
};

bool samePlanet(const planetstruct& a, const planetstruct& b) {
    return a.kind == b.kind && a.radius == b.radius && a.pos == b.pos && a.vel == b.vel &&
           a.mass == b.mass;
}

bool sameShip(const shipstruct& a, const shipstruct& b) {
    if (a.kind != b.kind || a.radius != b.radius || !(a.pos == b.pos) || a.shields != b.shields)
        return false;
    if (a.kind == KIND_HUMAN) return a.velocity == b.velocity;
    return a.forward == b.forward && a.up == b.up && a.right == b.right &&
           a.velocity == b.velocity && a.cruiseSpeed == b.cruiseSpeed &&
           a.pitchRate == b.pitchRate && a.yawRate == b.yawRate && a.rollRate == b.rollRate;
}

class Universe : public testing::FreshGame {
protected:
    void SetUp() override {
        FreshGame::SetUp();
        configInfo.humanShield = HUMAN_SHIELD;
        configInfo.droneShield = DRONE_SHIELD;
    }

    static snapshot build(uint32_t seed, int16_t players, int16_t me) {
        universeSeed = seed;
        numPlayers = players;
        playerNumber = me;
        generateUniverse();
        snapshot s;
        s.stars.assign(starDirections, starDirections + STAR_COUNT);
        s.colours.assign(starColours, starColours + STAR_COUNT);
        s.planetTable.assign(planets, planets + PLANET_COUNT);
        s.shipTable.assign(ships, ships + SHIP_SLOTS);
        s.ownPosition = shipPosition;
        s.after = gameRandomState();
        return s;
    }

    static void expectSameWorld(const snapshot& a, const snapshot& b) {
        EXPECT_TRUE(a.stars.size() == b.stars.size() &&
                    std::equal(a.stars.begin(), a.stars.end(), b.stars.begin()));
        EXPECT_EQ(a.colours, b.colours);
        for (int i = 0; i < PLANET_COUNT; ++i)
            EXPECT_TRUE(samePlanet(a.planetTable[i], b.planetTable[i])) << "planet " << i;
        for (int s = 0; s < SHIP_SLOTS; ++s)
            EXPECT_TRUE(sameShip(a.shipTable[s], b.shipTable[s])) << "slot " << s;
    }
};

// |a - b| within a few units.
bool near(int64_t a, int64_t b, int64_t units) { return a - b <= units && b - a <= units; }

// A unit vector normalised from a draw of length L is off by up to about
// 2^30 / L units, since the root of its length is exact only to one unit.
// Draws as short as the shortest accepted one (0x8000) are thus good only to
// 2^15 units; typical draws, near 2^28, to a few.
constexpr int64_t SHORT_DRAW_UNITS = 0x8000;
constexpr int64_t TYPICAL_UNITS = 64;

void expectBasis(const vec3& forward, const vec3& up, const vec3& right, int64_t units) {
    for (const vec3* v : {&forward, &up, &right}) {
        EXPECT_TRUE(near(vecLength(v), FIXED_ONE, units)) << vecLength(v);
    }
    EXPECT_TRUE(near(vecDot(&forward, &up), 0, units));
    EXPECT_TRUE(near(vecDot(&forward, &right), 0, units));
    EXPECT_TRUE(near(vecDot(&up, &right), 0, units));
    vec3 fu{};
    vecCross(&fu, &forward, &up);  // right = forward x up
    EXPECT_TRUE(near(fu.x, right.x, 2 * units) && near(fu.y, right.y, 2 * units) &&
                near(fu.z, right.z, 2 * units));
}

TEST_F(Universe, OwnShipStartsTheSameInEveryGame) {
    laserFlashDrawn = 1;
    hitMarkerShown = 1;
    clearViewRequest[0] = 1;
    clearViewRequest[1] = 0;
    initOwnShip();
    // From the zero state the first draws are tiny and rejected; the pilot
    // ends up facing almost exactly along +z.
    EXPECT_EQ(shipForward, (vec3{698130, 1052650, FIXED_ONE}));
    EXPECT_EQ(shipUp, (vec3{497285329, -951645957, 609626}));
    EXPECT_EQ(shipRight, (vec3{951645238, 497284244, -1106261}));
    // The unseeded draws are short, so this basis is only roughly unit.
    expectBasis(shipForward, shipUp, shipRight, SHORT_DRAW_UNITS);
    EXPECT_EQ(shipVelocity, (vec3{2727, 4112, 0x400000}));
    EXPECT_EQ(cruiseSpeed, 0x400000);
    EXPECT_EQ(shipSpeed, 0x400000);
    EXPECT_EQ(laserFlashDrawn, 0);
    EXPECT_EQ(hitMarkerShown, 0);
    EXPECT_EQ(clearViewRequest[0], 0);
    EXPECT_EQ(clearViewRequest[1], 1);

    // A second game in the same program starts from the same unseeded state.
    const mat3 first = shipBasis;
    gameRandomSeed(777);
    generateUniverse();
    setGameRandomState({0, 0});
    initOwnShip();
    for (int r = 0; r < 3; ++r) EXPECT_EQ(shipBasis.row[r], first.row[r]);
}

TEST_F(Universe, RandomUnitRejectsTinyDraws) {
    // Unseeded, the first triple (1, 1, 0x401) >> 3 is far too short; the
    // next ones are used.
    vec3 v{};
    randomUnit(&v);
    // The second triple, (256, 386, 393734), has length 393734 and is kept.
    EXPECT_EQ(v, (vec3{698130, 1052650, FIXED_ONE}));
    gameRandomSeed(12345);
    int rough = 0;
    for (int i = 0; i < 2000; ++i) {
        randomUnit(&v);
        ASSERT_TRUE(near(vecLength(&v), FIXED_ONE, SHORT_DRAW_UNITS)) << i;
        rough += !near(vecLength(&v), FIXED_ONE, TYPICAL_UNITS);
    }
    EXPECT_LE(rough, 20);
}

TEST_F(Universe, SeedZeroFigures) {
    const snapshot s = build(0, 1, 1);
    EXPECT_EQ(starDensity, 81);
    EXPECT_EQ(s.stars[0], (vec3{-740727, -759256867, -759245293}));
    EXPECT_EQ(s.stars[STAR_COUNT - 1], (vec3{473821038, 913114453, 307631481}));
    EXPECT_EQ(s.colours[STAR_COUNT - 1], 39);  // filled first
    EXPECT_EQ(s.colours[0], 27);
    // The rounding of the square lets the brightest 1023 of 2^18 draws reach
    // colour 40; this seed has 25 of them.
    int brightest = 0;
    for (uint8_t c : s.colours) brightest += c == 40;
    EXPECT_EQ(brightest, 25);

    const planetstruct& p0 = s.planetTable[0];
    EXPECT_EQ(p0.kind, KIND_PLANET);
    EXPECT_EQ(p0.pos, (vec3{-2138729313, 376479352, -1500321750}));
    EXPECT_EQ(p0.radius, 11638676);
    EXPECT_EQ(p0.vel, (vec3{356450, -1643268, -1790449}));
    EXPECT_EQ(p0.mass, 1367);
    const planetstruct& p127 = s.planetTable[127];
    EXPECT_EQ(p127.pos, (vec3{-379592691, -1227661773, -760863309}));
    EXPECT_EQ(p127.radius, 34749545);
    EXPECT_EQ(p127.vel, (vec3{567726, -887559, -1255829}));
    EXPECT_EQ(p127.mass, 36396);

    EXPECT_EQ(s.ownPosition, (vec3{-1754326531, -898354364, 1747885859}));
    EXPECT_EQ(s.shipTable[0].pos, s.ownPosition);

    const shipstruct& d1 = s.shipTable[1];
    EXPECT_EQ(d1.pos, (vec3{1802719214, 867204498, -473712467}));
    EXPECT_EQ(d1.forward, (vec3{-801595655, 99120346, -707489274}));
    EXPECT_EQ(d1.up, (vec3{-706437174, 48333760, 807175245}));
    EXPECT_EQ(d1.right, (vec3{106359930, 1068063907, 29130061}));
    EXPECT_EQ(d1.cruiseSpeed, 8551190);
    EXPECT_EQ(d1.velocity, (vec3{-6383841, 789386, -5634385}));
    const shipstruct& d8 = s.shipTable[8];
    EXPECT_EQ(d8.pos, (vec3{1454730333, 2068466149, -1143885740}));
    EXPECT_EQ(d8.forward, (vec3{916993173, 131919372, 542809645}));
    EXPECT_EQ(d8.cruiseSpeed, 6890743);
    EXPECT_EQ(d8.velocity, (vec3{5884808, 846593, 3483483}));

    // Every draw was made, in order: the generator ends where the rules say.
    EXPECT_EQ(s.after.s0, 0x97fd5dcbu);
    EXPECT_EQ(s.after.s1, 0x6924f713u);
}

TEST_F(Universe, FullHouseFigures) {
    const snapshot s = build(12345, 9, 9);
    EXPECT_EQ(s.stars[0], (vec3{-182620650, -555079951, -900809331}));
    EXPECT_EQ(s.planetTable[0].mass, 2160);
    EXPECT_EQ(s.shipTable[8].pos, (vec3{1903961052, -1058504782, -1855205571}));
    EXPECT_EQ(s.ownPosition, s.shipTable[8].pos);
    EXPECT_EQ(s.after.s0, 0xc0e87fb2u);
    EXPECT_EQ(s.after.s1, 0x916bcf3du);
}

TEST_F(Universe, InvariantsOverSeveralSeeds) {
    struct caseOf {
        uint32_t seed;
        int16_t players;
    };
    for (const caseOf c : {caseOf{0, 1}, caseOf{12345, 9}, caseOf{0xDEADBEEF, 1},
                           caseOf{0xFFFFFFFF, 4}, caseOf{2024, 1}}) {
        SCOPED_TRACE(c.seed);
        const snapshot s = build(c.seed, c.players, 1);
        int rough = 0;
        for (int i = 0; i < STAR_COUNT; ++i) {
            const vec3& v = s.stars[i];
            const int octant = 7 - i / STARS_PER_OCTANT;
            ASSERT_TRUE(near(vecLength(&v), FIXED_ONE, SHORT_DRAW_UNITS)) << i;
            rough += !near(vecLength(&v), FIXED_ONE, TYPICAL_UNITS);
            ASSERT_TRUE((octant & 1) ? v.x <= 0 : v.x >= 0) << i;
            ASSERT_TRUE((octant & 2) ? v.y <= 0 : v.y >= 0) << i;
            ASSERT_TRUE((octant & 4) ? v.z <= 0 : v.z >= 0) << i;
            ASSERT_GE(s.colours[i], 8) << i;
            ASSERT_LE(s.colours[i], 40) << i;
        }
        EXPECT_LE(rough, 4);  // seeds 0 and 1 begin with a few short draws
        for (const planetstruct& p : s.planetTable) {
            EXPECT_EQ(p.kind, KIND_PLANET);
            EXPECT_GE(p.radius, 0x200000);
            EXPECT_LT(p.radius, 0x2200000);
            EXPECT_LE(vecLength(&p.vel), 0x400000);
            EXPECT_GE(p.mass, 8);
            EXPECT_LE(p.mass, 39305);
        }
        for (int slot = 0; slot < SHIP_SLOTS; ++slot) {
            const shipstruct& ship = s.shipTable[slot];
            EXPECT_EQ(ship.radius, SHIP_RADIUS);
            if (slot < c.players) {
                EXPECT_EQ(ship.kind, KIND_HUMAN);
                EXPECT_EQ(ship.shields, HUMAN_SHIELD);
                EXPECT_EQ(ship.velocity, (vec3{0, 0, 0}));
                continue;
            }
            EXPECT_EQ(ship.kind, KIND_DRONE);
            EXPECT_EQ(ship.shields, DRONE_SHIELD);
            EXPECT_LT(ship.cruiseSpeed, 1 << 24);
            EXPECT_EQ(ship.pitchRate | ship.yawRate | ship.rollRate, 0);
            expectBasis(ship.forward, ship.up, ship.right, TYPICAL_UNITS);
            vec3 v{};
            vecScaleTo(&v, &ship.forward, ship.cruiseSpeed);
            EXPECT_EQ(ship.velocity, v);
        }
    }
}

TEST_F(Universe, SameInputsSameUniverse) {
    const snapshot a = build(4242, 3, 1);
    const vec3* buffer = starDirections;
    const uint8_t* colours = starColours;
    for (planetstruct& p : planets) p = planetstruct{};
    for (shipstruct& s : ships) s = shipstruct{};
    const snapshot b = build(4242, 3, 1);
    expectSameWorld(a, b);
    EXPECT_EQ(a.ownPosition, b.ownPosition);
    EXPECT_EQ(starDirections, buffer);  // the star buffers are made only once
    EXPECT_EQ(starColours, colours);

    // A zero seed counts as 1.
    expectSameWorld(build(0, 2, 1), build(1, 2, 1));
}

TEST_F(Universe, OnlyTheStartPositionDependsOnThePlayer) {
    const snapshot server = build(99, 4, 1);
    for (int16_t me : {2, 3, 4}) {
        const snapshot client = build(99, 4, me);
        expectSameWorld(server, client);
        EXPECT_EQ(client.ownPosition, client.shipTable[me - 1].pos);
        EXPECT_FALSE(client.ownPosition == server.ownPosition);
        EXPECT_EQ(client.after.s0, server.after.s0);
        EXPECT_EQ(client.after.s1, server.after.s1);
    }
}

TEST_F(Universe, PlayerFiguresOutsideTheTableStayInside) {
    // Nine slots whatever the server says: an oversized count makes nine
    // pilots, and a player number with no slot keeps the old position.
    const snapshot nine = build(5, 9, 9);
    shipPosition = vec3{1, 2, 3};
    const snapshot many = build(5, 40, 0);
    expectSameWorld(nine, many);
    EXPECT_EQ(many.ownPosition, (vec3{1, 2, 3}));
    const snapshot far = build(5, 9, 10);
    EXPECT_EQ(far.ownPosition, (vec3{1, 2, 3}));
    const snapshot none = build(5, -1, 1);
    for (const shipstruct& s : none.shipTable) EXPECT_EQ(s.kind, KIND_DRONE);
}

}  // namespace
}  // namespace starwake
