// SPDX-License-Identifier: GPL-2.0-or-later
// Collisions of the pilot's ship with planets and ships, and the near list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sim/flight.h"
#include "sim/world.h"
#include "support/fresh_game.h"
#include "support/pilot_pose.h"

namespace starwake {
namespace {

constexpr fixed ONE = FIXED_ONE;
constexpr int32_t FAR = INT32_MIN;  // half the universe away on every axis

// The pilot looks along -z (right +x, up +y); every planet and ship starts
// half the universe away, out of reach and off the near list.
class Collisions : public testing::FreshGame {
protected:
    void SetUp() override {
        FreshGame::SetUp();
        testing::poseThePilotAlongMinusZ();
        for (planetstruct& p : planets) {
            p.kind = KIND_PLANET;
            p.pos = {FAR, FAR, FAR};
            p.radius = 0x200000;
            p.mass = 8;
        }
        for (int s = 0; s < SHIP_SLOTS; ++s) {
            ships[s].kind = s < numPlayers ? KIND_HUMAN : KIND_DRONE;
            ships[s].radius = SHIP_RADIUS;
            netships.ship[s].pos = {FAR, FAR, FAR};
        }
    }

    // Planet i with its centre `depth` relative units straight ahead of a
    // pilot at `from`; contact is at 0x800000 (radius 0x400000 plus the ship).
    static void planetAhead(int i, int32_t depth, int32_t mass, vec3 from = {0, 0, 0}) {
        if (from.x != 0 || from.y != 0 || from.z != 0) {
            const vec3 far{wrapAdd(from.x, FAR), wrapAdd(from.y, FAR), wrapAdd(from.z, FAR)};
            for (planetstruct& p : planets) p.pos = far;
            for (netshipstruct& n : netships.ship) n.pos = far;
        }
        planets[i].pos = {from.x, from.y, wrapSub(from.z, wrapMul(depth, 4))};
        planets[i].radius = 0x400000;
        planets[i].mass = mass;
        shipPosition = from;
    }
};

TEST_F(Collisions, MassFactorDecidesHowHardAPlanetPushes) {
    // Flying at 2^20 a frame into a planet 0x600000 ahead: contact was 2 frames
    // ago, the normal is straight back, and the whole closing speed is the
    // impulse. Mass 64 stops the ship exactly at the contact distance;
    // a massive planet (factor near 2) throws it back.
    struct Case {
        int32_t mass;
        fixed velocity, position;
    };
    const Case cases[] = {
        {64, 0, 0x800000},           // factor 1
        {39000, 1045140, 16749729},  // factor 78000 / 39064
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mass);
        SetUp();
        planetAhead(5, 0x600000, c.mass);
        shipVelocity = {0, 0, -0x100000};
        proximityPass();
        EXPECT_EQ(shipVelocity.x, 0);
        EXPECT_EQ(shipVelocity.y, 0);
        EXPECT_EQ(shipVelocity.z, c.velocity);
        EXPECT_EQ(shipPosition.x, 0);
        EXPECT_EQ(shipPosition.z, c.position);
        EXPECT_EQ(myShip.me.hitBits, 1);
    }
}

TEST_F(Collisions, ASmallPlanetTakesFourPassesAndTheNearListIsMeasuredAfterTheLast) {
    // Mass 8 gives the factor 16/72: each response keeps 7/9 of the closing
    // speed and of the depth, so four responses still leave the ship inside.
    planetAhead(5, 0x600000, 8);
    shipVelocity = {0, 0, -0x100000};
    proximityPass();
    // 2^20 x (7/9)^4 = 383 728, less what the truncations of four passes take.
    EXPECT_NEAR(-shipVelocity.z, 383728, 4);
    // Pushed back 8 x 2^20 x (1 - (7/9)^4) world units.
    EXPECT_NEAR(shipPosition.z, 5318794, 8);
    EXPECT_EQ(myShip.me.hitBits, 1);
    // The planet on the list is where it is now, not where the third pass saw it.
    ASSERT_EQ(nearCount, 1);
    EXPECT_EQ(nearList[0], &planets[5]);
    EXPECT_EQ(planets[5].dist, -(wrapSub(planets[5].pos.z, shipPosition.z) >> 2));
    EXPECT_LT(planets[5].dist, 0x800000);
    EXPECT_EQ(planets[5].relPos.z, planets[5].dist);  // straight ahead in camera space
}

TEST_F(Collisions, CollisionsAreResolvedAcrossTheWrap) {
    const vec3 starts[] = {{0, 0, 0},
                           {0, 0, INT32_MIN + 0x400000},
                           {INT32_MAX, INT32_MIN, 0x7FFFF000}};
    for (const vec3& from : starts) {
        SCOPED_TRACE(from.z);
        SetUp();
        planetAhead(9, 0x600000, 64, from);
        shipVelocity = {0, 0, -0x100000};
        proximityPass();
        EXPECT_EQ(shipVelocity.z, 0);
        EXPECT_EQ(shipPosition.x, from.x);
        EXPECT_EQ(shipPosition.y, from.y);
        EXPECT_EQ(shipPosition.z, wrapAdd(from.z, 0x800000));
    }
}

TEST_F(Collisions, ShipsPushLikeAPlanetOfFactorOneAndLendTheirAttitude) {
    // A drone 0x600000 ahead, coming at 2^20 a frame while the pilot sits still.
    netships.ship[3].pos = {0, 0, -4 * 0x600000};
    netships.ship[3].forward = {0, 0, ONE};
    netships.ship[3].up = {0, ONE, 0};
    netships.ship[3].right = {-ONE, 0, 0};
    ships[3].velocity = {0, 0, 0x100000};
    proximityPass();
    EXPECT_EQ(shipVelocity.z, 0x100000);
    EXPECT_EQ(shipPosition.z, 0x800000);
    EXPECT_EQ(myShip.me.hitBits, 1);
    EXPECT_EQ(ships[3].forward.z, ONE);
    EXPECT_EQ(ships[3].right.x, -ONE);

    // The pilot's own slot is never a collider: here player 4 owns slot 3.
    SetUp();
    playerNumber = 4;
    playerBit = 8;
    netships.ship[3].pos = {0, 0, 0};
    proximityPass();
    EXPECT_EQ(myShip.me.hitBits, 0);
    EXPECT_EQ(nearCount, 0);
}

TEST_F(Collisions, DegenerateContactsStayFinite) {
    // The ship sits at the very centre of a planet that moves with it: no
    // closing speed and no direction to push. Nothing may divide by zero or
    // turn an impossible value into a position.
    planets[0].pos = {0, 0, 0};
    planets[0].vel = {0x1000, 0, 0};
    shipVelocity = {0x1000, 0, 0};
    proximityPass();
    EXPECT_EQ(shipVelocity.x, 0x1000);
    EXPECT_EQ(shipPosition.x, 0);
    EXPECT_EQ(myShip.me.hitBits, 1);
    EXPECT_EQ(nearCount, 1);

    // A respawn inside a planet is pushed out over the next frames.
    SetUp();
    planetAhead(2, 0x100000, 39000);
    shipVelocity = {0, 0, -0x60000};
    for (int frame = 0; frame < 3; ++frame) {
        proximityPass();
        shipPosition.z = wrapAdd(shipPosition.z, shipVelocity.z);
    }
    myShip.me.hitBits = 0;
    proximityPass();
    EXPECT_EQ(myShip.me.hitBits, 0);
    EXPECT_GE(planets[2].dist, 0x800000);
}

TEST_F(Collisions, EmptyNearList) {
    lastNearCount = 77;
    proximityPass();
    EXPECT_EQ(nearCount, 0);
    EXPECT_EQ(lastNearCount, 0);
    EXPECT_EQ(myShip.me.hitBits, 0);
}

TEST_F(Collisions, NearListIsFarthestFirstWithTiesInTheSortsOwnOrder) {
    // Planets 0..7 straight ahead at these multiples of 0x1000000; the
    // quicksort and the final insertion sort leave the three at distance 5
    // in the order 5, 0, 2.
    const int32_t steps[8] = {5, 3, 5, 8, 1, 5, 8, 2};
    for (int i = 0; i < 8; ++i) planetAhead(i, steps[i] * 0x1000000, 64);
    // A drone to the right, just inside the near limit (0x18000000).
    netships.ship[2].pos = {4 * 0x17FFFFFF, 0, 0};
    proximityPass();
    const objecthead* expected[] = {&ships[2],   &planets[6], &planets[3], &planets[5], &planets[0],
                                    &planets[2], &planets[1], &planets[7], &planets[4]};
    ASSERT_EQ(nearCount, 9);
    EXPECT_EQ(lastNearCount, 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(nearList[i], expected[i]) << "entry " << i;
    // Distances replaced by lengths, positions turned into camera space.
    EXPECT_EQ(planets[6].dist, 0x8000000);
    EXPECT_EQ(planets[6].relPos.z, 0x8000000);
    EXPECT_EQ(ships[2].relPos.x, 0x17FFFFFF);
    EXPECT_EQ(ships[2].relPos.z, 0);

    // Just outside the limit the drone is left off.
    SetUp();
    netships.ship[2].pos = {4 * 0x18000000, 0, 0};
    proximityPass();
    EXPECT_EQ(nearCount, 0);
}

TEST_F(Collisions, SortNearListLeavesShortRangesAlone) {
    for (int i = 0; i < 3; ++i) {
        planets[i].dist = i;
        nearList[i] = &planets[i];
    }
    sortNearList(0, 2);
    EXPECT_EQ(nearList[0], &planets[0]);
    EXPECT_EQ(nearList[2], &planets[2]);
}

// The near list's own sorts: a quicksort, largest distance first, leaving
// ranges of three or fewer, then an insertion sort over the whole list.
void referenceSort(std::vector<objecthead*>& list, int lo, int hi) {
    if (hi - lo <= 2) return;
    const int32_t pivot = list[hi]->dist;
    int i = lo - 1;
    int j = hi;
    for (;;) {
        do ++i;
        while (list[i]->dist > pivot);
        do --j;
        while (list[j]->dist < pivot && j != lo);
        if (i >= j) break;
        std::swap(list[i], list[j]);
    }
    std::swap(list[i], list[hi]);
    referenceSort(list, lo, i - 1);
    referenceSort(list, i + 1, hi);
}

TEST_F(Collisions, NearListOrderIsTheSortsOwnFrameAfterFrame) {
    // Planets and drones scattered round the pilot, some on the axes at a
    // handful of distances (many exact ties), some anywhere (none); the pilot
    // drifts between frames, so records come and go and the order changes.
    // Every frame the list must be exactly what the two sorts make of the
    // records in the order they are appended.
    uint64_t random = 0x9E3779B97F4A7C15ull;
    const auto next = [&random]() {
        random ^= random >> 12;
        random ^= random << 25;
        random ^= random >> 27;
        return static_cast<uint32_t>((random * 0x2545F4914F6CDD1Dull) >> 32);
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        SetUp();
        const int tied = round % 4 == 3 ? 0 : 100;  // every fourth round without planned ties
        for (int i = 0; i < PLANET_COUNT + SHIP_SLOTS - 1; ++i) {
            vec3 rel{0, 0, 0};
            if (static_cast<int>(next() % 100) < tied) {
                const int32_t d = static_cast<int32_t>(0x2000000 + (next() % 4) * 0x2000000);
                const int32_t v = next() % 2 ? d : -d;
                if (next() % 3 == 0)
                    rel.x = v;
                else if (next() % 2)
                    rel.y = v;
                else
                    rel.z = v;
            } else {
                rel = {static_cast<int32_t>(next() % 0x20000000) - 0x10000000,
                       static_cast<int32_t>(next() % 0x20000000) - 0x10000000,
                       static_cast<int32_t>(next() % 0x20000000) - 0x10000000};
            }
            const vec3 pos{wrapMul(rel.x, 4), wrapMul(rel.y, 4), wrapMul(rel.z, 4)};
            if (i < PLANET_COUNT)
                planets[i].pos = pos;
            else
                netships.ship[i - PLANET_COUNT + 1].pos = pos;
        }
        for (int frame = 0; frame < 6; ++frame) {
            proximityPass();
            std::vector<objecthead*> expected;
            for (planetstruct& p : planets) {
                if (std::find(nearList, nearList + nearCount, &p) != nearList + nearCount)
                    expected.push_back(&p);
            }
            for (int s = 1; s < SHIP_SLOTS; ++s) {
                if (std::find(nearList, nearList + nearCount, &ships[s]) != nearList + nearCount)
                    expected.push_back(&ships[s]);
            }
            ASSERT_EQ(static_cast<int>(expected.size()), nearCount);
            referenceSort(expected, 0, nearCount - 1);
            for (int i = 1; i < nearCount; ++i) {
                for (int j = i; j > 0 && expected[j]->dist > expected[j - 1]->dist; --j) {
                    std::swap(expected[j], expected[j - 1]);
                }
            }
            for (int i = 0; i < nearCount; ++i)
                ASSERT_EQ(nearList[i], expected[i]) << "frame " << frame << " entry " << i;
            shipPosition.x =
                wrapAdd(shipPosition.x, static_cast<int32_t>(next() % 0x8000000) - 0x4000000);
            shipPosition.z =
                wrapAdd(shipPosition.z, static_cast<int32_t>(next() % 0x8000000) - 0x4000000);
        }
    }
}

}  // namespace
}  // namespace starwake
