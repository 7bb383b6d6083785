// SPDX-License-Identifier: GPL-2.0-or-later
// The menu's parts that need no window: the command line it shows for a
// game, and the bindings file it writes when a key is bound.
#include <gtest/gtest.h>

#include <string>

#include "host/menu/game_launch.h"
#include "host/menu/key_rebinding.h"

namespace starwake::host {
namespace {

TEST(MenuParts, TheCommandLineOfAChoiceIsQuotedAsAShellNeedsIt) {
    const struct {
        GameWords words;
        const char* line;
    } cases[] = {
        {{}, "starwake"},
        {{"--port-base=3000", "-#2", "-L2", "5", "--keep-playing"},
         "starwake --port-base=3000 -#2 -L2 5 --keep-playing"},
        {{"--port-base=300", "192.168.0.10"}, "starwake --port-base=300 192.168.0.10"},
        {{"--name=Ace Pilot"}, "starwake '--name=Ace Pilot'"},
        {{"--name=it's"}, "starwake '--name=it'\\''s'"},
        {{"-*100"}, "starwake '-*100'"},
        {{""}, "starwake ''"},
    };
    for (const auto& c : cases) EXPECT_EQ(commandLine(c.words), c.line);
}

TEST(MenuParts, ABoundKeyReplacesItsOwnLineAndTheFileReadsBackTheSame) {
    BindingsFile file;
    std::string error;
    ASSERT_TRUE(
        parseBindings("laptop-keys = yes\nj = kp4\nrctrl = space\npad.b = kp5\n", &file, &error))
        << error;
    bindHostKey(&file, SDL_SCANCODE_J, SDL_SCANCODE_SPACE);  // j fires now
    bindHostKey(&file, SDL_SCANCODE_I, SDL_SCANCODE_KP_8);
    const std::string text = bindingsText(file);
    EXPECT_EQ(text.substr(text.find('\n') + 1),
              "laptop-keys = yes\nrctrl = space\npad.b = kp5\nj = space\ni = kp8\n");
    BindingsFile again;
    ASSERT_TRUE(parseBindings(text, &again, &error)) << error;
    EXPECT_EQ(bindingsText(again), text);

    // The keys that send each action, under the bindings in force.
    const Bindings inForce = bindingsInForce(again, -1);
    EXPECT_EQ(keysSending(inForce, SDL_SCANCODE_SPACE), "j space rctrl");
    EXPECT_EQ(keysSending(inForce, SDL_SCANCODE_KP_5), "backslash nonushash kp5");
    EXPECT_EQ(keysSending(inForce, SDL_SCANCODE_KP_8), "i up kp8");
    EXPECT_EQ(keysSending(inForce, SDL_SCANCODE_KP_4), "left kp4");  // j went to fire

    // The defaults back: the gamepad's line and the laptop keys stay.
    dropKeyLines(&again);
    const std::string plain = bindingsText(again);
    EXPECT_EQ(plain.substr(plain.find('\n') + 1), "laptop-keys = yes\npad.b = kp5\n");
    EXPECT_EQ(keysSending(defaultBindings(), SDL_SCANCODE_RETURN), "enter kpenter");
    BindingsFile silenced;
    ASSERT_TRUE(parseBindings("space = none\n", &silenced, &error));
    EXPECT_EQ(keysSending(bindingsInForce(silenced, -1), SDL_SCANCODE_SPACE), "none");
}

TEST(MenuParts, EveryActionIsAKeyTheGameReadsAndHasAName) {
    for (const FlightAction& action : flightActions()) {
        EXPECT_NE(nameOfKey(action.game), nullptr) << action.name;
        EXPECT_EQ(keysSending(defaultBindings(), action.game).find("none"), std::string::npos)
            << action.name;
    }
}

}  // namespace
}  // namespace starwake::host
