// SPDX-License-Identifier: GPL-2.0-or-later
// A native client's way into a game through the server's web port: the
// WebSocket that the web build's page opens to the server's bridge, spoken
// by the socket kit itself. A server named "ws://HOST:PORT/" is reached on
// that one TCP port: every game port's connection is a WebSocket to
// "/kit/N" there, whose binary messages carry the game's bytes unchanged.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace starwake::host {

// A server name of the form "ws://HOST:PORT/" (the slash may be left out;
// HOST may be a name, a dotted address or an IPv6 address in brackets):
// host and port apart. False for any other name.
bool parseWebServerName(std::string_view name, std::string* host, int* port);

// The request that asks the server's web port to join the game port: the
// Host header is hostPort, and so is the Origin, as the page's own would be.
// key: the 16 random bytes of the request's key.
std::string webSocketRequest(std::string_view hostPort, int gamePort, const uint8_t key[16]);

// What the server answered, read so far: -1 while its head is not whole
// (nor too long), 0 when it refused, else the length of its head (the bytes
// after it are the first of the WebSocket's own).
constexpr std::size_t WS_ANSWER_MAX = 8192;
int webSocketAnswer(std::string_view received);

// One message to the server: a masked binary frame.
std::vector<uint8_t> webSocketFrame(const uint8_t* bytes, std::size_t length, uint8_t opcode,
                                    const uint8_t mask[4]);

constexpr uint8_t WS_BINARY = 2;
constexpr uint8_t WS_CLOSE = 8;
constexpr uint8_t WS_PING = 9;
constexpr uint8_t WS_PONG = 10;

// The server's frames, taken apart as they come.
struct WebSocketReader {
    std::vector<uint8_t> pending;  // bytes of a frame not yet whole
    // Frames the reader has seen: the game's bytes go to data; a ping's
    // payload waits in pings for its pong; a close ends the stream.
    bool closed = false;
    bool broken = false;  // not a WebSocket stream a server sends
    std::vector<std::vector<uint8_t>> pings;
    void take(const uint8_t* bytes, std::size_t length, std::vector<uint8_t>* data);
};

}  // namespace starwake::host
