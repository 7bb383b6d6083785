// SPDX-License-Identifier: GPL-2.0-or-later
// The native client's side of a server's web port against anything that
// port may send: the first byte chooses between the server's answer to the
// request for a WebSocket, a server name as the player may type it, and the
// frames that follow (fed in pieces of every size).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/network/ws_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace starwake::host;
    if (size == 0) return 0;
    const uint8_t choice = data[0] % 3;
    ++data;
    --size;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (choice == 0) {
        const int head = webSocketAnswer(text);
        if (head > 0 && static_cast<std::size_t>(head) > size) __builtin_trap();
    } else if (choice == 1) {
        std::string host;
        int port = 0;
        if (parseWebServerName(text, &host, &port) && (port < 1 || port > 65535 || host.empty()))
            __builtin_trap();
    } else {
        WebSocketReader reader;
        std::vector<uint8_t> out;
        std::size_t at = 0;
        std::size_t piece = 1;
        while (at < size) {
            const std::size_t n = piece < size - at ? piece : size - at;
            reader.take(data + at, n, &out);
            at += n;
            piece = piece % 7 + 1;
        }
        if (out.size() > size) __builtin_trap();
    }
    return 0;
}
