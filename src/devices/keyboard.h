// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard and timer handlers: the game keeps its own table of every
// key's state and its own tick count, written only by these two handlers and
// polled by the frame loop.
#pragma once
#include <cstdint>

namespace starwake {

struct keyentry {
    uint8_t pressed;  // set on every make code (repeats included); cleared by the game
    uint8_t held;     // 1 while the key is down
};

struct tickcounterstruct {
    uint32_t tickCount;  // read as signed 32-bit by the game
    uint16_t keyPressFlag;
    int16_t secondAccumulator;  // 10 units a tick, 182 a second
    int16_t idleCountdown;      // seconds before the pilot counts as idle
};

extern keyentry keyTable[128];
extern tickcounterstruct tickCounters;

// The tick count as the game reads it: a signed 32-bit value.
inline int32_t tickCount() { return static_cast<int32_t>(tickCounters.tickCount); }

// Scan codes of set 1 that the game reads.
enum ScanCode : uint8_t {
    SC_ESC = 1,
    SC_W = 17,
    SC_LEFT_BRACKET = 26,
    SC_RIGHT_BRACKET = 27,
    SC_ENTER = 28,
    SC_A = 30,
    SC_S = 31,
    SC_D = 32,
    SC_K = 37,
    SC_X = 45,
    SC_C = 46,
    SC_COMMA = 51,
    SC_PERIOD = 52,
    SC_SPACE = 57,
    SC_F1 = 59,
    SC_F2 = 60,
    SC_F3 = 61,
    SC_F4 = 62,
    SC_KP7 = 71,
    SC_KP8 = 72,
    SC_KP9 = 73,
    SC_KP4 = 75,
    SC_KP5 = 76,
    SC_KP6 = 77,
    SC_KP_PLUS = 78,
    SC_KP1 = 79,
    SC_KP2 = 80,
    SC_KP3 = 81,
    SC_KP0 = 82,
};

// Receives one raw set-1 byte (make below 0x80, break with bit 7 set).
void keyboardHandler(uint8_t scanCode);
// One 18.2 Hz tick.
void timerHandler();

// Install the game's handler in place of the one in force, or put the
// previous one back (each call exchanges them).
void swapKeyboardVector();
void swapTimerVector();

// Whether the game's handlers are the ones in force; the host delivers keys
// and ticks only then.
bool keyboardHandlerInstalled();
bool timerHandlerInstalled();

}  // namespace starwake
