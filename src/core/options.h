// Settings: built-in defaults, "defaults.swk", the command line and option
// files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/file_reader.h"

namespace starwake {

constexpr int OPTION_WORD_MAX = 33;       // characters of a word in an option file
constexpr int SERVER_HOST_MAX = 255;      // characters of a host name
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
// that is a directory or not a regular file, is larger than OPTION_FILE_SIZE_MAX, lies more
// than OPTION_FILE_DEPTH_MAX files deep or comes after OPTION_FILES_MAX
// others in this start is skipped with a line on standard error.
void readOptionFile(const char* name);

// Where option files come from: opens the reader on the file. The disk is
// the default; tests and fuzzing open it on text in memory instead (wiring,
// like the platform's hooks: no game state). False when it cannot be read,
// the reader saying why.
using OptionFileLoader = bool (*)(const char* name, FileReader* reader);
extern OptionFileLoader optionFileLoader;
bool loadOptionFileFromDisk(const char* name, FileReader* reader);
void printUsage();

}  // namespace starwake
