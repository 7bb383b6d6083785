// The meeting of the machines before play. A one-player game needs no
// network: the lobby only settles the player count, the seed and the
// pilot's own name and ship, and the game goes on alone against the drones.
#include "net/lobby.h"

#include <cstring>

#include "core/game.h"
#include "core/options.h"
#include "net/connection.h"
#include "sim/world.h"

namespace starwake {

namespace {

constexpr int NAME_SENT_MAX = 10;  // characters of a name that reach the others

void copyName(char (&slot)[NAME_SLOT_SIZE], const char* name) {
    std::memset(slot, 0, sizeof slot);
    std::memcpy(slot, name, strnlen(name, NAME_SENT_MAX));
}

constexpr const char* NO_NETWORK = "network play is not available in this build.";

}  // namespace

int16_t serverLobby() {
    numPlayers = configInfo.playerCount;
    universeSeed = configInfo.randomSeed;
    copyName(playerNames[1], pilotName);
    copyName(configInfo.names[1], pilotName);
    configInfo.shipTypes[1] = shipType;

    networkGame = configInfo.playerCount != 1 ? 1 : 0;
    if (configInfo.playerCount == 1) return 1;

    fatalError("%s", NO_NETWORK);
}

void clientLobby() {
    fatalError("%s", NO_NETWORK);
}

}  // namespace starwake
