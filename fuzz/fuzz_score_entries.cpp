// SPDX-License-Identifier: GPL-2.0-or-later
// The final scores as peers send them: the clients' entries to the server
// (with the frame block a client may have left ahead of its entry), and the
// table the server sends back. The table is then printed as every machine
// prints it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "../tests/support/scripted_peers.h"
#include "core/game.h"
#include "net/lobby.h"
#include "net/scoreboard.h"
#include "sim/records.h"
#include "sim/world.h"

using namespace starwake;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static std::FILE* sink = std::fopen("/dev/null", "w");
    testing::PeerKit kit;
    testing::installScriptedKit(&kit);
    const int players = 2 + data[1] % 8;
    numPlayers = static_cast<int16_t>(players);
    entryWaitSeconds = 0;
    tableWaitSeconds = 0;
    std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);

    // Every peer closes once it has said its part, so nothing waits.
    if ((data[0] & 1) != 0) {
        playerNumber = 1;
        for (int p = 2; p <= players; ++p) {
            const std::size_t take = p == players ? rest.size() : (data[0] >> 1) % 90;
            testing::Peer peer;
            peer.after(0, rest.substr(0, take));
            peer.closes = true;
            rest.erase(0, std::min(take, rest.size()));
            playConnections[p] = testing::connectPeer(playerPort(p), peer);
        }
    } else {
        playerNumber = static_cast<int16_t>(2 + data[0] % (players - 1));
        testing::Peer peer;
        peer.after(SCORE_ENTRY_SIZE, rest);
        peer.closes = true;
        serverConnection = testing::connectPeer(playerPort(playerNumber), peer);
    }
    exchangeScores();
    printScoreTable(sink, scoreTable, numPlayers);
    tcpKit = noNetworkKit();
    return 0;
}
