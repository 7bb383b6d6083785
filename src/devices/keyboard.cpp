// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard and timer handlers: tiny, they only write the key table and
// the tick counters, which the frame loop polls once a frame.
#include "devices/keyboard.h"

#include "base/state_list.h"

namespace starwake {

namespace {

// Whether the game's own handlers are in force. Each swap exchanges the
// game's handler with the one in force, so the calls alternate between
// installing and restoring.
bool keyboardInstalled = false;
bool timerInstalled = false;
const statelist stateList{{STATE(keyboardInstalled), STATE(timerInstalled)}};

}  // namespace

void keyboardHandler(uint8_t scanCode) {
    // Make codes below 0x80, break codes with bit 7 set. The prefixes 0xE0
    // and 0xE1 look like breaks of entries 0x60 and 0x61, which nobody reads,
    // so a grey key then acts as its keypad or main-block twin.
    keyentry& key = keyTable[scanCode & 0x7F];
    if ((scanCode & 0x80) == 0) {
        key.held = 1;
        key.pressed = 1;
        tickCounters.idleCountdown = 60;
        tickCounters.keyPressFlag = 1;
    } else {
        key.held = 0;
    }
}

void timerHandler() {
    // 18.2 ticks a second kept exactly: 10 units a tick against 182 a second.
    tickCounters.tickCount += 1;
    tickCounters.secondAccumulator = static_cast<int16_t>(tickCounters.secondAccumulator - 10);
    if (tickCounters.secondAccumulator > 0) return;
    tickCounters.secondAccumulator = static_cast<int16_t>(tickCounters.secondAccumulator + 182);
    // Not bounded below: an idle pilot goes on counting into negative seconds.
    tickCounters.idleCountdown = static_cast<int16_t>(tickCounters.idleCountdown - 1);
}

void swapKeyboardVector() { keyboardInstalled = !keyboardInstalled; }
void swapTimerVector() { timerInstalled = !timerInstalled; }

bool keyboardHandlerInstalled() { return keyboardInstalled; }
bool timerHandlerInstalled() { return timerInstalled; }

}  // namespace starwake
