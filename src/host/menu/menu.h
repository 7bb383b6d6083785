// SPDX-License-Identifier: GPL-2.0-or-later
// The front end: a menu in the game's own screen, palette and font, worked
// with the keyboard, a gamepad and the mouse. From it a player flies alone,
// hosts a game, joins one found on the LAN (or at a typed address), sets
// the host's settings and key bindings and names the pilot. A game chosen
// there runs as the program itself with the command-line options that
// choice stands for; when it ends the player is back in the menu.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "host/menu/game_launch.h"

namespace starwake::host {

// Settings as the settings file keeps them: name and value, in order.
using SettingList = std::vector<std::pair<std::string, std::string>>;

struct MenuSetup {
    int scale = 0;  // the menu window's, as the settings and the command line give it
    bool fullscreen = false;
    int portBase = 300;        // in force: the starting value of the menu's port base
    bool keepPlaying = false;  // in force: the starting value of the host's drop rule
    SettingList settings;      // the settings file's own lines
    // The host options of the menu's own command line, given to every game
    // before the options of the choice.
    GameWords passOn;
    std::string bindingsFile;  // the bindings file to edit
    int laptopKeysOption = -1;
    // Writes the settings file from the list: the path written, or "" with
    // error (a setting the file would refuse, a file that cannot be written).
    std::string (*saveSettings)(const SettingList& settings, std::string* error) = nullptr;
};

// Runs the menu until the player quits it (the Quit line, Esc on the first
// screen, the window closed); returns the program's exit status.
int runMenu(const MenuSetup& setup);

}  // namespace starwake::host
