// SPDX-License-Identifier: GPL-2.0-or-later
// PC keyboard translation: SDL scancodes (physical key positions) become the
// set-1 make and break bytes a PC keyboard sends, so that the game sees the
// keyboard it was built for.
#pragma once
#include <SDL_scancode.h>

#include <cstdint>
#include <vector>

#include "host/window/pc_keys.h"

namespace starwake::host {

// The bytes for one key going down (make) or up (break). Grey keys are
// preceded by 0xE0. Returns how many bytes were written to out (0 for keys a
// PC keyboard does not have).
int setOneBytes(SDL_Scancode key, bool release, uint8_t out[KEY_SEQUENCE_MAX]);

// Key events as they come from the window: remembers which keys are down.
// A press (or a typematic repeat) appends the make bytes of the PC key the
// host key is bound to; a release appends its break bytes, but only for a
// key that is down.
void translateKeyEvent(SDL_Scancode key, bool pressed, std::vector<uint8_t>* bytes);

// The window lost the keyboard: a break for every key still down, so that
// no ship is left turning.
void releaseAllKeys(std::vector<uint8_t>* bytes);

// A PC key held by some source (a host key, a gamepad control): several may
// hold one PC key at once, as when a laptop key and its keypad twin are both
// down. Each hold sends a make; the break goes only when the last holder
// lets go, so that the game never sees a key let go that is still held.
void holdPcKey(SDL_Scancode pcKey, std::vector<uint8_t>* bytes);
void repeatPcKey(SDL_Scancode pcKey, std::vector<uint8_t>* bytes);
void releasePcKey(SDL_Scancode pcKey, std::vector<uint8_t>* bytes);

}  // namespace starwake::host
