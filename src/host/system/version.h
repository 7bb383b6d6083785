// SPDX-License-Identifier: GPL-2.0-or-later
// The program's name and version as --version prints it and as a game on
// the LAN tells the players looking for one.
#pragma once

namespace starwake::host {

constexpr const char* HOST_VERSION_TEXT = "Starwake 1.3";

}  // namespace starwake::host
