// SPDX-License-Identifier: GPL-2.0-or-later
// The state of the screens with its starting values: the game palette black
// until it is loaded, every fade slot free, nothing drawn by the instruments
// on either page, the credits at rest.
#include "base/state_list.h"
#include "screens/cockpit.h"
#include "screens/credits.h"
#include "screens/palette.h"

namespace starwake {

uint8_t gamePalette[256][3];
fadestruct fadeSlots[FADE_SLOTS];
hudmemory hudMemory[2] = {HUD_MEMORY_START, HUD_MEMORY_START};
int16_t creditState = 0;
int32_t creditScroll = 0;

namespace {

const statelist stateList{{STATE(gamePalette), STATE(fadeSlots), STATE(hudMemory),
                           STATE(creditState), STATE(creditScroll)}};

}  // namespace

}  // namespace starwake
