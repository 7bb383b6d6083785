// SPDX-License-Identifier: GPL-2.0-or-later
// The drones: the random walk of their turn rates, parking, flight and respawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/game.h"
#include "sim/drones.h"
#include "sim/flight.h"
#include "sim/random.h"
#include "sim/world.h"
#include "support/fresh_game.h"

namespace starwake {
namespace {

constexpr fixed ONE = FIXED_ONE;

class Drones : public testing::FreshGame {
protected:
    void SetUp() override {
        FreshGame::SetUp();
        configInfo.droneShield = 3;
        shipPosition = {0x10, 0x20, 0x30};
        for (int s = 0; s < SHIP_SLOTS; ++s) {
            shipstruct& d = ships[s];
            d.kind = s < numPlayers ? KIND_HUMAN : KIND_DRONE;
            d.radius = SHIP_RADIUS;
            d.shields = 3;
            d.pos = {s * 1000, 0, 0};
            d.forward = {ONE, 0, 0};
            d.up = {0, ONE, 0};
            d.right = {0, 0, ONE};  // forward x up
        }
        gameRandomSeed(7);
    }

    static bool sameState(randomstate a, randomstate b) { return a.s0 == b.s0 && a.s1 == b.s1; }
    static randomstate stateAfter(randomstate from, int draws) {
        const randomstate keep = gameRandomState();
        setGameRandomState(from);
        for (int i = 0; i < draws; ++i) gameRandom();
        const randomstate after = gameRandomState();
        setGameRandomState(keep);
        return after;
    }
};

TEST_F(Drones, RateStepUsesTheTruncatingRemainderOfTheLow16Bits) {
    // With the first state word 0 the next draw has the low 16 bits of the
    // second word, whatever its high bits.
    struct Case {
        int16_t rate;
        uint32_t draw;
        int16_t expected;
    };
    const Case cases[] = {
        {-5, 0x1234FFFF, -5},  // -1 % 4 = -1: step 0
        {-5, 0x0000FFFD, -9},  // -3: step -4
        {-5, 0x00000003, 1},   //  3: step 6
        {-5, 0x00000100, -3},  //  0: step 2
        {4, 0x0000FFFB, 0},    // -5 % 4 = -1: step -4
        {4, 0x00000002, 6},    //  2: step 2
        {4, 0x00000004, 2},    //  0: step -2
        {0, 0x00008001, -5},   // -32767 % 4 = -3: step -5 (unsigned would give +2)
        {0, 0x00000001, 2},   {0, 0x00007FFF, 5}, {0, 0xABCD0004, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw);
        setGameRandomState({0, c.draw});
        EXPECT_EQ(droneRateStep(c.rate), c.expected);
    }
}

TEST_F(Drones, ThreeDrawsPerLivingDroneAndParkedDronesWait) {
    ships[3].shields = 0;
    ships[3].rollRate = 5;
    const randomstate before = gameRandomState();
    flyDrones();
    EXPECT_TRUE(sameState(gameRandomState(), stateAfter(before, 7 * 3)));

    // Parked at the point farthest from the server's pilot, shields back.
    EXPECT_EQ(ships[3].pos.x, static_cast<int32_t>(0x10 + 0x7FFFFFFFu));
    EXPECT_EQ(ships[3].pos.y, static_cast<int32_t>(0x20 + 0x7FFFFFFFu));
    EXPECT_EQ(ships[3].pos.z, static_cast<int32_t>(0x30 + 0x7FFFFFFFu));
    EXPECT_EQ(ships[3].shields, 3);
    EXPECT_EQ(ships[3].rollRate, 5);
    EXPECT_EQ(ships[3].forward.x, ONE);

    // The first draw of a drone steps its roll rate, turning up and right
    // about the nose only.
    SetUp();
    randomstate rng = gameRandomState();
    const int16_t roll = droneRateStep(0);
    setGameRandomState(rng);
    flyDrones();
    EXPECT_EQ(ships[1].rollRate, roll);

    // With droneShield 0 the drones are parked again every frame.
    SetUp();
    configInfo.droneShield = 0;
    for (int s = 1; s < SHIP_SLOTS; ++s) ships[s].shields = 0;
    rng = gameRandomState();
    flyDrones();
    EXPECT_TRUE(sameState(gameRandomState(), rng));
    EXPECT_EQ(ships[8].shields, 0);
}

TEST_F(Drones, EachDroneDrawsRollPitchYawInTurnAndTurnsAboutItsOwnAxes) {
    // Two drones, slots 7 and 8, with distinct rates; no straightening in
    // frame 0. Replayed by hand: roll about the nose, pitch about the right
    // wing, yaw about the up vector, the first drone before the second.
    numPlayers = 7;
    const int16_t start[3] = {3, -4, 7};  // roll, pitch, yaw
    for (int s = 7; s < SHIP_SLOTS; ++s) {
        ships[s].rollRate = start[0];
        ships[s].pitchRate = start[1];
        ships[s].yawRate = start[2];
    }
    shipstruct expected[2] = {ships[7], ships[8]};
    const randomstate rng = gameRandomState();
    for (shipstruct& d : expected) {
        d.rollRate = droneRateStep(d.rollRate);
        rotatePair(&d.up, &d.right, &d.forward, d.rollRate);
        d.pitchRate = droneRateStep(d.pitchRate);
        rotatePair(&d.forward, &d.up, &d.right, d.pitchRate);
        d.yawRate = droneRateStep(d.yawRate);
        rotatePair(&d.forward, &d.right, &d.up, d.yawRate);
    }
    setGameRandomState(rng);
    flyDrones();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(7 + i);
        const shipstruct& d = ships[7 + i];
        EXPECT_EQ(d.rollRate, expected[i].rollRate);
        EXPECT_EQ(d.pitchRate, expected[i].pitchRate);
        EXPECT_EQ(d.yawRate, expected[i].yawRate);
        EXPECT_EQ(std::memcmp(&d.forward, &expected[i].forward, sizeof(vec3)), 0);
        EXPECT_EQ(std::memcmp(&d.up, &expected[i].up, sizeof(vec3)), 0);
        EXPECT_EQ(std::memcmp(&d.right, &expected[i].right, sizeof(vec3)), 0);
    }
}

TEST_F(Drones, NineHumanPlayersLeaveNoDrones) {
    numPlayers = 9;
    netships.killBits = 0x1FF;
    const randomstate rng = gameRandomState();
    const vec3 pos = ships[8].pos;
    flyDrones();
    respawnDrones();
    EXPECT_TRUE(sameState(gameRandomState(), rng));
    EXPECT_EQ(std::memcmp(&ships[8].pos, &pos, sizeof pos), 0);
}

TEST_F(Drones, APilotsShipTakenOverFliesOnAsADroneInSlotOrder) {
    // Three pilots; player 2 (slot 1) is lost. His ship goes on from its
    // last pose at the speed of its last move, is flown before the drones
    // of slots 3 to 8, and keeps a pilot's shields (never parked). Player
    // 3's ship is left alone.
    numPlayers = 3;
    netshipstruct pose{};
    pose.pos = {5000, 6000, 7000};
    pose.forward = {0, 0, ONE};
    pose.up = {ONE, 0, 0};
    pose.right = {0, ONE, 0};
    // A last move beyond the drones' speeds (a respawn's jump) is held to
    // them.
    takeOverSlot(1, pose, {INT32_MAX, INT32_MIN, INT32_MAX});
    EXPECT_EQ(ships[1].cruiseSpeed, 0xFFFFFF);
    ships[1].rollRate = 9;
    takeOverSlot(1, pose, {0x30000, 0, -0x40000});
    EXPECT_EQ(takenOverSlots, 1u << 1);
    EXPECT_EQ(ships[1].cruiseSpeed, 0x50000);
    EXPECT_EQ(ships[1].velocity.z, 0x50000);
    EXPECT_EQ(ships[1].rollRate, 0);
    EXPECT_EQ(std::memcmp(&ships[1].pos, &pose.pos, sizeof(vec3)), 0);

    ships[1].shields = 0;
    const shipstruct third = ships[2];
    shipstruct expected = ships[1];
    const randomstate rng = gameRandomState();
    expected.rollRate = droneRateStep(expected.rollRate);
    rotatePair(&expected.up, &expected.right, &expected.forward, expected.rollRate);
    setGameRandomState(rng);
    flyDrones();
    EXPECT_TRUE(sameState(gameRandomState(), stateAfter(rng, 7 * 3)));
    EXPECT_EQ(ships[1].rollRate, expected.rollRate);
    EXPECT_EQ(ships[1].shields, 0);
    // On along its nose at its cruise speed.
    EXPECT_GT(ships[1].velocity.z, 0x50000 - DRONE_ACCEL);
    EXPECT_EQ(ships[1].pos.z, 7000 + ships[1].velocity.z);
    EXPECT_EQ(std::memcmp(&ships[2], &third, sizeof third), 0);

    // Destroyed, it comes back as a pilot's ship does, not as a drone.
    const randomstate before = gameRandomState();
    netships.killBits = 1u << 1;
    respawnDrones();
    EXPECT_TRUE(sameState(gameRandomState(), before));
}

TEST_F(Drones, VelocityApproachesCruiseAlongTheNoseAndPositionWraps) {
    // A drone with cruise speed 0 turns on the spot: its velocity decays by
    // DRONE_ACCEL a frame and snaps to 0.
    ships[2].pos = {INT32_MAX, INT32_MIN, 0};
    ships[2].velocity = {0x100000, -0x50000, 0x20000};
    ships[2].cruiseSpeed = 0;
    flyDrones();
    EXPECT_EQ(ships[2].velocity.x, 0xC0000);
    EXPECT_EQ(ships[2].velocity.y, -0x10000);
    EXPECT_EQ(ships[2].velocity.z, 0);
    EXPECT_EQ(ships[2].pos.x, static_cast<int32_t>(0x7FFFFFFFu + 0xC0000u));
    EXPECT_EQ(ships[2].pos.y, static_cast<int32_t>(0x80000000u - 0x10000u));

    // From rest towards 0x400000 along the nose: one step a frame.
    SetUp();
    ships[5].cruiseSpeed = 0x400000;
    flyDrones();
    EXPECT_EQ(ships[5].velocity.x, DRONE_ACCEL);
    flyDrones();
    EXPECT_EQ(ships[5].velocity.x, 2 * DRONE_ACCEL);
}

TEST_F(Drones, EachDroneIsStraightenedInItsOwnNinthFrame) {
    // Forward vectors three quarters long: only the drone whose slot matches
    // frameCount mod 9 gets unit vectors back in this frame.
    for (int s = 1; s < SHIP_SLOTS; ++s) {
        ships[s].forward = {3 * (ONE / 4), 0, 0};
        ships[s].right = {0, 0, 3 * (ONE / 4)};
    }
    frameCount = 9 * 1000 + 4;
    flyDrones();
    for (int s = 1; s < SHIP_SLOTS; ++s) {
        SCOPED_TRACE(s);
        const fixed length = vecLength(&ships[s].forward);
        if (s == 4) {
            EXPECT_NEAR(length, ONE, 4);
            EXPECT_NEAR(vecLength(&ships[s].right), ONE, 4);
            EXPECT_NEAR(vecDot(&ships[s].up, &ships[s].forward), 0, 4);
        } else {
            EXPECT_NEAR(length, 3 * (ONE / 4), ONE / 64);  // turning alone keeps it short
        }
    }
}

TEST_F(Drones, DestroyedDronesComeBackAtRandomPlaces) {
    numPlayers = 2;
    netships.killBits = (1 << 0) | (1 << 3) | (1 << 7);
    for (int s = 0; s < SHIP_SLOTS; ++s) ships[s].shields = 0;
    ships[3].velocity = {1, 2, 3};
    ships[3].cruiseSpeed = 77;
    const randomstate rng = gameRandomState();
    int32_t draws[6];
    for (int32_t& d : draws) d = static_cast<int32_t>(gameRandom());
    setGameRandomState(rng);

    respawnDrones();
    EXPECT_EQ(ships[0].pos.x, 0);  // a human slot is not a drone's business
    EXPECT_EQ(ships[0].shields, 0);
    EXPECT_EQ(ships[3].pos.x, draws[0]);
    EXPECT_EQ(ships[3].pos.y, draws[1]);
    EXPECT_EQ(ships[3].pos.z, draws[2]);
    EXPECT_EQ(ships[7].pos.x, draws[3]);
    EXPECT_EQ(ships[7].pos.y, draws[4]);
    EXPECT_EQ(ships[7].pos.z, draws[5]);
    EXPECT_EQ(ships[3].shields, 3);
    EXPECT_EQ(ships[7].shields, 3);
    EXPECT_EQ(ships[5].shields, 0);
    EXPECT_EQ(ships[3].velocity.z, 3);
    EXPECT_EQ(ships[3].cruiseSpeed, 77);
    EXPECT_EQ(ships[3].forward.x, ONE);
}

}  // namespace
}  // namespace starwake
