// SPDX-License-Identifier: GPL-2.0-or-later
// The pilot's ship: the turn tables, rotations, steering and thrust.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/game.h"
#include "devices/keyboard.h"
#include "devices/midi.h"
#include "devices/mpu401.h"
#include "sim/flight.h"
#include "sim/world.h"
#include "support/fresh_game.h"
#include "support/midi_capture.h"
#include "support/pilot_pose.h"

namespace starwake {
namespace {

// These tests pose a ship, put key states straight into keyTable, run the per-frame functions
// steerShip and thrustShip, and read the result back from the simulation's globals. Steering turns
// keys into turn rates and rates into rotations of shipBasis; thrust moves shipVelocity towards a
// target and then adds it to shipPosition. Because that state is global and carries over from call
// to call, a test with several cases calls SetUp again before each one. Expected values are mostly
// exact fixed-point integers, so a change in rounding or in the order of steps shows up as a
// failure.
constexpr fixed ONE = FIXED_ONE;

// The first value marks a press still to be acted on, the second that the key is down. With both
// set, the key acts again on each frame until release clears them.
void hold(uint8_t code) { keyTable[code] = {1, 1}; }
void release(uint8_t code) { keyTable[code] = {0, 0}; }

// A pilot at the origin, posed along -z.
class Flight : public testing::FreshGame {
protected:
    // Tests with several cases call this directly, and rely on it to clear the keys and rates left
    // by the case before.
    void SetUp() override {
        FreshGame::SetUp();
        testing::poseThePilotAlongMinusZ();
    }
    testing::MidiCapture midi;

