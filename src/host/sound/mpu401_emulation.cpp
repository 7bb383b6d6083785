// SPDX-License-Identifier: GPL-2.0-or-later
// The card's behaviour as the game relies on it. After power-up or a reset
// it is in its intelligent mode, where every command is acknowledged with
// 0xFE on the data port; 0x3F puts it into UART mode, where data bytes go
// straight out on MIDI OUT and the only command it still takes is the reset
// (0xFF), which it carries out without an acknowledgement. It is always
// ready to take a byte (status bit 6 clear). An acknowledgement reaches the
// data port a moment after its command, as on the card: the game's read
// right after a command still finds the port as it was, and the answer is
// there at the next look at the status port.
#include "host/sound/mpu401_emulation.h"

#include <array>

namespace starwake::host {

namespace {

constexpr uint8_t STATUS_NOTHING_TO_READ = 0x80;  // bit 7
constexpr uint8_t MPU_RESET = 0xFF;
constexpr uint8_t MPU_UART_MODE = 0x3F;

Mpu401Wiring wiring{};
bool uartMode = false;
int answersOnTheirWay = 0;
// Bytes waiting on the data port. The game leaves at most one unread, so a
// few places are plenty; an answer that finds them full is lost, as on a
// card whose host does not read.
std::array<uint8_t, 4> waiting{};
int waitingCount = 0;
uint8_t dataLatch = 0xFF;  // what the data port shows when nothing waits

void answer(uint8_t byte) {
    if (waitingCount < static_cast<int>(waiting.size())) waiting[waitingCount++] = byte;
}

uint8_t status() {
    for (; answersOnTheirWay > 0; --answersOnTheirWay) answer(MPU_ACKNOWLEDGE);
    return waitingCount > 0 ? 0x00 : STATUS_NOTHING_TO_READ;
}

void command(uint8_t c) {
    if (wiring.portWritten != nullptr) wiring.portWritten(true, c);
    if (uartMode) {
        if (c == MPU_RESET) uartMode = false;
        return;
    }
    if (c == MPU_UART_MODE) uartMode = true;
    if (answersOnTheirWay < static_cast<int>(waiting.size())) answersOnTheirWay += 1;
}

uint8_t readData() {
    if (waitingCount == 0) return dataLatch;
    dataLatch = waiting[0];
    for (int i = 1; i < waitingCount; ++i) waiting[i - 1] = waiting[i];
    waitingCount -= 1;
    return dataLatch;
}

void writeData(uint8_t byte) {
    if (wiring.portWritten != nullptr) wiring.portWritten(false, byte);
    // In the intelligent mode data bytes are a command's parameters, not
    // MIDI; the game sends none there.
    if (uartMode && wiring.midiOut != nullptr) wiring.midiOut(byte);
}

}  // namespace

SoundHooks mpu401Emulation(const Mpu401Wiring& newWiring) {
    wiring = newWiring;
    uartMode = false;
    answersOnTheirWay = 0;
    waitingCount = 0;
    dataLatch = 0xFF;
    return SoundHooks{status, command, readData, writeData};
}

bool mpu401UartMode() { return uartMode; }
int mpu401BytesWaiting() { return waitingCount + answersOnTheirWay; }

}  // namespace starwake::host
