// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/world.h"

namespace starwake {

// Compares addresses, not contents, so a copy of a ship yields -1.
int shipSlotOf(const objecthead* rec) {
    for (int s = 0; s < SHIP_SLOTS; ++s) {
        if (rec == &ships[s]) return s;
    }
    return -1;
}

}  // namespace starwake
