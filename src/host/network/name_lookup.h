// SPDX-License-Identifier: GPL-2.0-or-later
// Names the configuration file does not know are asked of the system's
// resolver (files, DNS, whatever the host is set up for), IPv4 and IPv6, on
// a helper thread so that the game's thread never hangs on a slow server.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace starwake::host {

struct LookupAnswer {
    int id;
    bool found;
    int family;  // 4 or 6
    uint8_t address[16];
    int failure;      // the kit's report when not found: 802, 804 or 800
    bool usedDomain;  // found as name.domain (report 801)
};

// Starts a lookup of name (and of name.domain first when the name has no dot
// and a default domain is given); returns its id.
int startSystemLookup(const std::string& name, const std::string& domain);
// The lookups that have finished since the last call.
std::vector<LookupAnswer> finishedLookups();
// Answers still to come are dropped when they arrive.
void forgetLookups();

}  // namespace starwake::host
