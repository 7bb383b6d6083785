// SPDX-License-Identifier: GPL-2.0-or-later
// The services the game asks of the machine besides its screen, its sound
// and its network (video/display.h, devices/mpu401.h, net/tcp_kit.h): the
// console before and after play, and the host's turn at the start of every
// frame. The host fills these hooks; the defaults read standard input and do
// nothing at a frame's start.
#pragma once
#include <cstddef>
#include <cstdint>

namespace starwake {

// What waitKey gives when its time ran out before a key came.
constexpr int KEY_WAIT_TIMED_OUT = -2;
// waitKey's limit for a wait without one.
constexpr int KEY_WAIT_FOREVER = -1;

struct ConsoleHooks {
    // Wait for one key and return it (end of input counts as a key), for at
    // most limitMs milliseconds (KEY_WAIT_FOREVER: for as long as it takes);
    // KEY_WAIT_TIMED_OUT when no key came in that time.
    int (*waitKey)(int limitMs);
    // Read one line into buf (at most cap - 1 characters kept, the rest of
    // the line discarded); false at end of input.
    bool (*readLine)(char* buf, std::size_t cap);
};

struct InputHooks {
    // Called by the frame loop before step 1 of each frame, frames counted
    // from 1: scripted keys are delivered here.
    void (*beginFrame)(uint32_t frameNumber);
    // Called once the options are read and before anything acts on them: a
    // demo keeps the settings here, and a replay puts the recorded ones in
    // their place (core/host_interface.h).
    void (*settingsRead)();
};

extern ConsoleHooks consoleHooks;
extern InputHooks inputHooks;

// One line from a source of bytes (nextByte gives a byte, or -1 at the end
// of input): at most cap - 1 characters kept and terminated, the rest of the
// line read and dropped, the newline not kept. False when the input ended
// before any byte came. Every console's readLine is made of this.
bool gatherLine(int (*nextByte)(), char* buf, std::size_t cap);

ConsoleHooks standardConsole();
InputHooks noInput();

}  // namespace starwake
