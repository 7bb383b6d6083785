// SPDX-License-Identifier: GPL-2.0-or-later
// Percussion notes through an MPU-401 interface in UART mode. Every message
// goes out on channel 10 with its own status byte.
#include "devices/midi.h"

#include "devices/mpu401.h"

namespace starwake {

namespace {

constexpr uint8_t STATUS_OUTPUT_BUSY = 0x40;  // 0: the interface takes a byte
constexpr uint8_t STATUS_INPUT_EMPTY = 0x80;  // 0: a byte is waiting to be read
constexpr uint8_t MPU_RESET = 0xFF;
constexpr uint8_t MPU_UART_MODE = 0x3F;

// How many status reads detection allows before it decides there is no
// interface.
constexpr int DETECT_READS = 10000;
// How long any other wait on the interface may last, in status reads: ten
// times the patience of detection, far beyond what a working interface
// needs for one byte, so that an interface that stops answering costs a
// moment and never stops the game.
constexpr int WAIT_READS = 100000;

void waitUntilClear(uint8_t statusBit) {
    for (int i = 0; i < WAIT_READS; ++i)
        if ((soundHooks.status() & statusBit) == 0) return;
}

void sendByte(uint8_t byte) {
    soundHooks.writeData(byte);
    soundHooks.readData();  // read back and discarded, as the interface expects
    waitUntilClear(STATUS_OUTPUT_BUSY);
}

void sendMessage(uint8_t status, uint8_t first, uint8_t second) {
    sendByte(status);
    sendByte(first);
    sendByte(second);
}

}  // namespace

int16_t midiDetect() {
    for (int i = 0; i < DETECT_READS; ++i)
        if ((soundHooks.status() & STATUS_OUTPUT_BUSY) == 0) return 1;
    return 0;
}

void midiStart() {
    soundHooks.command(MPU_RESET);
    soundHooks.readData();
    waitUntilClear(STATUS_OUTPUT_BUSY);
    soundHooks.command(MPU_UART_MODE);
    soundHooks.readData();
    // The interface answers the mode change; the answer is left unread.
    waitUntilClear(STATUS_INPUT_EMPTY);
}

bool midiStarted() { return midiState == 1; }

void playNote(int16_t note, int16_t velocity) {
    if (midiStarted()) midiNoteOn(note, velocity);
}

void stopNote(int16_t note) {
    if (midiStarted()) midiNoteOff(note);
}

void midiNoteOn(int16_t note, int16_t velocity) {
    sendMessage(0x99, static_cast<uint8_t>(note), static_cast<uint8_t>(velocity));
}

void midiNoteOff(int16_t note) { sendMessage(0x89, static_cast<uint8_t>(note), 0); }

void midiAllNotesOff() { sendMessage(0xB9, 0x7B, 0); }

void midiStop() {
    soundHooks.command(MPU_RESET);
    soundHooks.readData();
    waitUntilClear(STATUS_OUTPUT_BUSY);
}

}  // namespace starwake
