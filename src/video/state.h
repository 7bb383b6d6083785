// SPDX-License-Identifier: GPL-2.0-or-later
// The state of the video: both pages, the palette, the shown and drawn
// page, the clip rectangle.
#pragma once

namespace starwake {

// Every global of this subsystem back to its starting value.
void resetVideoState();

}  // namespace starwake
