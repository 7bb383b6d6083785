// PC keyboard translation: SDL scancodes (physical key positions) become the
// set-1 make and break bytes a PC keyboard sends, so that the game sees the
// keyboard it was built for.
#pragma once
#include <SDL_scancode.h>

#include <cstdint>
#include <vector>

namespace starwake::host {

// The longest sequence one key sends (Pause: E1 1D 45 E1 9D C5).
constexpr int KEY_SEQUENCE_MAX = 6;

// The bytes for one key going down (make) or up (break). Grey keys are
// preceded by 0xE0. Returns how many bytes were written to out (0 for keys a
// PC keyboard does not have).
int setOneBytes(SDL_Scancode key, bool release, uint8_t out[KEY_SEQUENCE_MAX]);

// Key events as they come from the window: remembers which keys are down.
// A press (or a typematic repeat) appends its make bytes; a release appends
// its break bytes, but only for a key that is down.
void translateKeyEvent(SDL_Scancode key, bool pressed, std::vector<uint8_t>* bytes);

// The window lost the keyboard: a break for every key still down, so that
// no ship is left turning.
void releaseAllKeys(std::vector<uint8_t>* bytes);

}  // namespace starwake::host
