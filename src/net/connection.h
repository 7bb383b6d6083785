// Connection helpers and the fatal end of a start-up failure.
#pragma once

namespace starwake {

// "\nError: ", the message and a newline on standard error, exit status 1.
[[noreturn]] void fatalError(const char* message);

}  // namespace starwake
