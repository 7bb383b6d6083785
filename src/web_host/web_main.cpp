// SPDX-License-Identifier: GPL-2.0-or-later
// The web build's entry: the page hands over the command line (the game's
// options from the page's address), the host is set up, then the game runs.
#include <cstdio>

#include "core/host_interface.h"
#include "web_host/web_host.h"

int main(int argc, char** argv) {
    using namespace starwake::web;
    WebHostOptions options;
    const char* error = nullptr;
    if (!parseWebHostOptions(&argc, argv, &options, &error)) {
        std::fprintf(stderr, "starwake: %s\n", error);
        return 2;
    }
    startWebHost(options);
    starwake::gameMain(argc, argv);
}
