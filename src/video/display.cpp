// SPDX-License-Identifier: GPL-2.0-or-later
#include "video/display.h"

namespace starwake {

namespace {

// pages.cpp calls the hooks without null checks, hence these empty bodies.
void nothingShown(const shownpage&) {}
void nothingClosed() {}

}  // namespace

DisplayHooks headlessDisplay() {
    return DisplayHooks{.open = nothingShown, .close = nothingClosed, .present = nothingShown};
}

// Host hooks must be set before setGameMode calls open.
DisplayHooks displayHooks = headlessDisplay();

}  // namespace starwake
