// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "sim/world.h"

namespace starwake {
namespace {

// Writes through the row and through the name must each show in the other, which copies would
// fail.
TEST(World, BasisRowsAreNamedViews) {
    shipBasis.row[2] = vec3{1, 2, 3};
    EXPECT_EQ(shipForward.z, 3);
    shipRight.x = 7;
    EXPECT_EQ(shipBasis.row[0].x, 7);
}

// A pointer into another table gives -1.
TEST(World, ShipSlotOfFindsSlotsOnly) {
    EXPECT_EQ(shipSlotOf(&ships[4]), 4);
    EXPECT_EQ(shipSlotOf(&planets[4]), -1);
}

}  // namespace
}  // namespace starwake
