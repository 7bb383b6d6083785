// The connection helpers. For now only the fatal end of a start-up failure
// lives here.
#include "net/connection.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace starwake {

void fatalError(const char* format, ...) {
    std::fflush(stdout);
    std::fputs("\nError: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputs("\n", stderr);
    std::fflush(stderr);
    tcpKit.shutdown();
    std::exit(1);
}

}  // namespace starwake
