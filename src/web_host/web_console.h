// SPDX-License-Identifier: GPL-2.0-or-later
// The console in the page: what the game prints (the page hands standard
// output and standard error over byte by byte) goes to a text screen that
// the picture shows whenever it shows no picture of play, and its waits for
// a key or a line take the keys typed into the page, yielding to the
// browser while they wait.
#pragma once
#include <cstddef>

namespace starwake::web {

// At most limitMs milliseconds (-1: no limit); KEY_WAIT_TIMED_OUT after.
int webWaitKey(int limitMs);
bool webReadLine(char* buf, std::size_t cap);

// Takes what was printed since the last look and, while the console is
// shown, draws it into the picture if it changed.
void lookAtConsole();

// Whether the picture shows the console (before and after play) or play.
void showConsole(bool shown);

// The last look, at the end of the program.
void lookAtConsoleAtExit();

}  // namespace starwake::web
