// SPDX-License-Identifier: GPL-2.0-or-later
// A game started from the menu: the program itself (/proc/self/exe) run as
// a child with the options the menu chose, as if they had been typed on the
// command line, so that a game from the menu is the same game as one from a
// terminal. Standard input, output and error are the menu's.
#pragma once
#include <string>
#include <vector>

namespace starwake::host {

// The words after the program's name, e.g. {"--port-base=3000", "-#2"}.
using GameWords = std::vector<std::string>;

// Runs the game to its end and returns its exit status (128 + the signal
// when a signal ended it), or -1 with error when it could not be started.
// The child is ended with the menu, should the menu go first.
int runGame(const GameWords& words, std::string* error);

// The words as a command line, for the player to read: blanks and quotes
// in a word are quoted as a shell would need them.
std::string commandLine(const GameWords& words);

}  // namespace starwake::host
