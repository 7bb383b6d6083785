/*
 * Writes MIDI bytes to a text log, one message a line. A line stays open until the next byte shows
 * whether it goes on, so its kind and frame are kept between calls, and it is ended when a new
 * line starts or the log closes. While no log is open, logging does nothing.
 */
#include "host/sound/midi_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/printable.h"
#include "host/system/file_writer.h"

namespace starwake::host {

namespace {

std::FILE* logFile = nullptr;
bool lineOpen = false;
bool lineIsCommand = false;
uint32_t lineFrame = 0;

void endLine() {
    if (lineOpen) {
        std::fputc('\n', logFile);
        std::fflush(logFile);  // whole lines reach the file as they are done
    }
    lineOpen = false;
}

}  // namespace

std::string midiLogByte(uint8_t byte) {
    char text[8];
    if (byte >= 0x80) {
        std::snprintf(text, sizeof text, "0x%02X", byte);
    } else {
        std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(byte));
    }
    return text;
}

bool openMidiLog(const std::string& path, std::string* error) {
    std::string why;
    logFile = openLogFile(path, &why);
    if (logFile == nullptr) {
        *error = "cannot write the MIDI log \"" + printable(path) + "\": " + why;
        return false;
    }
    std::fputs(
        "# Starwake MIDI log: FRAME, then the bytes written to the MIDI interface in "
        "that frame (status bytes in hex, data in decimal; \"command\" marks the "
        "interface's command port)\n",
        logFile);
    lineOpen = false;
    return true;
}

void logMidiByte(bool command, uint8_t byte, uint32_t frame) {
    if (logFile == nullptr) return;
    // Running status keeps a line going: in frame 31 the bytes 0x99 98 96 98 0 give "31 0x99 98 96
    // 98 0". The same 98 in frame 32 would start "32 98".
    const bool continues =
        lineOpen && !command && !lineIsCommand && byte < 0x80 && frame == lineFrame;
    if (!continues) {
        endLine();
        std::fprintf(logFile, "%u%s", static_cast<unsigned>(frame), command ? " command" : "");
        lineOpen = true;
        lineIsCommand = command;
        lineFrame = frame;
    }
    if (command) {
        std::fprintf(logFile, " 0x%02X", static_cast<unsigned>(byte));  // commands read as hex
    } else {
        std::fprintf(logFile, " %s", midiLogByte(byte).c_str());
    }
}

void closeMidiLog() {
    if (logFile == nullptr) return;
    // Needs the file still open, as it writes the last line's end.
    endLine();
    std::fclose(logFile);
    logFile = nullptr;
}

}  // namespace starwake::host
