// SPDX-License-Identifier: GPL-2.0-or-later
// The page's picture: the game's 320 x 240 page in the canvas of the page,
// coloured through the palette in force. The page scales the canvas by the
// largest whole number that fits, without blur, and letterboxes it.
#pragma once
#include "video/display.h"

namespace starwake::web {

// Draws a page of the screen's size (320 x 240) through its palette into the
// canvas: a frame of play, or the console's text screen. A page of another
// size is not drawn.
void drawPicture(const shownpage& page, bool play = true);

}  // namespace starwake::web
