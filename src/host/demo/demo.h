// SPDX-License-Identifier: GPL-2.0-or-later
// Demos in the running host: a recording writes down, as they happen, the
// game's settings and everything the host gives the game (console input,
// key bytes, timer ticks, the player's quit) at the points of the game's run
// where it gives them (the start of each frame, each page shown); a replay
// gives the game the same things at the same points and never reads the
// keyboard, the clock or the console.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/demo/demo_file.h"

namespace starwake::host {

// Starts writing a demo into path: a new file beside it that takes its
// place with the first write, so that a link or a special file is never
// written through. False with a message when the file cannot be made.
bool startRecording(const std::string& path, std::string* error);
// Starts replaying the demo file at path, read through once first and then
// entry by entry as the replay goes. False with a message when it cannot be
// read or is damaged.
bool startPlayback(const std::string& path, std::string* error);
// Starts replaying a demo held whole (tests).
void startPlayback(Demo played, const std::string& path);

bool demoRecording();
bool demoReplaying();

// What the host gave the game, for a recording (ignored otherwise): bytes
// the keyboard handler took, ticks the timer handler took, and the player
// ending the game from the host (window closed, Ctrl+C).
void recordKeyByte(uint8_t byte);
void recordTicks(int count);
void recordQuit();

// The points of the game's run. In a recording each writes its entry; in a
// replay each checks that the demo is at the same point and then gives the
// game what the recording gave it there.
void demoSettingsRead();
void demoBeginFrame(uint32_t frame);
void demoShow();

// The console during a demo: a recording asks the console and writes down
// the answer; a replay answers from the demo; otherwise the console answers.
int demoWaitKey(int (*console)(int), int limitMs);
bool demoReadLine(char* buf, std::size_t cap, bool (*console)(char*, std::size_t));

// The network kit in a demo (demo_kit.cpp). A recording's kit calls are
// bracketed, so that keys and ticks the host gives inside the kit's waits
// are marked as such; its answers are written as net entries. A replay's
// kit asks for the answer to each call: the entry if the demo has this
// call next, else nullptr (required: the replay is out of step).
void enterKitCall();
void leaveKitCall();
void recordNetEntry(const DemoEntry& entry);
const DemoEntry* replayNetAnswer(const std::string& op, const std::vector<int64_t>& args,
                                 bool required);

// At the program's end: a recording writes its last check and its end line
// and closes the file; a replay says whether it ended where the demo did
// (or ran to where the recording was cut) and, as a time demo (unlocked),
// prints its frame rate. Returns the exit status the demo asks for: 0, 1
// for a replay that parted from its recording, FILE_NOT_WRITTEN_STATUS for
// a recording that could not be written whole.
int finishDemo(bool timeDemo);

}  // namespace starwake::host
