// SPDX-License-Identifier: GPL-2.0-or-later
// The game window: the shown page through the palette, scaled by whole
// numbers and letterboxed, and the events that come from it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/system/console.h"
#include "video/display.h"

namespace starwake::host {

struct WindowEvents {
    std::vector<uint8_t> keyBytes;  // set-1 bytes for the keyboard handler
    // The same keys as the console takes them: the text typed (by the
    // keyboard's layout), Enter, Backspace, any other key that types none.
    std::vector<ConsoleKey> consoleKeys;
    bool closeRequested = false;  // the window was closed
    bool screenshotKey = false;   // F12 went down
    // For the host's own screens (the menu): the text typed, the host keys
    // that went down (SDL scancodes by position, before any binding,
    // repeats included) and the mouse, in page pixels.
    std::string text;
    std::vector<int> hostKeysDown;
    std::vector<uint8_t> padBytes;     // the gamepads' share of keyBytes
    int pointerX = -1, pointerY = -1;  // where the mouse moved to last; -1: it did not move
    int clicks = 0;                    // presses of the left button
    int backClicks = 0;                // presses of the right button
    int wheel = 0;                     // wheel steps, away from the player positive
};

// Where the page goes in a drawable of width x height pixels: scaled by the
// largest whole number that fits (at least 1), centred, the rest black.
// 320 x 240 has square pixels, so a 4:3 picture needs no stretching.
struct PageRect {
    int x, y, w, h;
};
PageRect letterboxRect(int width, int height);

// The icon the window carries: size x size pixels, 0xAARRGGBB, kept by the
// caller for as long as windows open. Given before openWindow.
void setWindowIcon(const uint32_t* pixels, int size);

// Whether there is a display to open the window on: the video library starts
// on a real one (X11, Wayland, the console's), not on the offscreen or dummy
// stand-in it falls back to by itself (that one counts only when
// SDL_VIDEODRIVER asks for it by name). False with the reason otherwise.
// A display found is kept open for the window (an X server left by its last
// client resets itself and refuses connections for a moment).
bool displayReachable(std::string* reason);

// scale 0 picks the largest whole scale that fits the desktop.
bool openWindow(int scale, bool fullscreen, std::string* error);
void closeWindow();
bool windowOpen();
// The display is gone: forgets the window without a call to the display
// library (every call would fail again), so that it counts as closed.
void abandonWindow();

// The descriptor of the open window's connection to its X server, -1 when
// no window is open or the display is not X11.
int windowDisplayDescriptor();

// Shows a page of the screen's size (320 x 240) through its palette, as the
// game or the host's own screens hand it; a page of another size is not
// shown.
void showPage(const shownpage& page);

// Takes every pending window event; Alt+Enter (full screen) is handled here.
// Full screen is asked of the window manager; where none carries it out the
// window is made to cover the display by hand. Either way every present
// fits the picture to the window's real size.
void pollWindowEvents(WindowEvents* events);

}  // namespace starwake::host
