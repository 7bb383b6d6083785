// SPDX-License-Identifier: GPL-2.0-or-later
// The network kit in a demo. Recording: the kit in force is wrapped, and
// every answer of it that tells the game something is written down.
// Replaying: a kit that answers every call from the demo takes its place,
// so that a network game, lobby and scoreboard included, is watched again
// without the network.
#pragma once

namespace starwake::host {

// After the host has installed its kit: wraps it (recording) or replaces it
// (replaying); does nothing when no demo runs.
void startDemoKit();

}  // namespace starwake::host
