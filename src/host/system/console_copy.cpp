// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/system/console_copy.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "video/text_screen.h"

namespace starwake::host {

namespace {

// The screen is written by whichever thread prints and drawn by the main
// one.
std::mutex screenLock;
textscreen screen{};
bool copying = false;
// The descriptors the copying streams write to, each stream's cookie.
int outputDescriptors[2] = {STDOUT_FILENO, STDERR_FILENO};

void onScreen(const char* bytes, std::size_t count) {
    const std::lock_guard<std::mutex> hold(screenLock);
    writeTextScreen(&screen, bytes, count);
}

// A copying stream's write: the screen gets the bytes, then the descriptor,
// whole. A failed write is the stream's error, as it was the plain
// stream's, so that a lost output is still reported at the end.
ssize_t writeCopy(void* cookie, const char* bytes, std::size_t count) {
    onScreen(bytes, count);
    const int fd = *static_cast<const int*>(cookie);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(count);
}

// A stream that copies: unbuffered, so that the screen has every printed
// line at once; each print is still one write to the descriptor.
FILE* copyingStream(int* fd) {
    cookie_io_functions_t io{};
    io.write = writeCopy;
    FILE* stream = fopencookie(fd, "w", io);
    if (stream != nullptr) std::setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

}  // namespace

void startConsoleCopy() {
    if (copying) return;
    std::fflush(stdout);
    std::fflush(stderr);
    FILE* out = copyingStream(&outputDescriptors[0]);
    FILE* err = copyingStream(&outputDescriptors[1]);
    if (out == nullptr || err == nullptr) return;
    // The C library lets its standard streams be replaced by assignment.
    stdout = out;
    stderr = err;
    copying = true;
}

void echoOnConsoleScreen(const char* text, std::size_t count) { onScreen(text, count); }

void eraseOnConsoleScreen() {
    const std::lock_guard<std::mutex> hold(screenLock);
    eraseTextScreenCharacter(&screen);
}

uint32_t consoleScreenChanges() {
    const std::lock_guard<std::mutex> hold(screenLock);
    return screen.changes;
}

void drawConsoleScreen(bool cursor, uint8_t* pixels) {
    const std::lock_guard<std::mutex> hold(screenLock);
    drawTextScreen(screen, cursor, pixels);
}

}  // namespace starwake::host
