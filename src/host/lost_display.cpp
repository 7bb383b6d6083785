#include "host/lost_display.h"

#include <SDL.h>
#include <unistd.h>

#include <cstring>

// Xlib last: its macros (None, Bool, Status) must not meet other headers.
#include <X11/Xlib.h>

namespace starwake::host {

namespace {

void (*lostAction)() = nullptr;

// Xlib calls this when its connection breaks; Xlib's own handler would exit
// with status 1 at once, so the host's action never returns here.
int onIoError(Display*) {
    if (lostAction != nullptr) lostAction();
    ::_exit(1);
}

}  // namespace

void watchDisplayConnection(void (*onLost)()) {
    lostAction = onLost;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
    // The process has one Xlib, the one SDL uses; the handler is set after
    // SDL's own set-up so that it stays.
    XSetIOErrorHandler(onIoError);
}

}  // namespace starwake::host
