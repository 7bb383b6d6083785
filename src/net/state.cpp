// The state of the network game with its starting values: the first read of
// a game waits long.
#include "net/state.h"

#include "core/state_list.h"
#include "net/connection.h"

namespace starwake {

int16_t startupTimeout = 1;

namespace {

const statelist stateList{subsystem::net, {STATE(startupTimeout)}};

}  // namespace

void resetNetState() { restoreState(subsystem::net); }

}  // namespace starwake
