// SPDX-License-Identifier: GPL-2.0-or-later
// The game's web server (--web=[ADDRESS:]PORT): the web build for browsers
// over HTTP, and for each browser pilot's TCP connection one WebSocket,
// joined byte for byte to the same game port of this machine, so that the
// lobby, the exchange and the scoreboard see just another client. It runs on
// a thread of its own and touches nothing of the game.
//
// Only pilots get in, and only to the game's own ports: a WebSocket joins the
// lobby's port, or a play port while the lobby has given that number to a
// pilot who came in through this server from the same address; never another
// port. A WebSocket from another site's page is refused (403). Each caller
// address has a share of the server's connections and no more; a caller who
// has not sent his whole request within a few seconds is dropped; what is
// turned away is counted on standard error in one line every few seconds.
//
// Each browser pilot's lobby connection comes to the game from a loopback
// address of its own (127.x.y.z), and his play connection from the same one:
// the lobby tells browser pilots apart, and lets a play port take only the
// pilot it gave that number to, as it does for machines.
#pragma once
#include <string>
#include <vector>

namespace starwake::host {

struct WebServerSettings {
    int port = 0;                             // the HTTP port
    std::string address;                      // the address listened on; empty: every interface
    int portBase = 300;                       // where the game's ports are (--port-base)
    std::string folder;                       // the web build
    std::vector<std::string> allowedOrigins;  // other pages' origins let in
};

// The folders where the web build is looked for, in order: $STARWAKE_WEB_DIR,
// build-web beside the executable's folder, web beside the executable, the
// installed data directory's web.
std::vector<std::string> webBuildFolders(const std::string& dataDir);

// Reads the web build and starts serving; false, with the reason, when the
// build is missing or the port cannot be had.
bool startWebServer(const WebServerSettings& settings, std::string* error);

// The lobby gave game port `port` to the pilot from `address`, or (null)
// took it back: a play port is open to a browser pilot only meanwhile. Safe
// from the game's thread.
void webPlayPortGiven(int port, const char* address);

}  // namespace starwake::host
