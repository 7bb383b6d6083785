// SPDX-License-Identifier: GPL-2.0-or-later
// The state of the video with its starting values: both pages black, the
// palette black (as the DAC keeps it and as the display was last handed it),
// page 0 shown and page 0 drawn.
#include "base/state_list.h"
#include "video/video.h"

namespace starwake {

uint8_t videoPages[2][SCREEN_HEIGHT][SCREEN_WIDTH];
uint8_t displayPalette[768];
uint8_t screenPalette[768];
int shownPage = 0;
int16_t drawPage = 0;

namespace {

const statelist stateList{{STATE(videoPages), STATE(displayPalette), STATE(screenPalette),
                           STATE(shownPage), STATE(drawPage)}};

}  // namespace

}  // namespace starwake
