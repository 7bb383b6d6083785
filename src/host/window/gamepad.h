// SPDX-License-Identifier: GPL-2.0-or-later
// Gamepads through SDL's game controller support: each button, stick
// direction and trigger holds the PC key it is bound to (bindings.h), so the
// game sees a keypad being pressed. A gamepad plugged in during play works
// at once; one pulled out lets go of everything it held.
#pragma once
#include <SDL_events.h>

#include <cstdint>
#include <vector>

namespace starwake::host {

// A stick or trigger counts as pressed beyond half of its travel and as let
// go again below three eighths, so that a stick resting near the line does
// not flicker.
constexpr int PAD_PRESS_AT = 16384;
constexpr int PAD_RELEASE_BELOW = 12288;

// Starts SDL's game controller support (the gamepads already plugged in
// arrive as added events). False with SDL's message when it cannot.
bool startGamepads();
// Closes every gamepad and stops the support.
void stopGamepads();

// One SDL event: gamepads added and removed, buttons and axes. Appends the
// set-1 bytes of the PC keys that went down or up; other events are left
// alone. Returns whether the event was a gamepad's.
bool handleGamepadEvent(const SDL_Event& event, std::vector<uint8_t>* bytes);

// The window lost the focus: every control still active lets go.
void releasePadControls(std::vector<uint8_t>* bytes);

}  // namespace starwake::host
