// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/window/gamepad.h"

#include <SDL.h>

#include <array>
#include <map>

#include "host/window/bindings.h"
#include "host/window/keymap.h"

namespace starwake::host {

namespace {

// Turns SDL game controller events into presses and releases of PC keys. handleGamepadEvent finds
// the gamepad by its instance id; buttons go straight to setControl, while sticks and triggers
// pass through moveAxis, which first splits an axis into on/off controls. setControl compares each
// control with the gamepad's own active flags and calls holdPcKey or releasePcKey only on a
// change, so each hold is paired with one release. Device added events fill the gamepads map, and
// a removed device lets go of its controls before its entry is erased.
struct Gamepad {
    SDL_GameController* controller = nullptr;
    std::array<bool, PAD_CONTROLS> active{};
};

// The open gamepads by their joystick instance id.
std::map<SDL_JoystickID, Gamepad> gamepads;

// The early return matters because an axis sends many events while it is held over: each further
// hold would raise the key's holder count, and the single release at the end would then leave the
// key down.
void setControl(Gamepad& pad, int control, bool on, std::vector<uint8_t>* bytes) {
    auto& state = pad.active[static_cast<std::size_t>(control)];
    if (state == on) return;
    // Recorded before the binding is looked up, so a control bound to no key still has its state
    // followed.
    state = on;
    const SDL_Scancode pcKey = activeBindings().pad[static_cast<std::size_t>(control)];
    if (pcKey == SDL_SCANCODE_UNKNOWN) return;
    if (on) {
        holdPcKey(pcKey, bytes);
    } else {
        releasePcKey(pcKey, bytes);
    }
}

// With hysteresis: a control that is on stays on until the axis falls back
// below the release point.
bool beyond(int travel, bool wasOn) {
    return wasOn ? travel >= PAD_RELEASE_BELOW : travel >= PAD_PRESS_AT;
}

// A stick axis drives two opposite controls, each with its own hysteresis. Moving left X from rest
// to 20000 turns the plus control on; at 14000 it stays on, though 14000 from rest would not press
// it; -20000 turns plus off and minus on.
void moveAxis(Gamepad& pad, int axis, int value, std::vector<uint8_t>* bytes) {
    int minus = -1;
    int plus = -1;
    switch (axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            minus = PAD_LEFT_X_MINUS;
            plus = PAD_LEFT_X_PLUS;
            break;
        case SDL_CONTROLLER_AXIS_LEFTY:
            minus = PAD_LEFT_Y_MINUS;
            plus = PAD_LEFT_Y_PLUS;
            break;
        case SDL_CONTROLLER_AXIS_RIGHTX:
            minus = PAD_RIGHT_X_MINUS;
            plus = PAD_RIGHT_X_PLUS;
            break;
        case SDL_CONTROLLER_AXIS_RIGHTY:
            minus = PAD_RIGHT_Y_MINUS;
            plus = PAD_RIGHT_Y_PLUS;
            break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: plus = PAD_LEFT_TRIGGER; break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: plus = PAD_RIGHT_TRIGGER; break;
        default: return;
    }
    // Triggers have no minus control and leave this at -1.
    if (minus >= 0) {
        setControl(pad, minus, beyond(-value, pad.active[static_cast<std::size_t>(minus)]), bytes);
    }
    setControl(pad, plus, beyond(value, pad.active[static_cast<std::size_t>(plus)]), bytes);
}

void releaseAll(Gamepad& pad, std::vector<uint8_t>* bytes) {
    for (int control = 0; control < PAD_CONTROLS; ++control) setControl(pad, control, false, bytes);
}

}  // namespace

bool startGamepads() {
    // Initialising once only keeps SDL's subsystem count at one, which the single quit in
    // stopGamepads undoes.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0) return true;
    return SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

void stopGamepads() {
    // Sends no key breaks, having nowhere to append them; releasePadControls does that while the
    // gamepads are still in the map.
    for (auto& [id, pad] : gamepads) SDL_GameControllerClose(pad.controller);
    gamepads.clear();
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool handleGamepadEvent(const SDL_Event& event, std::vector<uint8_t>* bytes) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            // which is the device index here; the events after it name the
            // instance id.
            SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which);
            if (controller == nullptr) return true;
            const SDL_JoystickID id =
                SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
            // SDL hands back the same controller with a raised reference count when it is opened
            // twice. Closing drops the extra reference, and the entry keeps its handle and active
            // flags.
            auto found = gamepads.find(id);
            if (found != gamepads.end()) {
                SDL_GameControllerClose(controller);  // opened already
            } else {
                gamepads[id].controller = controller;
            }
            return true;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto found = gamepads.find(event.cdevice.which);
            if (found != gamepads.end()) {
                // Must come before the erase, which discards the flags that tell which keys are
                // held.
                releaseAll(found->second, bytes);
                SDL_GameControllerClose(found->second.controller);
                gamepads.erase(found);
            }
            return true;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            auto found = gamepads.find(event.cbutton.which);
            // The button number serves directly as the control index, so numbers from PAD_BUTTONS
            // up are dropped.
            if (found != gamepads.end() && event.cbutton.button < PAD_BUTTONS) {
                setControl(found->second, event.cbutton.button,
                           event.type == SDL_CONTROLLERBUTTONDOWN, bytes);
            }
            return true;
        }
        case SDL_CONTROLLERAXISMOTION: {
            auto found = gamepads.find(event.caxis.which);
            if (found != gamepads.end())
                moveAxis(found->second, event.caxis.axis, event.caxis.value, bytes);
            return true;
        }
        default: return false;
    }
}

void releasePadControls(std::vector<uint8_t>* bytes) {
    for (auto& [id, pad] : gamepads) releaseAll(pad, bytes);
}

}  // namespace starwake::host
