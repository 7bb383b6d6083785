// Settings: built-in defaults, "defaults.swk", the command line and option
// files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace starwake {

constexpr int OPTION_WORD_MAX = 33;      // characters of a word in an option file
constexpr int SERVER_HOST_MAX = 255;     // characters of a host name
constexpr int OPTION_FILE_DEPTH_MAX = 8;  // option files naming option files
// Bounds on the work of one start: option files asked for (the defaults file
// and every -F, wherever it stands), and the bytes of each one.
constexpr int OPTION_FILES_MAX = 64;
constexpr std::size_t OPTION_FILE_SIZE_MAX = 65536;

extern uint8_t shipColours[3];
extern int16_t shipType;
extern char serverHost[SERVER_HOST_MAX + 1];

void loadOptions(int argc, char** argv);
// Reads one option file. A missing or unreadable one is skipped silently; one
// that is not a regular file, is larger than OPTION_FILE_SIZE_MAX, lies more
// than OPTION_FILE_DEPTH_MAX files deep or comes after OPTION_FILES_MAX
// others in this start is skipped with a line on standard error.
void readOptionFile(const char* name);

enum OptionFileStatus {
    OPTION_FILE_READ,
    OPTION_FILE_MISSING,      // missing or unreadable (a directory too)
    OPTION_FILE_NOT_REGULAR,  // a device, a pipe, a socket
    OPTION_FILE_TOO_LARGE,
};
// Where option files come from: fills text with the whole file. The disk is
// the default; tests and fuzzing read from memory instead (wiring, like the
// platform's hooks: no game state).
using OptionFileLoader = OptionFileStatus (*)(const char* name, std::vector<char>* text);
extern OptionFileLoader optionFileLoader;
OptionFileStatus loadOptionFileFromDisk(const char* name, std::vector<char>* text);
void printUsage();

}  // namespace starwake
