// SPDX-License-Identifier: GPL-2.0-or-later
// The laser's heat, firing and hit test, the merged events with deaths and
// respawns, and the score.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/game.h"
#include "devices/keyboard.h"
#include "devices/midi.h"
#include "devices/mpu401.h"
#include "sim/lasers.h"
#include "sim/random.h"
#include "sim/world.h"
#include "support/fresh_game.h"
#include "support/midi_capture.h"
#include "video/video.h"

namespace starwake {
namespace {

constexpr fixed ONE = FIXED_ONE;

class Lasers : public testing::FreshGame {
protected:
    // The base reset has to come first, or it would undo the values set here. Tests also call this
    // in mid-body to start a fresh case, so anything they set themselves, such as numPlayers or
    // the space key, must be set again afterwards.
    void SetUp() override {
        FreshGame::SetUp();
        // Shots and overheat warnings happen only when drawPage is 1, so tests start on a drawing
        // frame.
        drawPage = 1;
        configInfo.laserOverheat = 1;
        configInfo.humanShield = 5;
        configInfo.droneShield = 3;
        for (int s = 0; s < SHIP_SLOTS; ++s) {
            ships[s].radius = SHIP_RADIUS;
            // Three shields mean that a single hit is not a kill unless a test lowers them.
            ships[s].shields = 3;
        }
        shipForward = {0, 0, ONE};
        gameRandomSeed(99);
    }
    testing::MidiCapture midi;

