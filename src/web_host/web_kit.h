// SPDX-License-Identifier: GPL-2.0-or-later
// The network kit of the page: each TCP connection of the game is one
// WebSocket to the server the page came from, which joins it byte for byte
// to its own game port (/kit/<game port>). A page takes no connections:
// it plays as a client or alone.
#pragma once

namespace starwake::web {

// Fills tcpKit; pump keeps the host alive while the kit waits.
void installWebKit(void (*pump)());

}  // namespace starwake::web
