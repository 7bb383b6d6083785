// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "devices/keyboard.h"
#include "support/fresh_game.h"

namespace starwake {
namespace {

// Runs before anything touches the handlers (and alone under CTest).
TEST(KeyboardAtStart, NothingIsInstalledAndCountersHoldTheirStartValues) {
    EXPECT_FALSE(keyboardHandlerInstalled());
    EXPECT_FALSE(timerHandlerInstalled());
    // Each tick takes 10 from the accumulator and a second costs 182, which makes 18.2 ticks a
    // second. The first second is complete at tick 19, when 182 - 190 drops below zero.
    EXPECT_EQ(tickCounters.secondAccumulator, 182);
    EXPECT_EQ(tickCounters.idleCountdown, 60);
    EXPECT_EQ(tickCounters.tickCount, 0u);
}

class Keyboard : public testing::FreshGame {
protected:
    // Each byte gets its own handler call, so a prefix and the code after it arrive separately.
    static void feed(const std::vector<uint8_t>& bytes) {
        for (uint8_t b : bytes) keyboardHandler(b);
    }
    static void ticks(int n) {
        for (int i = 0; i < n; ++i) timerHandler();
    }
};

TEST_F(Keyboard, MakeAndBreakCodes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint8_t code, pressed, held;
        uint16_t flag;
    };
    // A break clears held but leaves pressed set, so a key tapped between two looks at the table
    // is still noticed. The 0xE0 prefix acts as a plain break code (0xE0 & 0x7F = 0x60) and does
    // not alter the next byte, which is why grey keys share the keypad entries: 0xC8 & 0x7F =
    // 0x48.
    const Case cases[] = {
        {"make", {SC_SPACE}, SC_SPACE, 1, 1, 1},
        {"tap between two frames", {SC_SPACE, SC_SPACE | 0x80}, SC_SPACE, 1, 0, 1},
        {"break of a key never pressed", {SC_ESC | 0x80}, SC_ESC, 0, 0, 0},
        {"grey Up reaches keypad 8", {0xE0, 0x48}, SC_KP8, 1, 1, 1},
        {"grey Up released", {0xE0, 0x48, 0xE0, 0xC8}, SC_KP8, 1, 0, 1},
        {"grey Insert reaches keypad 0", {0xE0, 0x52}, SC_KP0, 1, 1, 1},
        {"grey Enter reaches Enter", {0xE0, 0x1C}, SC_ENTER, 1, 1, 1},
        {"the prefix alone only clears entry 0x60", {0xE0}, 0x60, 0, 0, 0},
        {"Pause prefix alone only clears entry 0x61", {0xE1}, 0x61, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        // Both entries start as held, because clearing an entry that is already zero would show
        // nothing.
        keyTable[0x60] = {0, 1};
        keyTable[0x61] = {0, 1};
        feed(c.bytes);
        EXPECT_EQ(keyTable[c.code].pressed, c.pressed) << c.what;
        EXPECT_EQ(keyTable[c.code].held, c.held) << c.what;
        EXPECT_EQ(tickCounters.keyPressFlag, c.flag) << c.what;
        EXPECT_EQ(tickCounters.idleCountdown, 60) << c.what;
        int touched = 0;
        // The two seeded entries are left out of the sum, as a case that sends no prefix leaves
        // their held at 1.
        for (int k = 0; k < 128; ++k)
            if (k != 0x60 && k != 0x61 && k != c.code)
                touched += keyTable[k].pressed + keyTable[k].held;
        EXPECT_EQ(touched, 0) << c.what;
    }
}

TEST_F(Keyboard, RepeatsSetPressedAgainWhileHeld) {
    keyboardHandler(SC_F1);
    keyTable[SC_F1].pressed = 0;  // the game consumed the press
    tickCounters.keyPressFlag = 0;
    keyboardHandler(SC_F1);  // typematic repeat
    EXPECT_EQ(keyTable[SC_F1].pressed, 1);
    EXPECT_EQ(keyTable[SC_F1].held, 1);
    EXPECT_EQ(tickCounters.keyPressFlag, 1);
}

TEST_F(Keyboard, IdleCountdownCountsSecondsOfTicks) {
    // Sixty seconds cost 60 * 182 = 10920 units, or 1092 ticks of 10, so one tick less leaves the
    // last second open.
    ticks(1091);
    EXPECT_EQ(tickCounters.idleCountdown, 1);
    ticks(1);
    EXPECT_EQ(tickCounters.idleCountdown, 0) << "a minute is 1092 ticks";
    EXPECT_EQ(tickCount(), 1092);

    ticks(1092);
    EXPECT_EQ(tickCounters.idleCountdown, -60) << "not bounded below";

    // A key press restarts the countdown but not the accumulator: the next
    // second is counted after what was left of the current one.
    ticks(7);
    const int16_t accumulator = tickCounters.secondAccumulator;
    keyboardHandler(SC_C);
    EXPECT_EQ(tickCounters.idleCountdown, 60);
    EXPECT_EQ(tickCounters.secondAccumulator, accumulator);
    // The division rounds up to the ticks left in this second. After 2184 ticks the accumulator is
    // back at 182, and 7 more leave 112: (112 + 9) / 10 = 12, so 11 ticks leave 2 and the twelfth
    // completes the second.
    ticks((accumulator + 9) / 10 - 1);
    EXPECT_EQ(tickCounters.idleCountdown, 60);
    ticks(1);
    EXPECT_EQ(tickCounters.idleCountdown, 59);
}

TEST_F(Keyboard, EveryNinetyOneTicksCountFiveSeconds) {
    // Since 91 * 10 = 5 * 182, the accumulator repeats every 91 ticks and these starts cover each
    // of its phases.
    for (int start = 0; start < 91; ++start) {
        SetUp();
        ticks(start);
        const int16_t before = tickCounters.idleCountdown;
        ticks(91);
        EXPECT_EQ(before - tickCounters.idleCountdown, 5) << "from tick " << start;
    }
}

TEST_F(Keyboard, TickCountWrapsAsASignedCount) {
    // The counter is stored unsigned and read as signed, so one tick past 0x7FFFFFFF reads as
    // INT32_MIN.
    tickCounters.tickCount = 0x7FFFFFFF;
    timerHandler();
    EXPECT_EQ(tickCount(), INT32_MIN);
    tickCounters.tickCount = 0xFFFFFFFF;
    timerHandler();
    EXPECT_EQ(tickCount(), 0);
}

TEST_F(Keyboard, EachSwapExchangesTheHandlers) {
    const bool keyboard = keyboardHandlerInstalled();
    const bool timer = timerHandlerInstalled();
    swapKeyboardVector();
    EXPECT_NE(keyboardHandlerInstalled(), keyboard);
    EXPECT_EQ(timerHandlerInstalled(), timer);
    swapTimerVector();
    EXPECT_NE(timerHandlerInstalled(), timer);
    // Each swap is its own inverse, so a second call of both puts back the handlers found at the
    // start.
    swapTimerVector();
    swapKeyboardVector();
    EXPECT_EQ(keyboardHandlerInstalled(), keyboard);
    EXPECT_EQ(timerHandlerInstalled(), timer);
}

}  // namespace
}  // namespace starwake
