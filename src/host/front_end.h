// SPDX-License-Identifier: GPL-2.0-or-later
// --menu: the front end, started from the host options in force.
#pragma once
#include <string>
#include <vector>

#include "host/host_options.h"

namespace starwake::host {

// Runs the menu; commandWords are the program's words as given (its name
// left out), from which the host options every game keeps are taken.
// Returns the program's exit status.
int runFrontEnd(const HostOptions& options, const std::vector<std::string>& commandWords);

}  // namespace starwake::host
