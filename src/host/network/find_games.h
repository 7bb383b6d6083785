// SPDX-License-Identifier: GPL-2.0-or-later
// --find: the games on the local network. A query goes to the broadcast
// address of every IPv4 interface that is up, and to 127.0.0.1 for a server
// on this machine, on the UDP port of the lobby's number; the replies that
// come back within a second are listed, one line a game.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "host/network/finder_messages.h"

namespace starwake::host {

constexpr int FIND_WAIT_MS = 1000;

struct FoundGame {
    std::string address;  // the server's IPv4 address, dotted
    FinderReply facts;
};

// Asks on UDP port `port` and collects the answers for waitMs, each game
// once (by its id, under a LAN address rather than 127.0.0.1 when it
// answered on both), ordered by address. False with a message when no query
// could be sent at all.
bool findGames(int port, int waitMs, std::vector<FoundGame>* games, std::string* error);

// One game as --find lists it; what the server sent is shown through
// printable().
std::string describeFoundGame(const FoundGame& game);

// The whole of --find for the lobby's port number: the list on out and
// status 0, or a line saying that none answered and status 1; 2 when the
// network could not be asked (the reason on standard error).
int runFind(int lobbyPort, std::FILE* out);

}  // namespace starwake::host
