// SPDX-License-Identifier: GPL-2.0-or-later
// A client's look at its server's machine while the lobby waits for the
// other pilots: the game finder's query, sent to the server alone on the
// UDP port of the lobby's number, and its answers. A server that answers
// is running; one that answered and then falls silent has stopped.
#pragma once

#include "net/tcp_kit.h"

namespace starwake::host {

// Sends one query to the server's finder (nothing when no socket can be
// had: the lobby then waits as it always has).
void askServerFinder(const hostrecord* server);
// Whether an answer of the server's game (the game id of its first answer)
// came since the last look; never blocks.
bool serverFinderHeard();
// The socket is closed: the lobby is over.
void closeServerFinder();

}  // namespace starwake::host
