// SPDX-License-Identifier: GPL-2.0-or-later
// Keys typed on a game's window as a player types them, through the X
// server's test extension (XTest), in the private X server of a test.
//
// Include it after every other header: Xlib's macros (None, Bool, Status)
// would break the headers that follow it.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace starwake::testing {

class Typist {
public:
    // pause: how long each key is given before the next one is typed (a
    // program that looks at its window only so often needs longer).
    explicit Typist(Display* display,
                    std::chrono::milliseconds pause = std::chrono::milliseconds(30))
        : display_(display), pause_(pause) {}

    // The window takes the keys from here on. A game just starting may
    // still be settling its window (a busy machine shows it late), so the
    // focus is set until it stays put, and set again before every key if
    // it went elsewhere: a key sent to no window is lost.
    bool focus(Window window) {
        if (window == 0) return false;
        window_ = window;
        int steady = 0;
        for (int look = 0; look < 50 && steady < 3; ++look) {
            steady = refocus() ? 0 : steady + 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    // The window the keys go to (0 before the first focus).
    Window window() const { return window_; }

    // One key pressed and let go, with Shift held when asked; false when
    // there is no window to type on or the key is not on the keyboard.
    bool key(KeySym sym, bool shift = false) {
        const KeyCode code = XKeysymToKeycode(display_, sym);
        const KeyCode shiftCode = XKeysymToKeycode(display_, XK_Shift_L);
        if (window_ == 0 || code == 0) return false;
        // The window hears of its focus before the key comes.
        if (refocus()) std::this_thread::sleep_for(std::chrono::milliseconds(40));
        if (shift) XTestFakeKeyEvent(display_, shiftCode, True, 0);
        XTestFakeKeyEvent(display_, code, True, 0);
        XTestFakeKeyEvent(display_, code, False, 20);
        if (shift) XTestFakeKeyEvent(display_, shiftCode, False, 0);
        XSync(display_, False);
        std::this_thread::sleep_for(pause_);
        return true;
    }

    // Letters (capitals with Shift), digits, space, '.' and '\n' for Enter.
    bool text(const std::string& text) {
        for (const char c : text) {
            const bool upper = c >= 'A' && c <= 'Z';
            const char lower = upper ? static_cast<char>(c - 'A' + 'a') : c;
            // Below 0x80 a character's key symbol is its own code.
            const KeySym sym =
                c == '\n' ? XK_Return : static_cast<KeySym>(static_cast<unsigned char>(lower));
            if (!key(sym, upper)) return false;
        }
        return true;
    }

private:
    // Whether the focus had gone elsewhere (it is set again then).
    bool refocus() {
        if (window_ == 0) return false;
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(display_, &focused, &revert);
        if (focused == window_) return false;
        XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
        return true;
    }

    Display* display_;
    std::chrono::milliseconds pause_;
    Window window_ = 0;
};

}  // namespace starwake::testing
