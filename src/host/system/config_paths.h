// SPDX-License-Identifier: GPL-2.0-or-later
// Where the host keeps the player's files: the XDG configuration directory,
// $XDG_CONFIG_HOME/starwake or else ~/.config/starwake. And where it finds
// what comes with the game: the network configuration file it ships.
#pragma once
#include <string>
#include <vector>

namespace starwake::host {

// The directory, without a trailing slash; "" when neither XDG_CONFIG_HOME
// (absolute) nor HOME is set.
std::string configDirectory();

// The host settings and the key bindings in that directory ("" when there is
// none).
std::string settingsFilePath();
std::string bindingsFilePath();

// Creates the directory and its missing parents (mode 0700, as the XDG rules
// ask). False with a message when it cannot.
bool makeConfigDirectory(std::string* error);

// The copies of config.tel that come with the game, in the order they are
// tried: in share/starwake beside the executable's bin folder (an
// installation into any prefix, or a package unpacked anywhere), in the data
// folder of the prefix the build was configured for, and beside the
// executable itself (the build tree). Each place once.
std::vector<std::string> shippedConfigFiles();

}  // namespace starwake::host
