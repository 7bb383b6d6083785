// A display server that goes away (the X server killed, the session ended)
// must end the game as a closed window does, not kill it inside the display
// library or leave it spinning.
#pragma once

namespace starwake::host {

// Once the window is open: when the connection to the display is lost,
// onLost is called from inside the display library and must not return
// (nothing of the window may be touched again; see abandonWindow); when
// another program destroyed the window (the display then answers that the
// window is no more), onWindowGone is called likewise. Other errors the
// display reports are named on standard error and play goes on. Only the
// X11 video driver is watched; under others this does nothing.
void watchDisplayConnection(void (*onLost)(), void (*onWindowGone)());

}  // namespace starwake::host
