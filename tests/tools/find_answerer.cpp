// SPDX-License-Identifier: GPL-2.0-or-later
// A stand-in server for the tests of --find: the game finder's socket on the
// lobby's port number under a port base, answering with the facts given on
// the command line, and nothing else of a game.
//
//   find_answerer PORT_BASE PILOT JOINED COUNT waiting|playing TYPE LIMIT [LIFETIME_S]
//
// Prints "answering on UDP port N" once the socket is open. Ends by itself
// after LIFETIME_S seconds (default 30), or on SIGTERM; status 2 when the
// socket cannot be opened.
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/network/game_finder.h"
#include "host/network/socket_kit.h"

namespace {

using namespace starwake::host;

FinderFacts facts;
volatile sig_atomic_t stop = 0;

bool giveFacts(FinderFacts* out) {
    *out = facts;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr,
                     "usage: find_answerer PORT_BASE PILOT JOINED COUNT waiting|playing TYPE LIMIT "
                     "[LIFETIME_S]\n");
        return 2;
    }
    SocketKitSettings kit;
    kit.portBase = std::atoi(argv[1]);
    installSocketKit(kit);
    std::strncpy(facts.serverPilot, argv[2], sizeof facts.serverPilot - 1);
    facts.pilotsJoined = static_cast<int16_t>(std::atoi(argv[3]));
    facts.playerCount = static_cast<int16_t>(std::atoi(argv[4]));
    facts.playing = std::strcmp(argv[5], "playing") == 0;
    facts.gameType = static_cast<int16_t>(std::atoi(argv[6]));
    facts.gameLimit = static_cast<int16_t>(std::atoi(argv[7]));
    const int lifetime = argc > 8 ? std::atoi(argv[8]) : 30;
    setFinderFacts(giveFacts);
    std::string error;
    if (!openGameFinder(&error)) {
        std::fprintf(stderr, "find_answerer: %s\n", error.c_str());
        return 2;
    }
    ::signal(SIGTERM, [](int) { stop = 1; });
    std::printf("answering on UDP port %d\n", tcpPortOf(GAME_PORT_BASE));
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(lifetime);
    while (stop == 0 && std::chrono::steady_clock::now() < end) {
        pollfd p{finderFd(), POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) answerFinderQueries();
    }
    closeGameFinder();
    return 0;
}
