// Connection helpers and the fatal end of a start-up failure.
#pragma once
#include <cstdint>

namespace starwake {

// 1 until the first frame exchange has completed: the first read of a game
// waits long (the players start one by one), every later one short.
extern int16_t startupTimeout;

// "\nError: ", the message and a newline on standard error, exit status 1.
[[noreturn]] void fatalError(const char* message);

}  // namespace starwake
