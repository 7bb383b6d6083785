// SPDX-License-Identifier: GPL-2.0-or-later
// The planets of one frame as discs on the screen, drawn so that a planet
// writes only the pixels that still show when the frame is done: a planet
// wholly inside the disc of a nearer planet is not drawn at all, and of the
// others only the parts of their rows that no nearer planet covers are
// written. The near list runs farthest first and every nearer planet is
// drawn later over the same pixels, so the finished picture is pixel for
// pixel the one that drawing every disc in full would give.
#pragma once
#include <cstdint>

#include "sim/world.h"

namespace starwake {

// Where a planet's disc lies: centre and radius in pixels.
struct planetdisc {
    int column, row, rad;
};

// Works out the discs of the planets on the near list that are in view, and
// what of each shows. Called by renderWorld before it draws anything.
void preparePlanets();

// Whether the planet at near-list index i is in view (it then gets a box).
bool planetShown(int i);
const planetdisc& planetDisc(int i);

// Draws what shows of the planet at near-list index i, in its main colour
// (four rings of it when planets are shaded).
void paintPlanet(int i, uint8_t shade);

}  // namespace starwake
