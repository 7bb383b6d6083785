// SPDX-License-Identifier: GPL-2.0-or-later
// Gamepads through SDL's virtual joystick, headless: each control reaches
// the game as the PC key it is bound to, a pad plugged in during play works
// at once, and nothing is left held when a pad goes or the focus is lost.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "host/window/bindings.h"
#include "host/window/gamepad.h"
#include "host/window/keymap.h"

namespace starwake::host {
namespace {

using Bytes = std::vector<uint8_t>;

class GamepadTest : public ::testing::Test {
protected:
    void SetUp() override {
        setActiveBindings(defaultBindings());
        ASSERT_TRUE(startGamepads()) << SDL_GetError();
        pad = attach();
        ASSERT_NE(pad, nullptr);
    }
    void TearDown() override {
        Bytes drop;
        releasePadControls(&drop);
        releaseAllKeys(&drop);
        stopGamepads();
        SDL_JoystickDetachVirtual(0);
    }

    // A virtual gamepad with every button and axis of SDL's game controller;
    // returns its joystick once the host has opened it.
    SDL_Joystick* attach() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "test pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) return nullptr;
        EXPECT_TRUE(SDL_IsGameController(index));
        EXPECT_TRUE(pump().empty());  // being plugged in presses nothing
        return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    }

    // Every pending event through the host's gamepad handling.
    Bytes pump() {
        SDL_JoystickUpdate();
        Bytes bytes;
        SDL_Event event;
        while (SDL_PollEvent(&event)) handleGamepadEvent(event, &bytes);
        return bytes;
    }
    Bytes button(SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(pad, b, down ? 1 : 0);
        return pump();
    }
    Bytes axis(SDL_GameControllerAxis a, int value) {
        SDL_JoystickSetVirtualAxis(pad, a, static_cast<Sint16>(value));
        return pump();
    }

    SDL_Joystick* pad = nullptr;
};

TEST_F(GamepadTest, ButtonsReachTheGameAsTheirKeys) {
    const struct {
        SDL_GameControllerButton button;
        Bytes make, brk;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, {0x48}, {0xC8}},        // keypad 8: nose down
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, {0x50}, {0xD0}},      // keypad 2: nose up
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, {0x4B}, {0xCB}},      // keypad 4
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {0x4D}, {0xCD}},     // keypad 6
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, {0x33}, {0xB3}},   // comma: roll anticlockwise
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, {0x34}, {0xB4}},  // period: roll clockwise
        {SDL_CONTROLLER_BUTTON_Y, {0x4E}, {0xCE}},              // keypad +: cruise speed up
        {SDL_CONTROLLER_BUTTON_A, {0x1C}, {0x9C}},              // Enter: cruise speed down
        {SDL_CONTROLLER_BUTTON_X, {0x4C}, {0xCC}},              // keypad 5: match the speed
        {SDL_CONTROLLER_BUTTON_B, {}, {}},                      // not bound
        {SDL_CONTROLLER_BUTTON_START, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SDL_GameControllerGetStringForButton(c.button));
        EXPECT_EQ(button(c.button, true), c.make);
        EXPECT_EQ(button(c.button, false), c.brk);
    }
}

TEST_F(GamepadTest, SticksSteerAsTheKeypadAndTriggersFireAndBoost) {
    // A virtual trigger rests at the low end of the joystick's range.
    constexpr int TRIGGER_REST = -32768;
    const struct {
        SDL_GameControllerAxis axis;
        int value;
        Bytes make, brk;
        int rest = 0;
    } cases[] = {
        {SDL_CONTROLLER_AXIS_LEFTY, -32768, {0x48}, {0xC8}},  // pushed away: nose down
        {SDL_CONTROLLER_AXIS_LEFTY, 32767, {0x50}, {0xD0}},   // pulled back: nose up
        {SDL_CONTROLLER_AXIS_LEFTX, -20000, {0x4B}, {0xCB}},
        {SDL_CONTROLLER_AXIS_LEFTX, 20000, {0x4D}, {0xCD}},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, {0x39}, {0xB9}, TRIGGER_REST},  // Space: fire
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, {0x52}, {0xD2}, TRIGGER_REST},   // keypad 0: boost
        {SDL_CONTROLLER_AXIS_RIGHTX, 32767, {}, {}},                              // not bound
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SDL_GameControllerGetStringForAxis(c.axis));
        EXPECT_EQ(axis(c.axis, c.value), c.make);
        EXPECT_EQ(axis(c.axis, c.rest), c.brk);
    }
    // A diagonal is two keys at once, as keypad 8 and 4 pressed together.
    EXPECT_EQ(axis(SDL_CONTROLLER_AXIS_LEFTY, -30000), (Bytes{0x48}));
    EXPECT_EQ(axis(SDL_CONTROLLER_AXIS_LEFTX, -30000), (Bytes{0x4B}));
    // Straight across from one side to the other lets go before pressing.
    EXPECT_EQ(axis(SDL_CONTROLLER_AXIS_LEFTY, 30000), (Bytes{0xC8, 0x50}));
}

