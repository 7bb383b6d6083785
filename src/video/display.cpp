// SPDX-License-Identifier: GPL-2.0-or-later
#include "video/display.h"

namespace starwake {

namespace {

void nothingShown() {}

}  // namespace

DisplayHooks headlessDisplay() {
    return DisplayHooks{.open = nothingShown, .close = nothingShown, .present = nothingShown};
}

DisplayHooks displayHooks = headlessDisplay();

}  // namespace starwake
