#include "host/window/lost_display.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

// Xlib last: its macros (None, Bool, Status) must not meet other headers.
#include <X11/Xlib.h>

namespace starwake::host {

namespace {

void (*lostAction)() = nullptr;
void (*goneAction)() = nullptr;

// Xlib calls this when its connection breaks; Xlib's own handler would exit
// with status 1 at once, so the host's action never returns here.
int onIoError(Display*) {
    if (lostAction != nullptr) lostAction();
    ::_exit(1);
}

// Xlib calls this for an error the server reports; Xlib's own handler
// would print it and exit with status 1. A window or its drawable that is
// no more means another program destroyed the game's window.
int onError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        if (goneAction != nullptr) goneAction();
        ::_exit(0);
    }
    char text[160] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "starwake: the display reported an error: %s (request %d)\n", text,
                 static_cast<int>(error->request_code));
    return 0;
}

}  // namespace

void watchDisplayConnection(void (*onLost)(), void (*onWindowGone)()) {
    lostAction = onLost;
    goneAction = onWindowGone;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
    // The process has one Xlib, the one SDL uses; the handler is set after
    // SDL's own set-up so that it stays.
    XSetIOErrorHandler(onIoError);
    XSetErrorHandler(onError);
}

}  // namespace starwake::host