    // Forward speed as the pilot feels it.
    static fixed forwardSpeed() { return -shipVelocity.z; }
};

TEST(RotationTables, AreTheRoundedTurnAngles) {
    for (int j = 0; j < 20; ++j) {
        // The angle doubles every four entries: entry 4 is 0.5 degrees, entry 8 is 1 degree and
        // entry 18 about 5.66 degrees.
        const double theta = 0.25 * std::pow(2.0, j / 4.0) * std::acos(-1.0) / 180.0;
        const double scale = 1073741824.0;
        SCOPED_TRACE(j);
        EXPECT_EQ(ROTATION_SINE[j], std::llround(scale * std::sin(theta)));
        EXPECT_EQ(ROTATION_ONE_MINUS_COSINE[j], std::llround(scale * (1.0 - std::cos(theta))));
        const long long cosine = std::llround(scale * std::cos(theta));
        // Entry 14 is one unit below the rounded cosine. The exact value is pinned again below, so
        // regenerating the table by plain rounding would fail here.
        EXPECT_EQ(ROTATION_COSINE[j], j == 14 ? cosine - 1 : cosine);
    }
    EXPECT_EQ(ROTATION_SINE[4], 9370046);
    EXPECT_EQ(ROTATION_COSINE[4], 1073700939);
    // The entry 4 pair adds up to exactly one: 1073700939 + 40885 = 2^30.
    EXPECT_EQ(ROTATION_ONE_MINUS_COSINE[4], 40885);
    EXPECT_EQ(ROTATION_COSINE[14], 1072433767);
}

TEST_F(Flight, RotatePairTurnsForwardTowardsUpForAPositiveRate) {
    // About the right axis the forward vector becomes (0, sin, -cos) and up
    // (0, cos, sin); rate 0 turns by -0.5 degrees; rates beyond 14 stop at 14.
    struct Case {
        int16_t rate;
        fixed sine, cosine;
    };
    // The table index is the size of the rate plus 4, so rate 1 reads entry 5 and rate -3 reads
    // entry 7 with the sine negated. -32768 has no positive counterpart in int16_t, which makes it
    // the edge case for taking the size.
    const Case cases[] = {
        {1, ROTATION_SINE[5], ROTATION_COSINE[5]},
        {14, ROTATION_SINE[18], ROTATION_COSINE[18]},
        {200, ROTATION_SINE[18], ROTATION_COSINE[18]},
        {0, -ROTATION_SINE[4], ROTATION_COSINE[4]},
        {-3, -ROTATION_SINE[7], ROTATION_COSINE[7]},
        {-32768, -ROTATION_SINE[18], ROTATION_COSINE[18]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        vec3 up{0, ONE, 0};
        vec3 forward{0, 0, -ONE};
        const vec3 axis{ONE, 0, 0};
        rotatePair(&up, &forward, &axis, c.rate);
        EXPECT_EQ(forward.x, 0);
        EXPECT_EQ(forward.y, c.sine);
        EXPECT_EQ(forward.z, -c.cosine);
        EXPECT_EQ(up.x, 0);
        EXPECT_EQ(up.y, c.cosine);
        EXPECT_EQ(up.z, c.sine);
    }
}

TEST_F(Flight, KeysTurnTheShipAsThePilotExpects) {
    struct Case {
        uint8_t key;
        const char* what;
        int16_t pitch, yaw, roll;
    };
    // A single frame from rest moves a rate by one. Positive pitch raises the nose, positive yaw
    // turns left and positive roll tilts to the right.
    const Case cases[] = {
        {SC_KP8, "up: nose down", -1, 0, 0},
        {SC_KP2, "down: nose up", 1, 0, 0},
        {SC_KP4, "left", 0, 1, 0},
        {SC_KP6, "right", 0, -1, 0},
        {SC_KP7, "home: down and left together", -1, 1, 0},
        {SC_KP9, "page up", -1, -1, 0},
        {SC_KP1, "end", 1, 1, 0},
        {SC_KP3, "page down", 1, -1, 0},
        {SC_PERIOD, "roll right", 0, 0, 1},
        {SC_COMMA, "roll left", 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        hold(c.key);
        steerShip();
        EXPECT_EQ(pitchRate, c.pitch);
        EXPECT_EQ(yawRate, c.yaw);
        EXPECT_EQ(rollRate, c.roll);
        EXPECT_EQ(keyTable[c.key].pressed, 1);  // still held: acts again next frame
    }

    SetUp();
    hold(SC_KP8);
    steerShip();
    EXPECT_LT(shipForward.y, 0);  // the nose goes down
    SetUp();
    hold(SC_KP4);
    steerShip();
    EXPECT_LT(shipForward.x, 0);  // the nose goes left
    SetUp();
    hold(SC_PERIOD);
    steerShip();
    EXPECT_GT(shipUp.x, 0);  // the up vector tilts to the right

    SetUp();
    invertPitch = 1;
    hold(SC_KP8);
    steerShip();
    EXPECT_EQ(pitchRate, 1);
    EXPECT_GT(shipForward.y, 0);
}

TEST_F(Flight, ARaisedNoseTurnsBeforeTheYawALoweredOneAfterItThenTheRoll) {
    // From a tilted attitude the order of the turns shows in the result.
    struct Case {
        uint8_t key;
        int16_t pitch, yaw, roll;  // before the frame; the key moves each by one
    };
    const Case cases[] = {
        {SC_KP1, 3, 5, -2},  // nose up: pitch, yaw, roll
        {SC_KP7, -3, 5, 2},  // nose down: yaw, pitch, roll
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        SetUp();
        // 0x2D413CCD is about 0.7071 in fixed point, so the ship is turned 45 degrees about its up
        // vector and the three axes stay perpendicular.
        shipRight = {0x2D413CCD, 0, 0x2D413CCD};
        shipUp = {0, ONE, 0};
        shipForward = {0x2D413CCD, 0, -0x2D413CCD};
        pitchRate = c.pitch;
        yawRate = c.yaw;
        rollRate = c.roll;
        hold(c.key);
        mat3 expected = shipBasis;
        // These refer to the rows of the copy, so each rotatePair below changes it in place and
        // the next turn uses axes that have already moved.
        vec3& right = expected.row[0];
        vec3& up = expected.row[1];
        vec3& forward = expected.row[2];
        // The turn uses the rate after this frame's change. Pitch goes from 3 to 4 or from -3 to
        // -4, yaw from 5 to 6, and roll, with no key held, decays from -2 to -1 or from 2 to 1.
        const auto pitch = static_cast<int16_t>(c.pitch > 0 ? c.pitch + 1 : c.pitch - 1);
        const auto yaw = static_cast<int16_t>(c.yaw + 1);
        const auto roll = static_cast<int16_t>(c.roll > 0 ? c.roll - 1 : c.roll + 1);
        if (pitch > 0) rotatePair(&up, &forward, &right, pitch);
        rotatePair(&right, &forward, &up, yaw);
        if (pitch < 0) rotatePair(&up, &forward, &right, pitch);
        rotatePair(&right, &up, &forward, roll);
        steerShip();
        EXPECT_EQ(pitchRate, pitch);
        // Rotations about different axes do not commute, so comparing every bit catches a changed
        // order as well as a changed angle.
        EXPECT_EQ(std::memcmp(&expected, &shipBasis, sizeof expected), 0);
    }
}

TEST_F(Flight, RatesRampToFourteenResetOnReversalAndDecayWithin14Frames) {
    hold(SC_KP7);
    for (int f = 0; f < 20; ++f) steerShip();
    EXPECT_EQ(pitchRate, -14);
    EXPECT_EQ(yawRate, 14);

    // The opposite key stops a turn at once.
    release(SC_KP7);
    hold(SC_KP3);
    // The first frame of the opposite key only brings the rate from -14 or 14 to 0; the new
    // direction starts on the second.
    steerShip();
    EXPECT_EQ(pitchRate, 0);
    EXPECT_EQ(yawRate, 0);
    steerShip();
    EXPECT_EQ(pitchRate, 1);
    EXPECT_EQ(yawRate, -1);

    // No key: one step a frame towards 0.
    release(SC_KP3);
    pitchRate = 14;
    yawRate = -14;
    rollRate = 5;
    for (int f = 1; f <= 14; ++f) {
        steerShip();
        EXPECT_EQ(pitchRate, 14 - f);
        EXPECT_EQ(yawRate, -14 + f);
        EXPECT_EQ(rollRate, f <= 5 ? 5 - f : 0);
    }
    // At rest the basis must not change by a single bit. Since rotatePair treats rate 0 as a turn
    // of -0.5 degrees, steering has to skip the call for a zero rate.
    const mat3 still = shipBasis;
    steerShip();
    EXPECT_EQ(std::memcmp(&still, &shipBasis, sizeof still), 0);
}

TEST_F(Flight, ATapBetweenTwoFramesActsOnce) {
    // Pressed but no longer down: the press counts for one frame and is then used up, after which
    // the yaw rate decays from 1 to 0.
    keyTable[SC_KP4] = {1, 0};
    steerShip();
    EXPECT_EQ(yawRate, 1);
    EXPECT_EQ(keyTable[SC_KP4].pressed, 0);
    steerShip();
    EXPECT_EQ(yawRate, 0);
}

TEST_F(Flight, CruiseKeysStepTheCruiseSpeed) {
    hold(SC_KP_PLUS);
    // Each frame adds 0x40000, and 71 * 0x40000 = 0x11C0000. The next step reaches the ceiling and
    // later ones stay there.
    for (int f = 1; f <= 71; ++f) thrustShip();
    EXPECT_EQ(cruiseSpeed, 0x11C0000);
    thrustShip();
    EXPECT_EQ(cruiseSpeed, CRUISE_MAX);
    thrustShip();
    EXPECT_EQ(cruiseSpeed, CRUISE_MAX);
    release(SC_KP_PLUS);

    // This is not a multiple of the step: 0x50000 - 0x40000 leaves 0x10000, and the next step
    // stops at 0 instead of going negative.
    cruiseSpeed = 0x50000;
    hold(SC_ENTER);
    thrustShip();
    EXPECT_EQ(cruiseSpeed, 0x10000);
    thrustShip();
    EXPECT_EQ(cruiseSpeed, 0);
}

TEST_F(Flight, SidewaysDriftIsGoneInFourFrames) {
    shipVelocity = {0x100000, -0x100000, 0};
    const fixed expected[] = {0xC0000, 0x80000, 0x40000, 0};
    for (fixed e : expected) {
        thrustShip();
        EXPECT_EQ(shipVelocity.x, e);
        EXPECT_EQ(shipVelocity.y, -e);
    }
    // The sum leaves out the starting 0x100000 because drift is reduced before the velocity is
    // added to the position.
    EXPECT_EQ(shipPosition.x, 0xC0000 + 0x80000 + 0x40000);
}

TEST_F(Flight, ForwardSpeedApproachesCruiseOrBoost) {
    struct Case {
        const char* what;
        fixed start, cruise;
        bool boost;
        std::vector<fixed> speeds;
    };
    // Speed rises by 0x80000 a frame and falls by 0x60000, while boost moves it by 0xC0000 either
    // way. The last step is cut short where needed to land on the target, as from 0x80000 to
    // 0x40000.
    const Case cases[] = {
        {"accelerate", 0, 0x200000, false, {0x80000, 0x100000, 0x180000, 0x200000, 0x200000}},
        {"decelerate", 0x200000, 0x40000, false, {0x1A0000, 0x140000, 0xE0000, 0x80000, 0x40000}},
        {"reverse is braked too", -0x100000, 0, false, {-0x80000, 0}},
        {"boost",
         0x2000000,
         0,
         true,
         {0x20C0000, 0x2180000, 0x2240000, 0x2300000, 0x23C0000, BOOST_SPEED}},
        {"boost from above", 0x2600000, 0, true, {0x2540000, 0x2480000, BOOST_SPEED}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        shipVelocity = {0, 0, -c.start};
        cruiseSpeed = c.cruise;
        // Boost replaces the cruise speed as the target, which is why these cases can leave cruise
        // at 0.
        if (c.boost) hold(SC_KP0);
        for (fixed e : c.speeds) {
            thrustShip();
            EXPECT_EQ(forwardSpeed(), e);
        }
    }
}

TEST_F(Flight, BoostNoteStartsOnceAndStopsOnRelease) {
    midi.start();
    hold(SC_KP0);
    for (int f = 0; f < 5; ++f) thrustShip();
    // Five frames of boost send one note-on for note 93 on the percussion channel; boostSoundOn
    // keeps it from repeating. Release sends one matching note-off, 0x89, and the second idle
    // frame adds nothing.
    EXPECT_EQ(midi.bytes, (std::vector<uint8_t>{0x99, 93, 127}));
    release(SC_KP0);
    thrustShip();
    thrustShip();
    EXPECT_EQ(midi.bytes, (std::vector<uint8_t>{0x99, 93, 127, 0x89, 93, 0}));
    EXPECT_EQ(boostSoundOn, 0);

    // Without percussion nothing is sent.
    midi.bytes.clear();
    midiState = 0;
    hold(SC_KP0);
    thrustShip();
    EXPECT_TRUE(midi.bytes.empty());
    // The flag stays clear when no note was started, so there is nothing for a later release to
    // stop.
    EXPECT_EQ(boostSoundOn, 0);
}

TEST_F(Flight, MatchSpeedTakesThePresentSpeedUpToTheCeiling) {
    hold(SC_KP5);
    shipSpeed = 0x300000;
    thrustShip();
    EXPECT_EQ(cruiseSpeed, 0x300000);
    shipSpeed = 0x2000000;
    thrustShip();
    EXPECT_EQ(cruiseSpeed, CRUISE_MAX);
}

TEST_F(Flight, PositionWrapsRoundTheUniverse) {
    shipPosition = {0, 0, INT32_MIN + 0x10000};
    // Cruise equals the present speed, so thrust leaves the velocity alone and only the move is
    // tested.
    cruiseSpeed = 0x400000;
    shipVelocity = {0, 0, -0x400000};
    thrustShip();
    // The sum is done unsigned because signed overflow is undefined in C++. It gives 0x7FC10000,
    // near the positive end of the axis.
    EXPECT_EQ(shipPosition.z, static_cast<int32_t>(0x80010000u - 0x400000u));

    planets[3].pos = {INT32_MAX, 0, INT32_MIN};
    planets[3].vel = {1, 5, -1};
    driftPlanets();
    EXPECT_EQ(planets[3].pos.x, INT32_MIN);
    EXPECT_EQ(planets[3].pos.y, 5);
    EXPECT_EQ(planets[3].pos.z, INT32_MAX);
}

TEST_F(Flight, OrthonormalizeRebuildsRightAndUpFromForward) {
    shipForward = {0, 0, -ONE / 2};
    // Up is deliberately neither perpendicular to forward nor of unit length, and forward is only
    // half a unit long, so all three vectors need rebuilding.
    shipUp = {0x1000000, ONE, 0x800000};
    orthonormalizeBasis();
    EXPECT_EQ(shipForward.z, -ONE);
    EXPECT_EQ(shipRight.z, 0);
    // The margins are in units of 2^-30 and allow for the rounding of the products and the
    // truncation in normalizing.
    EXPECT_NEAR(vecLength(&shipRight), ONE, 4);
    EXPECT_NEAR(vecDot(&shipUp, &shipForward), 0, 2);
    EXPECT_NEAR(vecDot(&shipUp, &shipRight), 0, 2);
    EXPECT_NEAR(vecLength(&shipUp), ONE, 4);
}

}  // namespace
}  // namespace starwake
