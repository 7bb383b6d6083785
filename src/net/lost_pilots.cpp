// SPDX-License-Identifier: GPL-2.0-or-later
// Lost pilots taken over by drones: the server closes on the pilot and flies
// his ship with the drones' code; every client sees the ship's kind turn to
// drone in the frame block and names the pilot who left. A client that does
// not know of this simply shows the ship where the server says it is.
#include "net/lost_pilots.h"

#include "base/state_list.h"
#include "net/connection.h"
#include "net/exchange.h"
#include "net/lobby.h"
#include "sim/drones.h"
#include "sim/world.h"

namespace starwake {

namespace {

// The step between each pilot's last two positions, by slot.
vec3 pilotMoves[SHIP_SLOTS] = {};

const statelist stateList{{STATE(pilotMoves)}};

}  // namespace

void notePilotMove(int s, const vec3& next) {
    if (s < 0 || s >= SHIP_SLOTS) return;
    const vec3& last = netships.ship[s].pos;
    pilotMoves[s] = {wrapSub(next.x, last.x), wrapSub(next.y, last.y), wrapSub(next.z, last.z)};
}

void takeOverPilot(int p, LeftHow how) {
    const int s = p - 1;
    reportLostPilot(p, how);
    tcpKit.close(playConnections[p]);
    playConnections[p] = -1;
    frameBytesTaken[p] = 0;
    earlyScoreBytes[p] = 0;
    takeOverSlot(s, netships.ship[s], pilotMoves[s]);
    netships.ship[s].kind = KIND_DRONE;
    netships.ship[s].hitBits = 0;
}

void takeOverAbsentPilot(int p) {
    const int s = p - 1;
    if (s < 1 || s >= SHIP_SLOTS) return;
    netshipstruct& net = netships.ship[s];
    // He never flew: his ship starts where the universe put it, facing
    // along the axes.
    net.pos = ships[s].pos;
    net.right = vec3{FIXED_ONE, 0, 0};
    net.up = vec3{0, FIXED_ONE, 0};
    net.forward = vec3{0, 0, FIXED_ONE};
    frameBytesTaken[p] = 0;
    earlyScoreBytes[p] = 0;
    takeOverSlot(s, net, vec3{0, 0, 0});
    net.kind = KIND_DRONE;
    net.hitBits = 0;
}

void noteTakenOverPilots() {
    pilotLeftLastBlock = 0;
    // Slot 0 is the server's own: when he is lost, the game ends.
    for (int s = 1; s < numPlayers && s < SHIP_SLOTS; ++s) {
        const uint16_t bit = static_cast<uint16_t>(1u << s);
        const bool own = s == playerNumber - 1;
        if (own || netships.ship[s].kind != KIND_DRONE || (takenOverSlots & bit)) continue;
        takenOverSlots = static_cast<uint16_t>(takenOverSlots | bit);
        pilotLeftLastBlock = 1;
        reportLostPilot(s + 1);
    }
}

}  // namespace starwake
