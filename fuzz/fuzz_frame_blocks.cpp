// SPDX-License-Identifier: GPL-2.0-or-later
// The blocks of the frame exchange: the server takes a myshipstruct from
// every client (2 to 9 players), a client takes the server's netships; the
// merged events are then applied as every machine applies them. A server
// may play on without a pilot whose connection closes in play, and a client
// notes the ships the server says a drone now flies.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "../tests/support/scripted_peers.h"
#include "core/game.h"
#include "net/connection.h"
#include "net/exchange.h"
#include "net/lobby.h"
#include "net/lost_pilots.h"
#include "sim/drones.h"
#include "sim/lasers.h"
#include "sim/records.h"
#include "sim/world.h"

using namespace starwake;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    testing::PeerKit kit;
    testing::installScriptedKit(&kit);
    const bool asServer = (data[0] & 1) != 0;
    const int players = 2 + data[1] % 8;
    std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);

    numPlayers = static_cast<int16_t>(players);
    resetScoresRequest = data[0] >> 1 & 1;
    startupTimeout = 0;
    std::memset(&netships, 0, sizeof netships);
    std::memset(&myShip, 0, sizeof myShip);
    for (int s = players; s < SHIP_SLOTS; ++s) netships.ship[s].kind = KIND_DRONE;
    takenOverSlots = 0;
    // In play a close ends the game, unless the server plays on.
    keepPlaying = asServer && (data[0] & 8) != 0;
    graphicsActive = keepPlaying;

    if (asServer) {
        playerNumber = 1;
        for (int p = 2; p <= players; ++p) {
            std::string block = rest.substr(0, MYSHIP_SIZE);
            rest.erase(0, block.size());
            block.resize(MYSHIP_SIZE, '\0');
            // A block that begins like the pilot's score entry means he has
            // left play, which ends the program: not what this target runs.
            if (static_cast<uint8_t>(block[0]) == SCORE_MARKER) block[0] = 0x7F;
            testing::Peer peer;
            peer.after(0, block);
            peer.pieceSize = 1 + data[0] % 61;
            // The peer may close (or be gone) once its block is out.
            peer.closes = (data[0] & 4) != 0;
            playConnections[p] = testing::connectPeer(playerPort(p), peer);
        }
    } else {
        playerNumber = static_cast<int16_t>(2 + data[0] % (players - 1));
        std::string block = rest.substr(0, NETSHIPS_SIZE);
        block.resize(NETSHIPS_SIZE, '\0');
        if (static_cast<uint8_t>(block[0]) == SCORE_MARKER) block[0] = 0x7F;
        testing::Peer peer;
        peer.after(MYSHIP_SIZE, block);
        peer.closes = (data[0] & 4) != 0;
        serverConnection = testing::connectPeer(playerPort(playerNumber), peer);
    }
    playerBit = static_cast<uint16_t>(1u << (playerNumber - 1));
    exchangeFrame();
    applyShipEvents();
    tcpKit = noNetworkKit();
    graphicsActive = 0;
    return 0;
}
