// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "core/game.h"
#include "core/shutdown.h"
#include "devices/keyboard.h"
#include "screens/credits.h"
#include "screens/palette.h"
#include "sim/flight.h"
#include "sim/lasers.h"
#include "sim/universe.h"
#include "sim/world.h"
#include "support/fresh_game.h"
#include "video/video.h"

namespace starwake {
namespace {

// Exercises the per-frame code of the game from the smallest part up: frameKeys alone, the end
// rules and view rotations as single calls, whole frames through runFrame, and last the printed
// statistics. Input and result both pass through globals, so a test writes key table entries,
// counters or settings, makes the call and reads the globals back. The two fixtures start from
// FreshGame::SetUp, while the plain tests set the globals they need themselves.
class FrameKeys : public testing::FreshGame {
protected:
    // Some tests call this again in the middle of their body to start over. The density of 81
    // differs from the results expected after a bracket key, 87 and 143, so those checks prove
    // that frameKeys wrote the value.
    void SetUp() override {
        FreshGame::SetUp();
        resetScoresRequest = 0;
        starDensity = 81;
    }
    // Writes the key table directly. With held left at 1 the key stays down for the following
    // frames; with held at 0 it is a tap that was over before the frame began.
    static void press(uint8_t code, uint8_t held = 1) {
        keyTable[code].pressed = 1;
        keyTable[code].held = held;
    }
};

TEST_F(FrameKeys, FunctionKeysToggleAndAreConsumed) {
    press(SC_F1);
    press(SC_F2);
    press(SC_F3);
    press(SC_K);
    frameKeys();
    EXPECT_EQ(asteroidShading, 1);
    EXPECT_EQ(displaySwitchF2, 0);
    EXPECT_EQ(displaySwitchF3, 1);
    EXPECT_EQ(invertPitch, 1);
    // The unary plus turns the uint8_t into an int, so a failure prints the scan code as a number
    // and not as a character.
    for (uint8_t code : {SC_F1, SC_F2, SC_F3, SC_K}) EXPECT_EQ(keyTable[code].pressed, 0) << +code;
    frameKeys();  // held, but not pressed again: nothing toggles back
    EXPECT_EQ(asteroidShading, 1);
    EXPECT_EQ(invertPitch, 1);
}

TEST_F(FrameKeys, ScoreResetOnlyOnTheServer) {
    playerNumber = 3;
    press(SC_F4);
    frameKeys();
    EXPECT_EQ(resetScoresRequest, 0);
    // The press is used up even where the request is refused, so it cannot take effect in a later
    // frame.
    EXPECT_EQ(keyTable[SC_F4].pressed, 0);
    playerNumber = 1;
    press(SC_F4);
    frameKeys();
    EXPECT_EQ(resetScoresRequest, 1);
    EXPECT_EQ(keyTable[SC_F4].pressed, 0);
}

TEST_F(FrameKeys, ViewKeysInTheirOrder) {
    struct Case {
        uint8_t first, second;
        int16_t view;
    } cases[] = {
        {SC_S, SC_A, 1}, {SC_A, SC_D, 2}, {SC_D, SC_X, 3},
        {SC_W, SC_X, 4}, {SC_X, SC_X, 5}, {SC_X, SC_S, 1},
    };
    // Two keys go down together and the expected view tells which one wins: S beats A, A beats D,
    // and X loses to D, W and S. The pair X, X is simply X alone.
    for (const auto& c : cases) {
        // Without a fresh start the keys of the previous case would still be down; S from the
        // first case would win in the second.
        SetUp();
        press(c.first);
        press(c.second);
        frameKeys();
        EXPECT_EQ(viewDirection, c.view) << +c.first << " " << +c.second;
        EXPECT_EQ(gunsightErase[0], 1);
        EXPECT_EQ(gunsightErase[1], 1);
    }
}

// A frame takes the view from pressed and then copies held into pressed. After held drops to 0,
// the next frame therefore still finds pressed at 1 and shows view 2, but leaves 0 behind, and the
// frame after that returns to view 0.
TEST_F(FrameKeys, HeldViewKeyKeepsTheViewAndATapLastsOneFrame) {
    press(SC_A);
    frameKeys();
    EXPECT_EQ(viewDirection, 2);
    // Cleared by hand so that the check after the next frame can tell whether the flag was set
    // again.
    gunsightErase[0] = gunsightErase[1] = 0;
    frameKeys();  // still held: same view, the gunsight is not erased again
    EXPECT_EQ(viewDirection, 2);
    EXPECT_EQ(gunsightErase[0], 0);
    keyTable[SC_A].held = 0;  // released between frames
    frameKeys();              // the press copied from held last frame still shows
    EXPECT_EQ(viewDirection, 2);
    frameKeys();
    EXPECT_EQ(viewDirection, 0);

    press(SC_W, 0);  // pressed and released between two frames
    frameKeys();
    EXPECT_EQ(viewDirection, 4);
    EXPECT_EQ(keyTable[SC_W].pressed, 0);
    frameKeys();
    EXPECT_EQ(viewDirection, 0);
}

TEST_F(FrameKeys, StarDensityStepsStopAtBothEnds) {
    press(SC_LEFT_BRACKET);
    frameKeys();
    EXPECT_EQ(starDensityStep, 6);
    EXPECT_EQ(starDensity, 87);
    SetUp();
    press(SC_RIGHT_BRACKET);
    frameKeys();
    EXPECT_EQ(starDensity, 143);

    // At either end the step stays put, yet the density is still set from it: the odd value 5
    // becomes 0 at step 0 and 640 at step 16.
    starDensityStep = 0;
    starDensity = 5;
    press(SC_LEFT_BRACKET);
    frameKeys();
    EXPECT_EQ(starDensityStep, 0);
    EXPECT_EQ(starDensity, 0);
    EXPECT_EQ(keyTable[SC_LEFT_BRACKET].pressed, 0);

    starDensityStep = 16;
    starDensity = 5;
    press(SC_RIGHT_BRACKET);
    frameKeys();
    EXPECT_EQ(starDensityStep, 16);
    EXPECT_EQ(starDensity, 640);

    // The order shows at the upper end: down first gives 16, 15, 16, while up first would stop at
    // 16 and then end at 15.
    press(SC_LEFT_BRACKET);
    press(SC_RIGHT_BRACKET);  // both in one frame: down then up again
    frameKeys();
    EXPECT_EQ(starDensityStep, 16);
    EXPECT_EQ(starDensity, 640);
}

TEST_F(FrameKeys, CreditsStartOnCOrIdleAndStopOnAnyKey) {
    // C itself raises the any-key flag. It has to be cleared when the credits start, or the next
    // frame would take it for a key that ends them.
    tickCounters.keyPressFlag = 1;
    press(SC_C);
    frameKeys();
    EXPECT_EQ(creditsOn, 1);
    EXPECT_EQ(tickCounters.keyPressFlag, 0);
    EXPECT_EQ(keyTable[SC_C].pressed, 0);

    frameKeys();  // no key: the overlay runs on
    EXPECT_EQ(creditsOn, 1);

    // Any key ends it and still acts: F1 toggles in the same frame.
    press(SC_F1);
    tickCounters.keyPressFlag = 1;
    // A marker value: only a real stop of the credits brings it back to 0.
    creditState = 5;
    frameKeys();
    EXPECT_EQ(creditsOn, 0);
    EXPECT_EQ(panelRedrawFrames, 2);
    EXPECT_EQ(creditState, 0);  // stopped through creditsStop
    EXPECT_EQ(tickCounters.keyPressFlag, 0);
    EXPECT_EQ(asteroidShading, 1);

    tickCounters.idleCountdown = 1;
    frameKeys();
    EXPECT_EQ(creditsOn, 0);
    tickCounters.idleCountdown = 0;  // a minute without a key
    tickCounters.keyPressFlag = 1;
    frameKeys();
    EXPECT_EQ(creditsOn, 1);
    EXPECT_EQ(tickCounters.keyPressFlag, 0);
    tickCounters.idleCountdown = -40;
    frameKeys();
    EXPECT_EQ(creditsOn, 1);

    // While the credits run, C is swallowed.
    press(SC_C);
    frameKeys();
    EXPECT_EQ(keyTable[SC_C].pressed, 0);
    EXPECT_EQ(creditsOn, 1);
}

// Types 2 and 3 end once human kills or total kills reach the limit, so a limit of 0 ends at once.
// Type 4 counts minutes of 1092 ticks: a limit of 2 gives 2184, and 2183 is still too early. Types
// 0, 1 and unknown numbers do not end by rule.
TEST(FrameRules, EndRulesOfTheGameTypes) {
    struct Case {
        int16_t gameType, gameLimit, kills, total;
        uint32_t ticks;
        bool ends;
    } cases[] = {
        {0, 0, 100, 100, 100000, false},
        {1, 0, 100, 100, 100000, false},
        {2, 3, 2, 10, 0, false},
        {2, 3, 3, 0, 0, true},
        {2, 0, 0, 0, 0, true},
        {3, 5, 9, 4, 0, false},
        {3, 5, 0, 5, 0, true},
        {4, 0, 0, 0, 0, true},
        {4, 2, 0, 0, 2183, false},
        {4, 2, 0, 0, 2184, true},
        {4, 1, 0, 0, 0xFFFFFFFFu, false},  // the count read as signed: -1
        {5, 0, 9, 9, 9999, false},
        {-1, 0, 9, 9, 9999, false},
    };
    for (const auto& c : cases) {
        configInfo.gameType = c.gameType;
        configInfo.gameLimit = c.gameLimit;
        humanKills = c.kills;
        totalKills = c.total;
        tickCounters.tickCount = c.ticks;
        EXPECT_EQ(endRuleMet(), c.ends) << c.gameType << " " << c.gameLimit << " " << c.ticks;
    }
    humanKills = totalKills = 0;
    tickCounters.tickCount = 0;
}

TEST(FrameRules, EscOnServerAndClients) {
    std::memset(keyTable, 0, sizeof keyTable);
    // Player 1 may end any of these game types with Esc; the other players only type 0.
    for (int16_t type = 0; type <= 4; ++type) {
        configInfo.gameType = type;
        for (int16_t player : {1, 2, 9}) {
            playerNumber = player;
            keyTable[SC_ESC].pressed = 0;
            EXPECT_FALSE(escEndsGame());
            keyTable[SC_ESC].pressed = 1;
            EXPECT_EQ(escEndsGame(), player == 1 || type == 0) << type << " " << player;
        }
    }
    // No fixture tidies up after a plain test, and a key left pressed here would stay in the table
    // for later tests in the same process.
    keyTable[SC_ESC].pressed = 0;
    playerNumber = 1;
    configInfo.gameType = 0;
}

// Plain negation, which would overflow for INT32_MIN. The edge case below therefore compares only
// the vectors after the round trip.
vec3 neg(vec3 v) { return {-v.x, -v.y, -v.z}; }

bool same(const vec3& a, const vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Nine different numbers make any swapped axis or wrong sign visible. View 2, for instance, gives
// right (7,8,9) and forward (-1,-2,-3), and the undo must take right from the negated forward. The
// comparison is exact because even a tiny error would add up over many frames.
TEST(FrameRules, ViewRotationsAndTheirExactUndo) {
    const vec3 R{1, 2, 3}, U{4, 5, 6}, F{7, 8, 9};
    struct Case {
        int16_t view;
        vec3 r, u, f;
    } cases[] = {
        {0, R, U, F},      {1, neg(R), U, neg(F)}, {2, F, U, neg(R)},
        {3, neg(F), U, R}, {4, R, neg(F), U},      {5, R, F, neg(U)},
    };
    for (const auto& c : cases) {
        shipRight = R;
        shipUp = U;
        shipForward = F;
        rotateView(c.view);
        EXPECT_TRUE(same(shipRight, c.r)) << c.view;
        EXPECT_TRUE(same(shipUp, c.u)) << c.view;
        EXPECT_TRUE(same(shipForward, c.f)) << c.view;
        restoreView(c.view);
        EXPECT_TRUE(same(shipRight, R) && same(shipUp, U) && same(shipForward, F)) << c.view;
    }
    // The most negative component turns into itself rather than overflowing.
    const vec3 edge{INT32_MIN, 0x40000000, -0x40000000};
    for (int16_t view = 0; view <= 5; ++view) {
        shipRight = shipUp = shipForward = edge;
        rotateView(view);
        restoreView(view);
        EXPECT_TRUE(same(shipRight, edge) && same(shipUp, edge) && same(shipForward, edge));
    }
}

// Whole frames of a one-player game against the drones.
class Frames : public testing::FreshGame {
protected:
    void SetUp() override {
        FreshGame::SetUp();
        configInfo.playerCount = 1;
        configInfo.humanShield = 10;
        configInfo.droneShield = 4;
        configInfo.laserOverheat = 1;
        initOwnShip();
        generateUniverse();
        setGameMode(1);
        loadGamePalette();
        setClipRect(4, 4, 315, 159);
        myShip.me.kind = KIND_HUMAN;
    }
};

// The frame that brings the count to 0 is still run in full, so frameCount reaches 3 although the
// third call returns false. A negative count is no limit and is not counted down.
TEST_F(Frames, FrameTestCountsDownToItsEnd) {
    frameTestCount = 3;
    EXPECT_TRUE(runFrame());
    EXPECT_EQ(drawPage, 1);
    EXPECT_TRUE(runFrame());
    EXPECT_EQ(drawPage, 0);
    EXPECT_FALSE(runFrame());
    EXPECT_EQ(frameCount, 3u);
    EXPECT_EQ(frameTestCount, 0);

    frameTestCount = -1;
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(runFrame());
    EXPECT_EQ(frameTestCount, -1);
    EXPECT_EQ(frameCount, 7u);
}

TEST_F(Frames, ViewIsRestoredAndThePoseSentIsTheTrueOne) {
    keyTable[SC_S].pressed = keyTable[SC_S].held = 1;
    const mat3 before = shipBasis;
    runFrame();
    EXPECT_EQ(viewDirection, 1);
    // The pose went out before the view turned the basis around.
    EXPECT_TRUE(same(myShip.me.forward, before.row[2]));
    EXPECT_TRUE(same(myShip.me.right, before.row[0]));
    // After the frame the basis points forward again, not backwards.
    EXPECT_GT(vecDot(&shipForward, &before.row[2]), 0x3F000000);
    EXPECT_EQ(myShip.fireBits, 0);
}

// Looking away erases the gunsight corners once on each page.
TEST_F(Frames, GunsightCornersErasedOnEachPage) {
    // The corners lie around the middle of the clip rectangle: columns 155 to 164 centre on 159.5,
    // as 4 to 315 do, and rows 77 to 86 on 81.5, as 4 to 159 do.
    const int corners[12][2] = {{155, 77}, {155, 78}, {156, 77}, {163, 77}, {164, 77}, {164, 78},
                                {164, 85}, {164, 86}, {163, 86}, {156, 86}, {155, 85}, {155, 86}};
    for (auto& page : videoPages)
        for (const auto& c : corners) page[c[1]][c[0]] = 7;
    keyTable[SC_S].pressed = keyTable[SC_S].held = 1;
    runFrame();
    // A frame erases only on the page it draws, so page 1 keeps its flag until the second frame.
    EXPECT_EQ(gunsightErase[0], 0);
    EXPECT_EQ(gunsightErase[1], 1);
    for (const auto& c : corners) EXPECT_NE(videoPages[0][c[1]][c[0]], 7) << c[0] << "," << c[1];
    runFrame();
    EXPECT_EQ(gunsightErase[1], 0);
    for (const auto& c : corners) EXPECT_NE(videoPages[1][c[1]][c[0]], 7) << c[0] << "," << c[1];
}

TEST_F(Frames, EscEndsTheGameOnTheServer) {
    keyTable[SC_ESC].pressed = 1;
    // The game ends by leaving the program, so the frame runs in a child process and its exit
    // status is checked.
    EXPECT_EXIT(runFrame(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Frames, TimedGameWithoutMinutesEndsOnTheFirstFrame) {
    configInfo.gameType = 4;
    configInfo.gameLimit = 0;
    EXPECT_EXIT(runFrame(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace starwake

namespace starwake {
namespace {

// The statistics block of 1000 frames in 1820 ticks, seed 42, standing still,
// 12 records near, 3 ship hits and 1 planet hit from 16 shots.
TEST(LocalStatistics, ExactFormat) {
    // At 18.2 ticks a second 1820 ticks are 100 seconds, which makes 10 frames a second; 3 + 1
    // hits from 16 shots are 25 percent.
    frameCount = 1000;
    universeSeed = 42;
    shipSpeed = 0;
    lastNearCount = 12;
    shipHits = 3;
    planetHits = 1;
    shotsFired = 16;
    const float seconds = playSeconds(1820);
    EXPECT_EQ(seconds, 100.0f);
    ::testing::internal::CaptureStdout();
    printLocalStatistics(seconds);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\n\n\nLocal Information:\n"
              "1000 frames in 100.000 seconds = 10.000000 frames/second.\n"
              "Seed: 42.  Final velocity: 0.  Near 12 objects.\n\n"
              "Laser hits - on ships:  3   on planets:  1\n"
              "Shots fired:  16.   Percent hit: 25.00.\n\n");

    // No shot fired: the last line is left out. Wide values widen the fields.
    frameCount = 7;
    universeSeed = 0xFFFFFFFFu;
    shipSpeed = -5;
    shipHits = 1234;
    planetHits = 0;
    shotsFired = 0;
    ::testing::internal::CaptureStdout();
    // 19 ticks are 1.04396 seconds, printed as 1.044. The rate comes from the unrounded time: 7 /
    // 1.04396 is 6.705, and the rounded time would change the later digits.
    printLocalStatistics(playSeconds(19));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\n\n\nLocal Information:\n"
              "7 frames in 1.044 seconds = 6.705263 frames/second.\n"
              "Seed: 4294967295.  Final velocity: -5.  Near 12 objects.\n\n"
              "Laser hits - on ships:1234   on planets:  0\n");
    frameCount = 0;
    shipHits = 0;
    universeSeed = 0;
}

}  // namespace
}  // namespace starwake