TEST_F(GamepadTest, StickNearTheLineDoesNotFlicker) {
    EXPECT_TRUE(axis(SDL_CONTROLLER_AXIS_LEFTX, PAD_PRESS_AT - 1).empty());
    EXPECT_EQ(axis(SDL_CONTROLLER_AXIS_LEFTX, PAD_PRESS_AT), (Bytes{0x4D}));
    EXPECT_TRUE(axis(SDL_CONTROLLER_AXIS_LEFTX, PAD_PRESS_AT - 1).empty());
    EXPECT_TRUE(axis(SDL_CONTROLLER_AXIS_LEFTX, PAD_RELEASE_BELOW).empty());
    EXPECT_EQ(axis(SDL_CONTROLLER_AXIS_LEFTX, PAD_RELEASE_BELOW - 1), (Bytes{0xCD}));
    EXPECT_TRUE(axis(SDL_CONTROLLER_AXIS_LEFTX, PAD_PRESS_AT - 1).empty());
}

TEST_F(GamepadTest, FocusLossAndUnpluggingLetGoOfEverything) {
    button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    Bytes bytes;
    releasePadControls(&bytes);
    EXPECT_EQ(bytes, (Bytes{0xB4, 0xB9}));
    // The controls' own releases later add nothing.
    EXPECT_TRUE(button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false).empty());
    EXPECT_TRUE(axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768).empty());

    axis(SDL_CONTROLLER_AXIS_LEFTX, -30000);
    ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0);
    EXPECT_EQ(pump(), (Bytes{0xCB}));
}

TEST_F(GamepadTest, APadPluggedInDuringPlayWorksAtOnce) {
    ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0);
    pump();
    pad = attach();
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(button(SDL_CONTROLLER_BUTTON_Y, true), (Bytes{0x4E}));
}

TEST_F(GamepadTest, AKeyHeldOnTheKeyboardAndThePadIsLetGoByTheLastOfThem) {
    // Grey Up reaches the same entry of the game's key table as keypad 8.
    Bytes bytes;
    translateKeyEvent(SDL_SCANCODE_UP, true, &bytes);
    EXPECT_EQ(bytes, (Bytes{0xE0, 0x48}));
    EXPECT_EQ(button(SDL_CONTROLLER_BUTTON_DPAD_UP, true), (Bytes{0x48}));
    EXPECT_TRUE(button(SDL_CONTROLLER_BUTTON_DPAD_UP, false).empty());
    EXPECT_EQ(button(SDL_CONTROLLER_BUTTON_DPAD_UP, true), (Bytes{0x48}));
    bytes.clear();
    translateKeyEvent(SDL_SCANCODE_UP, false, &bytes);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(button(SDL_CONTROLLER_BUTTON_DPAD_UP, false), (Bytes{0xC8}));
}

TEST_F(GamepadTest, PadControlsFollowTheBindingsFile) {
    BindingsFile file;
    std::string error;
    ASSERT_TRUE(parseBindings("pad.b = kp+\npad.y = none\npad.righty+ = s\n", &file, &error))
        << error;
    setActiveBindings(bindingsInForce(file, -1));
    EXPECT_EQ(button(SDL_CONTROLLER_BUTTON_B, true), (Bytes{0x4E}));
    EXPECT_TRUE(button(SDL_CONTROLLER_BUTTON_Y, true).empty());
    EXPECT_EQ(axis(SDL_CONTROLLER_AXIS_RIGHTY, 32767), (Bytes{0x1F}));  // look back
}

}  // namespace
}  // namespace starwake::host
