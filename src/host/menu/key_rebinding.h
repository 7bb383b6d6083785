// SPDX-License-Identifier: GPL-2.0-or-later
// Rebinding keys from the menu: each flight action is a PC key of the game,
// and the player presses the host key that is to send it. The bindings file
// keeps the player's lines; the menu rewrites it whole with the new line.
#pragma once
#include <SDL_scancode.h>

#include <span>
#include <string>

#include "host/window/bindings.h"

namespace starwake::host {

struct FlightAction {
    const char* name;   // as the menu lists it
    SDL_Scancode game;  // the PC key the game reads for it
};

// The actions the menu offers for rebinding, in the order of the keys'
// table in the README (Esc is left out: it leaves the question unanswered).
std::span<const FlightAction> flightActions();

// Reads the bindings file at path for editing: a missing file is an empty
// one. False with a message when it cannot be read or is malformed.
bool readBindingsFile(const std::string& path, BindingsFile* file, std::string* error);

// hostKey sends game from now on: its earlier line, if any, gives way.
// Other keys that send game keep doing so.
void bindHostKey(BindingsFile* file, SDL_Scancode hostKey, SDL_Scancode game);

// Drops every key line (the gamepad's lines and the laptop keys stay).
void dropKeyLines(BindingsFile* file);

// The file's text as the menu writes it: a comment, the laptop-keys line
// if the file had one, then one line a binding.
std::string bindingsText(const BindingsFile& file);

// The host keys that send game under bindings, by name, separated by
// blanks ("none" when no key does); a grey key that reaches the game as its
// keypad twin counts for it.
std::string keysSending(const Bindings& bindings, SDL_Scancode game);

}  // namespace starwake::host
