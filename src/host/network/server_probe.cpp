// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/network/server_probe.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "host/network/finder_messages.h"
#include "host/network/socket_kit.h"

namespace starwake::host {

namespace {

// A socket connected to the server's finder port: only its answers reach
// it (and the system's word that nothing listens there, which is ignored).
int probeFd = -1;
uint32_t nonce = 0;
uint32_t gameId = 0;
bool gameKnown = false;

bool openProbe(const hostrecord* server) {
    const int port = tcpPortOf(GAME_PORT_BASE);
    if (port <= 0 || (server->family != 4 && server->family != 6)) return false;
    const int family = server->family == 4 ? AF_INET : AF_INET6;
    probeFd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probeFd < 0) return false;
    const int result = connectTo(probeFd, server, port);
    if (result != 0) {
        closeServerFinder();
        return false;
    }
    nonce = std::random_device{}();
    return true;
}

}  // namespace

void askServerFinder(const hostrecord* server) {
    if (server == nullptr) return;
    if (probeFd < 0 && !openProbe(server)) return;
    FinderQuery query;
    query.nonce = ++nonce;
    const auto bytes = finderQueryBytes(query);
    (void)::send(probeFd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool serverFinderHeard() {
    if (probeFd < 0) return false;
    bool heard = false;
    for (;;) {
        uint8_t datagram[FINDER_REPLY_SIZE + 1];
        const ssize_t n = ::recv(probeFd, datagram, sizeof datagram, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) {
            // The system's word that nothing listens there is taken once,
            // like an answer that never came; anything else ends the look.
            if (errno == ECONNREFUSED || errno == EINTR) continue;
            break;
        }
        FinderReply facts;
        if (static_cast<std::size_t>(n) > FINDER_REPLY_SIZE ||
            !parseFinderReply(datagram, static_cast<std::size_t>(n), &facts)) {
            continue;
        }
        // An answer to one of this machine's questions (a late one counts
        // too: it was sent while the server ran), from the same game.
        if (nonce - facts.nonce > 1000u) continue;
        if (!gameKnown) {
            gameId = facts.gameId;
            gameKnown = true;
        }
        if (facts.gameId == gameId) heard = true;
    }
    return heard;
}

void closeServerFinder() {
    if (probeFd >= 0) ::close(probeFd);
    probeFd = -1;
}

}  // namespace starwake::host
