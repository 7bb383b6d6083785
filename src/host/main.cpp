// The program's entry: the host is set up from its own options, then the
// game runs.
#include "core/game.h"

int main(int argc, char** argv) {
    starwake::gameMain(argc, argv);
}
