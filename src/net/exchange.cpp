// The once-a-frame exchange in lock-step. Each client sends its own ship and
// events to the server and waits; the server merges every pilot's events
// with its own, flies the drones and sends all nine ships back to every
// client. In a game without clients the server does the same with no network
// at all.
#include "net/exchange.h"

#include <cstdint>

#include "core/game.h"
#include "net/connection.h"
#include "net/lobby.h"
#include "sim/drones.h"
#include "sim/records.h"
#include "sim/world.h"

namespace starwake {

namespace {

void publishDrones() {
    for (int s = numPlayers; s < SHIP_SLOTS; ++s) {
        netshipstruct& net = netships.ship[s];
        net.pos = ships[s].pos;
        net.forward = ships[s].forward;
        net.up = ships[s].up;
        net.right = ships[s].right;
    }
}

void serverExchange() {
    netships.ship[0] = myShip.me;
    flyDrones();
    publishDrones();

    netships.regenBits = myShip.regenBits;
    netships.killBits = myShip.killBits;
    netships.fireBits = myShip.fireBits;
    netships.hitBits = myShip.me.hitBits;

    // The clients in player order: one slow client holds up every other.
    for (int p = 2; p <= numPlayers; ++p) {
        uint8_t block[MYSHIP_SIZE];
        // A read that fails leaves the pilot's slot as it was; the time-out
        // of the next frame's read ends the game.
        if (receiveBlock(playConnections[p], block, static_cast<int>(MYSHIP_SIZE)) !=
            static_cast<int>(MYSHIP_SIZE)) {
            continue;
        }
        myshipstruct client{};
        readMyship(block, client);
        netships.killBits |= client.killBits;
        netships.fireBits |= client.fireBits;
        netships.regenBits |= client.regenBits;
        netships.ship[p - 1] = client.me;
        netships.hitBits |= client.me.hitBits;
        // A score reset travels as a zero score.
        if (resetScoresRequest) netships.ship[p - 1].score = 0;
    }

    // F4 (and the start of a game) zero every pilot's score. The server's
    // own score in slot 0 keeps its old value in this frame's block.
    if (resetScoresRequest) {
        shipHits = 0;
        deaths = 0;
        shotsFired = 0;
        humanKills = 0;
        resetScoresRequest = 0;
    }

    if (numPlayers > 1) {
        uint8_t block[NETSHIPS_SIZE];
        writeNetships(block, netships);
        for (int p = 2; p <= numPlayers; ++p) {
            sendBlock(playConnections[p], block, static_cast<int>(NETSHIPS_SIZE));
        }
    }
    startupTimeout = 0;
}

void clientExchange() {
    uint8_t mine[MYSHIP_SIZE];
    writeMyship(mine, myShip);
    sendBlock(serverConnection, mine, static_cast<int>(MYSHIP_SIZE));

    uint8_t block[NETSHIPS_SIZE];
    if (receiveBlock(serverConnection, block, static_cast<int>(NETSHIPS_SIZE)) ==
        static_cast<int>(NETSHIPS_SIZE)) {
        readNetships(block, netships);
    }
    // A zero score is the server's reset (or a score that happens to be 0):
    // the counters start again.
    takeReturnedScore(netships.ship[playerNumber - 1].score);
    startupTimeout = 0;
}

}  // namespace

void exchangeFrame() {
    if (playerNumber == 1) {
        serverExchange();
    } else {
        clientExchange();
    }
}

}  // namespace starwake
