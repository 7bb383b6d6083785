// SPDX-License-Identifier: GPL-2.0-or-later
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

// The display library notices a lost connection only when it talks to the
// server, and not always then; so the host looks at the connection itself
// too. Calls onLost (on the thread that started the watch, which must be
// the one that draws) when the server has hung up, or when the display
// library met the loss on another thread. Does nothing otherwise, or when
// nothing is watched.
void checkDisplayConnection();

// The descriptor of the watched connection, -1 when none: a wait may add it
// to its poll() set with POLLRDHUP, to wake at once when the server hangs
// up, and then call checkDisplayConnection.
int displayConnectionDescriptor();

// Whether the open window's display server has hung up (or the display
// library met its loss on another thread), watched or not: a window whose
// display is gone must be abandoned, not closed.
bool displayHungUp();

// The window is closed or abandoned: nothing is watched any more.
void stopWatchingDisplay();

}  // namespace starwake::host
