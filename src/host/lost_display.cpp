#include "host/lost_display.h"

#include <SDL.h>
#include <dlfcn.h>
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
    // SDL loads Xlib by itself; the handler goes into that same copy (it is
    // the process's one Xlib), after SDL's own set-up so that it stays.
    void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) return;
    using SetHandler = XIOErrorHandler (*)(XIOErrorHandler);
    const auto setHandler = reinterpret_cast<SetHandler>(::dlsym(xlib, "XSetIOErrorHandler"));
    if (setHandler != nullptr) setHandler(onIoError);
    ::dlclose(xlib);  // only the reference taken here: SDL keeps Xlib loaded
}

}  // namespace starwake::host
