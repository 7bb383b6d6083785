// SPDX-License-Identifier: GPL-2.0-or-later
// --midi-log=FILE: what the game writes to its MIDI interface, as text, with
// the frame each byte was written in. Tests read it; so can a person.
//
// The first line is a "#" comment naming the format. Then one line per
// message: the frame number (0 before the first frame), then the bytes,
// status bytes in 0x hex and data bytes in decimal, e.g. "31 0x99 98 96" for
// a laser shot in frame 31. A new line starts at every status byte and at a
// change of frame. Interface commands get lines of their own, marked:
// "0 command 0x3F".
#pragma once
#include <cstdint>
#include <string>

namespace starwake::host {

// Creates (or empties) the file and writes the format line.
bool openMidiLog(const std::string& path, std::string* error);
// One byte written by the game to the command port or the data port.
void logMidiByte(bool command, uint8_t byte, uint32_t frame);
// Ends the last line and closes the file.
void closeMidiLog();

// The text of one byte as the log writes it.
std::string midiLogByte(uint8_t byte);

}  // namespace starwake::host
