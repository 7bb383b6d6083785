// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/window/lost_display.h"

#include <SDL.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "host/window/window.h"

// Xlib last: its macros (None, Bool, Status) must not meet other headers.
#include <X11/Xlib.h>

namespace starwake::host {

namespace {

void (*lostAction)() = nullptr;
void (*goneAction)() = nullptr;
int connection = -1;         // the display's socket, -1: nothing watched
pthread_t watchingThread{};  // the thread that draws and acts on a loss
// Xlib met the loss on a thread that must not end the game itself.
std::atomic<bool> lostElsewhere{false};

bool onWatchingThread() { return pthread_equal(pthread_self(), watchingThread) != 0; }

// Another thread found the display gone: it tells the watching thread and
// never returns into Xlib (whose own way out would end the program at
// once), waiting to be ended with the rest.
[[noreturn]] void parkThisThread() {
    lostElsewhere = true;
    for (;;) ::pause();
}

// Xlib calls this when its connection breaks; Xlib's own handler would exit
// with status 1 at once, so the host's action never returns here.
int onIoError(Display*) {
    if (!onWatchingThread()) parkThisThread();
    if (lostAction != nullptr) lostAction();
    ::_exit(1);
}

// Xlib calls this for an error the server reports; Xlib's own handler
// would print it and exit with status 1. A window or its drawable that is
// no more means another program destroyed the game's window.
int onError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        if (!onWatchingThread()) parkThisThread();
        if (goneAction != nullptr) goneAction();
        ::_exit(0);
    }
    char text[160] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "starwake: the display reported an error: %s (request %d)\n", text,
                 static_cast<int>(error->request_code));
    return 0;
}

// A server that went away has closed its end: the socket reads as hung
// up, whatever Xlib has or has not read of it yet.
bool hungUp(int fd) {
    pollfd server{fd, POLLRDHUP, 0};
    return ::poll(&server, 1, 0) == 1 &&
           (server.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

void watchDisplayConnection(void (*onLost)(), void (*onWindowGone)()) {
    lostAction = onLost;
    goneAction = onWindowGone;
    watchingThread = pthread_self();
    lostElsewhere = false;
    connection = -1;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
    // The process has one Xlib, the one SDL uses; the handler is set after
    // SDL's own set-up so that it stays.
    XSetIOErrorHandler(onIoError);
    XSetErrorHandler(onError);
    connection = windowDisplayDescriptor();
}

void checkDisplayConnection() {
    if (connection < 0 || !onWatchingThread()) return;
    const bool lost = lostElsewhere || hungUp(connection);
    if (lost && lostAction != nullptr) {
        connection = -1;
        lostAction();
    }
}

int displayConnectionDescriptor() { return connection; }

bool displayHungUp() {
    if (lostElsewhere) return true;
    const int fd = windowDisplayDescriptor();
    return fd >= 0 && hungUp(fd);
}

void stopWatchingDisplay() { connection = -1; }

}  // namespace starwake::host
