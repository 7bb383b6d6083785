// SPDX-License-Identifier: GPL-2.0-or-later
// Back to the start: the whole game at once. The tests start every case
// from resetGameState(), as a demo played back would.
#pragma once

namespace starwake {

// Every subsystem's state as a freshly started program has it. The hooks
// the host filled (display, console, input, sound, network kit) are its
// wiring, not game state, and stay as they are.
void resetGameState();

}  // namespace starwake
