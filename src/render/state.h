// SPDX-License-Identifier: GPL-2.0-or-later
// The state of the renderer: what was drawn on each page.
#pragma once

namespace starwake {

// Every global of this subsystem back to its starting value.
void resetRenderState();

}  // namespace starwake