    // The list holds pointers to the records, and a record's place in it is the index
    // laserTarget() returns. With x and y at 0 the record lies straight ahead.
    static void listRecord(objecthead& rec, fixed x, fixed y, fixed z, int32_t radius) {
        rec.relPos = {x, y, z};
        rec.radius = radius;
        rec.dist = z;
        nearList[nearCount++] = &rec;
    }
    // The kind is chosen from numPlayers at the time of the call, so numPlayers must be set before
    // a ship is listed.
    static void listShip(int s, fixed z) {
        ships[s].kind = s < numPlayers ? KIND_HUMAN : KIND_DRONE;
        listRecord(ships[s], 0, 0, z, SHIP_RADIUS);
    }
    static void listPlanet(int i, fixed z) {
        planets[i].kind = KIND_PLANET;
        listRecord(planets[i], 0, 0, z, 0x400000);
    }
    // Capture is started only by the tests that compare the bytes sent.
    void useMidi() { midi.start(); }
};

TEST_F(Lasers, ContinuousFireHeatsOverheatsAndRecovers) {
    // Heat after shot n is 3n + 1; shot 22 (heat 67) overheats the laser,
    // which comes back at heat 39, 28 drawing frames later.
    keyTable[SC_SPACE] = {1, 1};
    std::vector<int> heatAfterShot;
    std::vector<int> drawingFrameOfShot;
    int drawingFrame = 0;
    // The limit of 200 frames ends the loop if the laser never recovers. Shot 22 falls on drawing
    // frame 22 and shot 23 on drawing frame 50, so about 100 frames are enough.
    for (int frame = 0; frame < 200 && heatAfterShot.size() < 23; ++frame) {
        drawPage = static_cast<int16_t>(frame & 1);
        if (drawPage == 1) ++drawingFrame;
        // A drawing frame cools the laser by 1 and a shot adds 4, a net gain of 3. From cold, the
        // first shot gives 4, the second 4 - 1 + 4 = 7, and shot 22 gives 67.
        laserCooling();
        const int16_t before = shotsFired;
        fireLaser();
        if (shotsFired != before) {
            heatAfterShot.push_back(laserHeat);
            drawingFrameOfShot.push_back(drawingFrame);
            // The flag must rise with shot 22 and be down again by shot 23; shot 21, at heat 64,
            // does not set it.
            EXPECT_EQ(laserOverheated, heatAfterShot.size() == 22 ? 1 : 0);
        }
    }
    // This stops the test here, because the checks below index up to element 22.
    ASSERT_EQ(heatAfterShot.size(), 23u);
    for (int n = 1; n <= 22; ++n) EXPECT_EQ(heatAfterShot[n - 1], 3 * n + 1) << "shot " << n;
    EXPECT_EQ(drawingFrameOfShot[21] - drawingFrameOfShot[20], 1);
    // Cooling from 67 to 39 at 1 a drawing frame takes 28 of them, and the shot follows in the
    // frame that reaches 39.
    EXPECT_EQ(drawingFrameOfShot[22] - drawingFrameOfShot[21], 28);
    EXPECT_EQ(heatAfterShot[22], 39 + HEAT_PER_SHOT);
    EXPECT_EQ(myShip.regenBits, 0);  // a warm laser never regenerates
}

TEST_F(Lasers, OverheatedLaserWarnsEveryDrawingFrameAndDoesNotFire) {
    useMidi();
    laserHeat = 60;
    laserOverheated = 1;
    keyTable[SC_SPACE] = {1, 0};
    // laserCooling() is not called, so the laser stays overheated throughout. Two of the four
    // frames have drawPage 1, hence two warning notes.
    for (int frame = 0; frame < 4; ++frame) {
        drawPage = static_cast<int16_t>(frame & 1);
        fireLaser();
    }
    EXPECT_EQ(midi.bytes, (std::vector<uint8_t>{0x99, 71, 112, 0x99, 71, 112}));
    EXPECT_EQ(shotsFired, 0);
    EXPECT_EQ(keyTable[SC_SPACE].pressed, 0);  // the press was consumed
}

TEST_F(Lasers, ColdLaserRegeneratesEverySixtyTwoFramesEvenWhileFiring) {
    configInfo.laserOverheat = 0;
    keyTable[SC_SPACE] = {1, 1};
    std::vector<int> regenFrames;
    for (int frame = 0; frame < 200; ++frame) {
        drawPage = static_cast<int16_t>(frame & 1);
        // The bit is cleared before each frame so that a set bit belongs to that frame alone.
        myShip.regenBits = 0;
        laserCooling();
        fireLaser();
        if (myShip.regenBits) {
            EXPECT_EQ(myShip.regenBits, playerBit);
            regenFrames.push_back(frame);
        }
    }
    EXPECT_EQ(laserHeat, 0);
    // With overheating off, shots add no heat, and the held key fires in each of the 100 drawing
    // frames.
    EXPECT_EQ(shotsFired, 100);
    // Counting from frame 0, the 62nd frame is 61, then come 123 and 185; the next would be 247,
    // past the end of the loop.
    ASSERT_EQ(regenFrames.size(), 3u);
    EXPECT_EQ(regenFrames[0], 61);
    EXPECT_EQ(regenFrames[1] - regenFrames[0], 62);
    EXPECT_EQ(regenFrames[2] - regenFrames[1], 62);
}

TEST_F(Lasers, FiresOnlyOnDrawingFramesLookingForward) {
    struct Case {
        int16_t page, view;
        uint8_t held;
        int16_t shots;
        uint8_t pressedAfter;
    };
    // A held key keeps pressed at 1 so it can fire again, while a released key has its press
    // cleared by the call, whether or not a shot came of it.
    const Case cases[] = {
        {1, 0, 1, 1, 1}, {1, 0, 0, 1, 0},  // a tap fires once
        {0, 0, 0, 0, 0},                   // a tap in an even frame is spent without a shot
        {1, 1, 1, 0, 1},                   // looking back
        {1, 4, 1, 0, 1},                   // looking up
    };
    for (const Case& c : cases) {
        SetUp();
        drawPage = c.page;
        viewDirection = c.view;
        keyTable[SC_SPACE] = {1, c.held};
        fireLaser();
        EXPECT_EQ(shotsFired, c.shots);
        EXPECT_EQ(keyTable[SC_SPACE].pressed, c.pressedAfter);
        EXPECT_EQ(myShip.fireBits, c.shots ? playerBit : 0);
        EXPECT_EQ(laserFlashDrawn, c.shots);
    }
}

TEST_F(Lasers, AShotDrawsTheGunFlashAndSounds) {
    useMidi();
    keyTable[SC_SPACE] = {1, 1};
    fireLaser();
    EXPECT_EQ(midi.bytes, (std::vector<uint8_t>{0x99, 98, 96}));
    // The points are x, y pairs, while the page is indexed by row first. Each left-hand point has
    // its mirror at 319 - x, as 5 and 314 do.
    const int ends[][2] = {{5, 140}, {157, 84}, {314, 140}, {162, 84},
                           {5, 121}, {156, 83}, {314, 121}, {163, 83}};
    for (const auto& e : ends) EXPECT_EQ(videoPages[1][e[1]][e[0]], GUN_FLASH_COLOUR);
    // Drawing the same flash in colour 0 is how it is erased.
    drawGunFlash(0);
    for (const auto& e : ends) EXPECT_EQ(videoPages[1][e[1]][e[0]], 0);
}

TEST_F(Lasers, TargetIsTheNearestInDepthOnTheLineOfSight) {
    struct Entry {
        fixed x, y, z;
        int32_t r;
    };
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        int expected;
    };
    const int32_t r = 0x400000;
    // Depth must be above zero, and the offset from the line of sight must be less than the
    // radius: exactly r misses, and 0x10000 less hits. The test is round, not square: offsets of 3
    // and 3 against a radius of 4 give 9 + 9 = 18, more than 16, so they miss.
    const Case cases[] = {
        {"nothing listed", {}, -1},
        {"behind", {{0, 0, 0, r}, {0, 0, -5, r}}, -1},
        {"beside", {{r, 0, 100, r}, {0, -r, 100, r}, {-r + 0x10000, 0, 100, r}}, 2},
        {"off the round edge", {{0x300000, 0x300000, 100, r}}, -1},
        {"nearest wins", {{0, 0, 0x900000, r}, {0, 0, 0x500000, r}, {0, 0, 0x700000, r}}, 1},
        {"a tie keeps the earlier", {{0, 0, 0x500000, r}, {5, 5, 0x500000, r}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the list is emptied between cases; otherwise old records would shift the expected
        // indices.
        nearCount = 0;
        int i = 0;
        for (const Entry& e : c.entries) listRecord(planets[i++], e.x, e.y, e.z, e.r);
        EXPECT_EQ(laserTarget(), c.expected);
    }
}

TEST_F(Lasers, HitsCountAndMarkTheTarget) {
    useMidi();
    numPlayers = 3;
    keyTable[SC_SPACE] = {1, 1};

    // A planet in front of a ship shields it.
    listShip(5, 0x900000);
    listPlanet(7, 0x800000);
    fireLaser();
    EXPECT_EQ(planetHits, 1);
    EXPECT_EQ(shipHits, 0);
    EXPECT_EQ(myShip.me.hitBits, 0);
    EXPECT_EQ(midi.bytes, (std::vector<uint8_t>{0x99, 98, 96, 0x99, 99, 96}));
    EXPECT_EQ(hitMarkerShown, 0);

    // A drone at distance 0x3000000: marker colour 159 - 3, core 64 brighter.
    // A collision reported in the same frame gives way to the hit.
    SetUp();
    numPlayers = 3;
    keyTable[SC_SPACE] = {1, 1};
    myShip.me.hitBits = playerBit;
    listShip(5, 0x3000000);
    fireLaser();
    // The hit replaces the word instead of being added to it, so playerBit is gone and bit 5
    // stands alone.
    EXPECT_EQ(myShip.me.hitBits, 1 << 5);
    EXPECT_EQ(shipHits, 1);
    EXPECT_EQ(droneKills, 0);
    EXPECT_EQ(hitMarkerShown, 1);
    const auto& page = videoPages[1];
    // The top byte of the distance dims the marker: 0x3000000 >> 24 = 3, so the edge is 159 - 3 =
    // 156 and the core 156 + 64 = 220. It covers rows 80 to 83 and columns 158 to 161.
    EXPECT_EQ(page[81][158], 156);
    EXPECT_EQ(page[82][161], 156);
    EXPECT_EQ(page[80][159], 156);
    EXPECT_EQ(page[83][160], 156);
    EXPECT_EQ(page[81][159], 220);
    EXPECT_EQ(page[82][160], 220);
    // The corners of the 4 by 4 marker are left undrawn.
    EXPECT_EQ(page[80][158], 0);
    EXPECT_EQ(page[83][161], 0);

    // Far away the colour wraps round as an 8-bit value.
    SetUp();
    keyTable[SC_SPACE] = {1, 1};
    listShip(5, 0x17000000);
    fireLaser();
    // Here the top byte is 0x17, or 23: 159 - 23 = 136 for the edge and 136 + 64 = 200 for the
    // core.
    EXPECT_EQ(videoPages[1][80][159], 136);
    EXPECT_EQ(videoPages[1][81][159], 200);
}

TEST_F(Lasers, AShotAtTheLastShieldCountsAKill) {
    struct Case {
        int slot;
        int16_t shields;
        int16_t humanKillsAfter, droneKillsAfter;
    };
    // With two players, slots 0 and 1 are human and slot 2 is the first drone. The shooter counts
    // a kill when the target has one shield left; with two left it counts none.
    const Case cases[] = {{1, 1, 1, 0}, {1, 2, 0, 0}, {6, 1, 0, 1}, {2, 1, 0, 1}};
    for (const Case& c : cases) {
        SetUp();
        numPlayers = 2;
        keyTable[SC_SPACE] = {1, 1};
        ships[c.slot].shields = c.shields;
        listShip(c.slot, 0x1000000);
        fireLaser();
        EXPECT_EQ(humanKills, c.humanKillsAfter);
        EXPECT_EQ(droneKills, c.droneKillsAfter);
        EXPECT_EQ(ships[c.slot].shields, c.shields);  // shields change only with the events
    }
}

TEST_F(Lasers, RegenerationIsForHumansUpToTheirStartingShields) {
    numPlayers = 3;
    ships[0].shields = 4;
    ships[1].shields = 5;
    ships[2].shields = 0;
    ships[5].shields = 1;
    // All nine low bits are set, so what differs between the ships comes from their kind and
    // shields, not from the request. The cap is humanShield, 5 here.
    netships.regenBits = 0x1FF;
    applyShipEvents();
    EXPECT_EQ(ships[0].shields, 5);
    EXPECT_EQ(ships[1].shields, 5);
    EXPECT_EQ(ships[2].shields, 1);
    EXPECT_EQ(ships[5].shields, 1);
    // A ship at zero shields is not a kill by itself; a hit has to take the last one.
    EXPECT_EQ(netships.killBits, 0);
}

TEST_F(Lasers, TwoPilotsHittingOneShipTakeOneShield) {
    // Both machines saw one shield left and counted the kill; the merged
    // word carries one bit, so the ship loses one shield and is destroyed.
    numPlayers = 2;
    myShip.me.hitBits = 1 << 4;
    const uint16_t otherPilot = 1 << 4;
    netships.hitBits = myShip.me.hitBits | otherPilot;
    ships[4].shields = 1;
    const vec3 before = ships[4].pos;
    const randomstate rng = gameRandomState();
    applyShipEvents();
    EXPECT_EQ(ships[4].shields, 0);
    EXPECT_EQ(netships.killBits, 1 << 4);
    EXPECT_EQ(totalKills, 0);  // only human ships count there
    // The drone is put back after the picture, not here.
    EXPECT_EQ(std::memcmp(&ships[4].pos, &before, sizeof before), 0);
    // An unchanged generator state shows that no new position was drawn for the drone.
    EXPECT_EQ(gameRandomState().s0, rng.s0);
}

TEST_F(Lasers, ADestroyedPilotIsSeenAndRespawnedInTheSameFrame) {
    numPlayers = 3;
    playerNumber = 1;
    drawPage = 0;
    ships[2].shields = 1;
    ships[1].shields = 1;
    netships.hitBits = (1 << 2) | (1 << 1);
    randomstate rng = gameRandomState();
    std::vector<int32_t> draws;
    // Six numbers are drawn in advance and the state is then put back, so applyShipEvents() must
    // draw the same six for its two respawns.
    for (int i = 0; i < 6; ++i) draws.push_back(static_cast<int32_t>(gameRandom()));
    setGameRandomState(rng);

    applyShipEvents();
    EXPECT_EQ(netships.killBits, (1 << 1) | (1 << 2));
    EXPECT_EQ(totalKills, 2);
    // Slot 1 draws first, x then y then z.
    EXPECT_EQ(ships[1].pos.x, draws[0]);
    EXPECT_EQ(ships[1].pos.y, draws[1]);
    EXPECT_EQ(ships[1].pos.z, draws[2]);
    EXPECT_EQ(ships[2].pos.x, draws[3]);
    EXPECT_EQ(ships[2].pos.z, draws[5]);
    // Human ships get their starting shields back within the call, so zero is never seen here,
    // unlike the drone in the test above.
    EXPECT_EQ(ships[1].shields, 5);
    EXPECT_EQ(ships[2].shields, 5);
    // The local pilot is player 1, in slot 0, which was not hit. Other pilots' deaths add to
    // totalKills but not to deaths.
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(clearViewRequest[0], 0);
}

TEST_F(Lasers, OwnShipHitAndDestroyed) {
    useMidi();
    playerNumber = 2;
    // Player p has slot p - 1 and bit 1 << (p - 1), so player 2 is slot 1 with bit value 2.
    playerBit = 2;
    numPlayers = 2;
    drawPage = 0;
    shipForward = {0, ONE, 0};
    ships[1].shields = 2;
    netships.hitBits = 2;
    applyShipEvents();
    EXPECT_EQ(ships[1].shields, 1);
    // The request is made only for the page in drawPage; the second half repeats this with page 1.
    EXPECT_EQ(clearViewRequest[0], 1);
    EXPECT_EQ(clearViewRequest[1], 0);
    EXPECT_EQ(midi.bytes, (std::vector<uint8_t>{0x99, 99, 127}));
    EXPECT_EQ(netships.killBits, 0);

    midi.bytes.clear();
    clearViewRequest[0] = 0;
    drawPage = 1;
    laserHeat = 50;
    laserOverheated = 1;
    shipPosition = {1, 2, 3};
    shipVelocity = {0, 0, 0x700000};
    // The hit word is still set from the first call, so this call takes the last shield and
    // destroys the ship.
    applyShipEvents();
    EXPECT_EQ(netships.killBits, 2);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(totalKills, 1);
    EXPECT_EQ(laserHeat, 0);
    EXPECT_EQ(laserOverheated, 0);
    EXPECT_EQ(clearViewRequest[1], 1);
    EXPECT_EQ(ships[1].shields, 5);
    // The pilot's own position must match the new one in his ship slot, or the two would disagree
    // about where he is.
    EXPECT_EQ(std::memcmp(&shipPosition, &ships[1].pos, sizeof shipPosition), 0);
    EXPECT_EQ(shipVelocity.x, 0);
    // The new velocity points along shipForward, here the y axis, and nothing of the old z speed
    // is kept.
    EXPECT_EQ(shipVelocity.y, RESPAWN_SPEED);
    EXPECT_EQ(shipVelocity.z, 0);
    EXPECT_EQ(midi.bytes, (std::vector<uint8_t>{0x99, 99, 127, 0x99, 77, 127, 0x99, 99, 127}));
}

TEST_F(Lasers, NoEventsNoChange) {
    ships[0].shields = 1;
    // Fire bits alone cost no shields and draw no random numbers.
    netships.fireBits = 0xFF;
    const randomstate rng = gameRandomState();
    applyShipEvents();
    EXPECT_EQ(ships[0].shields, 1);
    EXPECT_EQ(gameRandomState().s1, rng.s1);
}

TEST_F(Lasers, ScoreIsSixteenBit) {
    struct Case {
        int16_t hits, deathCount, shots, score;
    };
    // The rows fit 15 points a hit, less 80 a death and 1 a shot: 45 - 80 - 16 = -51. In the last
    // row 3000 * 15 = 45000 does not fit in 16 signed bits and wraps to 45000 - 65536 = -20536.
    const Case cases[] = {{0, 0, 0, 0}, {3, 1, 16, -51}, {1, 0, 15, 0}, {3000, 0, 0, -20536}};
    for (const Case& c : cases) {
        shipHits = c.hits;
        deaths = c.deathCount;
        shotsFired = c.shots;
        // The score is worked out afresh from the three counters, so the rows need no reset
        // between them.
        updateScore();
        EXPECT_EQ(myShip.me.score, c.score);
    }
}

}  // namespace
}  // namespace starwake
