// SPDX-License-Identifier: GPL-2.0-or-later
// Tests that start from a fresh game: every subsystem's state as a freshly
// started program has it, by the game's own whole-game reset (the one a demo
// played back starts from), so that no test sees what an earlier one left.
#pragma once

#include <gtest/gtest.h>

#include "core/state.h"

namespace starwake::testing {

// A fixture whose tests each start from a fresh game. A fixture built on it
// calls FreshGame::SetUp() first and then sets up only what its tests need
// beyond the fresh game; calling SetUp() again inside a test starts it
// afresh (a table of cases, each from the start). The hooks the host fills
// (display, sound, network kit) are wiring, not game state: a fixture that
// changes one puts it back itself.
class FreshGame : public ::testing::Test {
protected:
    void SetUp() override { resetGameState(); }
};

}  // namespace starwake::testing
