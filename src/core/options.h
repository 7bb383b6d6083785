// Settings: built-in defaults, "defaults.swk", the command line and option
// files.
#pragma once
#include <cstdint>

namespace starwake {

constexpr int OPTION_WORD_MAX = 33;      // characters of a word in an option file
constexpr int SERVER_HOST_MAX = 255;     // characters of a host name
constexpr int OPTION_FILE_DEPTH_MAX = 8;  // option files naming option files

extern uint8_t shipColours[3];
extern int16_t shipType;
extern char serverHost[SERVER_HOST_MAX + 1];

void loadOptions(int argc, char** argv);
void readOptionFile(const char* name);
void printUsage();

}  // namespace starwake
