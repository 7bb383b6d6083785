// Ctrl+C and SIGTERM: the handler only raises a flag; the host acts on it
// the next time it is pumped.
#pragma once

namespace starwake::host {

void installSignalHandlers();

// Whether a stop was asked for and not yet acted on.
bool stopRequested();

// Acts on a pending stop: during play the game ends on this machine through
// endGame (statistics, scoreboard); outside play the program stops as the
// signal would have stopped it, with the terminal restored.
void actOnStopRequest();

}  // namespace starwake::host
