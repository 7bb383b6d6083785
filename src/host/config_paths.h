// Where the host keeps the player's files: the XDG configuration directory,
// $XDG_CONFIG_HOME/starwake or else ~/.config/starwake.
#pragma once
#include <string>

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

}  // namespace starwake::host
