// SPDX-License-Identifier: GPL-2.0-or-later
#include "video/display.h"

namespace starwake {

namespace {

void nothingShown() {}

}  // namespace

DisplayHooks headlessDisplay() { return DisplayHooks{nothingShown, nothingShown, nothingShown}; }

DisplayHooks displayHooks = headlessDisplay();

}  // namespace starwake
