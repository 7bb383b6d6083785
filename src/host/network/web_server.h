// SPDX-License-Identifier: GPL-2.0-or-later
// The game's web server (--web=PORT): the web build for browsers over HTTP,
// and for each browser pilot's TCP connection one WebSocket, joined byte for
// byte to the same game port of this machine, so that the lobby, the
// exchange and the scoreboard see just another client. It runs on a thread
// of its own and touches nothing of the game.
#pragma once
#include <string>
#include <vector>

namespace starwake::host {

struct WebServerSettings {
    int port = 0;        // the HTTP port
    int portBase = 300;  // where the game's ports are (--port-base)
    std::string folder;  // the web build
};

// The folders where the web build is looked for, in order: $STARWAKE_WEB_DIR,
// build-web beside the executable's folder, web beside the executable,
// share/starwake/web beside its folder (an installation wherever it is), the
// configured data directory's web.
std::vector<std::string> webBuildFolders(const std::string& dataDir);

// Reads the web build and starts serving; false, with the reason, when the
// build is missing or the port cannot be had.
bool startWebServer(const WebServerSettings& settings, std::string* error);

}  // namespace starwake::host
