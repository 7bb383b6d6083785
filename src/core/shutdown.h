// The end of every game on this machine.
#pragma once

namespace starwake {

[[noreturn]] void endGame();

}  // namespace starwake
