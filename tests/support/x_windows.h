// SPDX-License-Identifier: GPL-2.0-or-later
// The windows of the private X server of a test: a program's window found
// by its process (_NET_WM_PID) or by its title, among the mapped top-level
// windows (with no window manager, the root's own children).
//
// Include it after every other header: Xlib's macros (None, Bool, Status)
// would break the headers that follow it.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace starwake::testing {

// The last mapped top-level window (the one on top) that accepts(window)
// takes; 0 when there is none.
template <typename Accepts>
Window mappedWindowWhere(Display* display, Accepts accepts) {
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(display, children[i], &a) == 0 || a.map_state != IsViewable) {
            continue;
        }
        if (accepts(children[i])) found = children[i];
    }
    if (children != nullptr) XFree(children);
    return found;
}

// The process whose window it is (_NET_WM_PID), or -1.
inline long windowPid(Display* display, Window window) {
    const Atom property = XInternAtom(display, "_NET_WM_PID", True);
    if (property == 0) return -1;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    // Xlib hands a 32-bit property over as an array of longs.
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && count == 1 && format == 32) {
        pid = static_cast<long>(*reinterpret_cast<const unsigned long*>(data));
    }
    if (data != nullptr) XFree(data);
    return pid;
}

// The parent of a process (from /proc), or -1 once it is gone.
inline long parentOf(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    long ppid = -1;
    if (std::sscanf(stat.c_str() + close + 1, " %*c %ld", &ppid) != 1) return -1;
    return ppid;
}

// Whose window to look for: the process's own only, or also that of a
// child it runs (the menu runs the game as its child).
enum class WindowOwner { process, processOrChild };

// The mapped window of process pid (or of a child of it); 0 when none.
inline Window windowOfProcess(Display* display, pid_t pid,
                              WindowOwner owner = WindowOwner::process) {
    return mappedWindowWhere(display, [&](Window window) {
        const long of = windowPid(display, window);
        return of == pid || (owner == WindowOwner::processOrChild && of > 0 && parentOf(of) == pid);
    });
}

// The mapped window titled title; 0 when none.
inline Window windowTitled(Display* display, const std::string& title) {
    return mappedWindowWhere(display, [&](Window window) {
        char* name = nullptr;
        const bool titled = XFetchName(display, window, &name) != 0 && name != nullptr &&
                            std::string(name) == title;
        if (name != nullptr) XFree(name);
        return titled;
    });
}

}  // namespace starwake::testing
