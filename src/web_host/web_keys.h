// SPDX-License-Identifier: GPL-2.0-or-later
// The page's keyboard: KeyboardEvent.code names the physical key, which the
// PC keyboard list (host/window/pc_keys.h) turns into the set-1 bytes the native
// window sends for the same key. Keys typed outside play also go to the
// console, as typed characters. The page hands its keys over through
// starwake_page_key and starwake_page_blur (web_keys.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace starwake::web {

// A key going down (again, when held: typematic) or up, as the page reports
// it: set-1 bytes for the game are appended to bytes. Returns whether the
// page should keep the key from the browser (every PC key except the
// browser's own reload, full screen and developer keys).
bool translateDomKey(const char* code, bool pressed, std::vector<uint8_t>* bytes);

// The page lost the keyboard: a break for every key still down.
void releaseAllDomKeys(std::vector<uint8_t>* bytes);

// Set-1 bytes gathered since the last call.
std::vector<uint8_t> takeKeyBytes();

// A key for the console: the character typed ("a", "A", "é"), or the name
// of a key that types none ("Enter", "Backspace", "Escape").
bool takeConsoleKey(std::string* key);

}  // namespace starwake::web
