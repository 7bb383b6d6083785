// SPDX-License-Identifier: GPL-2.0-or-later
// The host of the web build: fills the game's platform hooks with the
// page's canvas, keyboard, console and sound, the clock of the browser and
// a network kit over WebSockets. Every wait of the game yields to the
// browser, so the page never freezes.
#pragma once

namespace starwake::web {

struct WebHostOptions {
    int fps = 30;  // the frame cap; 0: unlocked (a frame test's default)
    bool fpsGiven = false;
};

// Reads the host's own options (--fps=N) from the command line the page
// gave and removes them; false, with the reason in error, for a bad one.
bool parseWebHostOptions(int* argc, char** argv, WebHostOptions* options, const char** error);

// Sets up the host and installs the hooks.
void startWebHost(const WebHostOptions& options);

// Delivers elapsed clock ticks and pending keys. Every wait calls it.
void pumpHost();

}  // namespace starwake::web
