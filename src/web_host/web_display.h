// The page's picture: the game's 320 x 240 page in the canvas of the page,
// coloured through the palette in force. The page scales the canvas by the
// largest whole number that fits, without blur, and letterboxes it.
#pragma once
#include <cstdint>

namespace starwake::web {

// Draws a page of colour indices through a palette of 6-bit red, green,
// blue into the canvas: a frame of play, or the console's text screen.
void drawPicture(const uint8_t* pixels, const uint8_t* palette, bool play = true);

}  // namespace starwake::web
