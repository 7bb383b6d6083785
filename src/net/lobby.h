// The meeting of server and clients before play.
#pragma once
#include <cstdint>

namespace starwake {

int16_t serverLobby();
void clientLobby();

}  // namespace starwake
