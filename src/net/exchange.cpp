// The once-a-frame exchange. The server merges every pilot's events with its
// own, flies the drones and publishes all nine ships in `netships`; in a game
// without clients it does the same with no network at all.
#include "net/exchange.h"

#include <cstdint>

#include "core/game.h"
#include "net/connection.h"
#include "sim/drones.h"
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

// The server's exchange. The clients' blocks are gathered (and the merged
// block sent back to them) once play connections exist; a game without
// clients has nothing to gather.
void serverExchange() {
    netships.ship[0] = myShip.me;
    flyDrones();
    publishDrones();

    netships.regenBits = myShip.regenBits;
    netships.killBits = myShip.killBits;
    netships.fireBits = myShip.fireBits;
    netships.hitBits = myShip.me.hitBits;

    // F4 (and the start of a game) zero every pilot's score. The server's
    // own score in slot 0 keeps its old value in this frame's block.
    if (resetScoresRequest) {
        shipHits = 0;
        deaths = 0;
        shotsFired = 0;
        humanKills = 0;
        resetScoresRequest = 0;
    }
    startupTimeout = 0;
}

}  // namespace

void exchangeFrame() {
    if (playerNumber == 1) serverExchange();
}

}  // namespace starwake
