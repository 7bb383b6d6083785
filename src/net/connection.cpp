// The connection helpers. For now only the fatal end of a start-up failure
// lives here.
#include "net/connection.h"

#include <cstdio>
#include <cstdlib>

namespace starwake {

void fatalError(const char* message) {
    std::fflush(stdout);
    std::fprintf(stderr, "\nError: %s\n", message);
    std::fflush(stderr);
    std::exit(1);
}

}  // namespace starwake
