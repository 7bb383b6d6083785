// The frame exchange of a game without clients.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/game.h"
#include "core/state.h"
#include "net/connection.h"
#include "net/exchange.h"
#include "sim/drones.h"
#include "sim/random.h"
#include "sim/world.h"

namespace starwake {
namespace {

constexpr fixed ONE = FIXED_ONE;

class Exchange : public ::testing::Test {
protected:
    void SetUp() override {
        resetGameState();
        configInfo.droneShield = 3;
        for (int s = 0; s < SHIP_SLOTS; ++s) {
            shipstruct& d = ships[s];
            d.shields = 3;
            d.pos = {s * 0x1000000, -s, s};
            d.forward = {ONE, 0, 0};
            d.up = {0, ONE, 0};
            d.right = {0, 0, ONE};
            d.cruiseSpeed = 0x100000 * s;
            netships.ship[s].kind = s == 0 ? KIND_HUMAN : KIND_DRONE;
        }
        myShip.me.kind = KIND_HUMAN;
        myShip.me.pos = {1, 2, 3};
        myShip.me.forward = {0, 0, ONE};
        myShip.me.score = 42;
        gameRandomSeed(5);
    }
};

TEST_F(Exchange, OnePlayerPublishesItselfAndTheFlownDrones) {
    myShip.regenBits = 1;
    myShip.fireBits = 1;
    myShip.me.hitBits = 1 << 6;
    netships.killBits = 0xFF;  // last frame's kills are not carried over
    netships.ship[4].hitBits = 0;
    netships.ship[4].score = 9;

    // The same drones flown on their own, for comparison.
    shipstruct start[SHIP_SLOTS];
    shipstruct expected[SHIP_SLOTS];
    std::memcpy(start, ships, sizeof ships);
    const randomstate rng = gameRandomState();
    flyDrones();
    std::memcpy(expected, ships, sizeof ships);
    const randomstate afterFlight = gameRandomState();
    std::memcpy(ships, start, sizeof ships);
    setGameRandomState(rng);

    exchangeFrame();

    EXPECT_EQ(gameRandomState().s0, afterFlight.s0);
    EXPECT_EQ(gameRandomState().s1, afterFlight.s1);
    EXPECT_EQ(netships.ship[0].pos.z, 3);
    EXPECT_EQ(netships.ship[0].forward.z, ONE);
    EXPECT_EQ(netships.ship[0].hitBits, 1 << 6);
    EXPECT_EQ(netships.ship[0].kind, KIND_HUMAN);
    for (int s = 1; s < SHIP_SLOTS; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(std::memcmp(&netships.ship[s].pos, &expected[s].pos, sizeof(vec3)), 0);
        EXPECT_EQ(std::memcmp(&netships.ship[s].forward, &expected[s].forward, sizeof(vec3)), 0);
        EXPECT_EQ(std::memcmp(&netships.ship[s].up, &expected[s].up, sizeof(vec3)), 0);
        EXPECT_EQ(std::memcmp(&netships.ship[s].right, &expected[s].right, sizeof(vec3)), 0);
        EXPECT_EQ(netships.ship[s].kind, KIND_DRONE);
    }
    EXPECT_EQ(netships.ship[4].score, 9);  // kind, hit bits and score stay as they were
    EXPECT_EQ(netships.regenBits, 1);
    EXPECT_EQ(netships.fireBits, 1);
    EXPECT_EQ(netships.hitBits, 1 << 6);
    EXPECT_EQ(netships.killBits, 0);
    EXPECT_EQ(startupTimeout, 0);
}

TEST_F(Exchange, TheFirstExchangeResetsTheScoresButSendsTheOldOne) {
    shipHits = 4;
    deaths = 2;
    shotsFired = 30;
    humanKills = 1;
    planetHits = 6;
    droneKills = 3;
    totalKills = 5;
    exchangeFrame();
    EXPECT_EQ(netships.ship[0].score, 42);
    EXPECT_EQ(shipHits, 0);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(shotsFired, 0);
    EXPECT_EQ(humanKills, 0);
    EXPECT_EQ(planetHits, 6);
    EXPECT_EQ(droneKills, 3);
    EXPECT_EQ(totalKills, 5);
    EXPECT_EQ(resetScoresRequest, 0);

    shipHits = 2;
    exchangeFrame();
    EXPECT_EQ(shipHits, 2);
}

}  // namespace
}  // namespace starwake
