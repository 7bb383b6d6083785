// SPDX-License-Identifier: GPL-2.0-or-later
// The console's text screen: from startConsoleCopy on, everything printed on
// standard output and standard error still goes there byte for byte, and a
// copy goes to a text screen that the window shows while no picture of play
// is shown. What the player types into the window is echoed on the screen
// only, as a terminal echoes it without its reaching standard output.
#pragma once
#include <cstddef>
#include <cstdint>

namespace starwake::host {

// Puts the copying streams in place of stdout and stderr (once).
void startConsoleCopy();

// Typed text shown on the screen only; Backspace takes back a character.
void echoOnConsoleScreen(const char* text, std::size_t count);
void eraseOnConsoleScreen();

// Counts every change of the screen.
uint32_t consoleScreenChanges();

// Draws the screen into pixels (SCREEN_WIDTH x SCREEN_HEIGHT colour indices
// through textScreenPalette()), with the cursor when asked.
void drawConsoleScreen(bool cursor, uint8_t* pixels);

}  // namespace starwake::host
