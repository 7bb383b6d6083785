// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/network/ws_link.h"

#include <cctype>
#include <cstring>

namespace starwake::host {

namespace {

// 1,048,576 bytes. The reader compares a frame's declared length with this before it waits for the
// payload.
constexpr std::size_t MESSAGE_MAX = 1u << 20;  // what the bridge's own side allows and more

// Three bytes make 24 bits and so four digits. Bytes missing from the last group count as zero and
// show as '='. A 16-byte key is five full groups and one byte over, so it gives 24 characters
// ending in "==".
std::string base64(const uint8_t* bytes, std::size_t length) {
    static constexpr char DIGITS[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < length; i += 3) {
        const uint32_t a = bytes[i];
        const uint32_t b = i + 1 < length ? bytes[i + 1] : 0;
        const uint32_t c = i + 2 < length ? bytes[i + 2] : 0;
        const uint32_t n = (a << 16) | (b << 8) | c;
        text += DIGITS[(n >> 18) & 63];
        text += DIGITS[(n >> 12) & 63];
        text += i + 1 < length ? DIGITS[(n >> 6) & 63] : '=';
        text += i + 2 < length ? DIGITS[n & 63] : '=';
    }
    return text;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

bool parseWebServerName(std::string_view name, std::string* host, int* port) {
    constexpr std::string_view SCHEME = "ws://";
    if (name.size() <= SCHEME.size() || !equalNoCase(name.substr(0, SCHEME.size()), SCHEME))
        return false;
    std::string_view rest = name.substr(SCHEME.size());
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    // The last colon marks the port, so those inside a bracketed IPv6 address stay with the host.
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == rest.size()) return false;
    std::string_view hostPart = rest.substr(0, colon);
    // Brackets must stand at both ends or not at all, with something between them. A bare
    // "::1:300" is refused because its address and port cannot be told apart.
    if (hostPart.find(']') != std::string_view::npos || hostPart.front() == '[') {
        if (hostPart.size() < 3 || hostPart.front() != '[' || hostPart.back() != ']') return false;
    } else if (hostPart.find(':') != std::string_view::npos) {
        return false;
    }
    // A space or line break here would spoil the header lines if the host is later put into
    // webSocketRequest.
    for (char c : hostPart) {
        if (c == '/' || c == '@' || c == '?' || c == '#' || c <= ' ' || c == 0x7F) return false;
    }
    long value = 0;
    for (char c : rest.substr(colon + 1)) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        // Tested after each digit, so value never passes 655,359 and cannot overflow however long
        // the text is.
        if (value > 65535) return false;
    }
    if (value == 0) return false;
    *host = std::string(hostPart);
    *port = static_cast<int>(value);
    return true;
}

std::string webSocketRequest(std::string_view hostPort, int gamePort, const uint8_t key[16]) {
    const std::string hp(hostPort);
    return "GET /kit/" + std::to_string(gamePort) +
           " HTTP/1.1\r\n"
           "Host: " +
           hp +
           "\r\n"
           "Origin: http://" +
           hp +
           "\r\n"
           "Upgrade: websocket\r\n"
           "Connection: Upgrade\r\n"
           "Sec-WebSocket-Key: " +
           base64(key, 16) +
           "\r\n"
           "Sec-WebSocket-Version: 13\r\n"
           "\r\n";
}

// Expects everything received since the start of the answer on each call, not just the newest
// piece.
int webSocketAnswer(std::string_view received) {
    const std::size_t end = received.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        return received.size() > WS_ANSWER_MAX ? 0 : -1;
    }
    // The limit also holds for a head that arrives whole, so the length returned is at most 8192.
    if (end + 4 > WS_ANSWER_MAX) return 0;
    // "HTTP/1.1 101 Switching Protocols": the bridge took us to the port.
    constexpr std::string_view SWITCHED = "HTTP/1.1 101";
    if (received.substr(0, SWITCHED.size()) != SWITCHED) return 0;
    return static_cast<int>(end + 4);
}

std::vector<uint8_t> webSocketFrame(const uint8_t* bytes, std::size_t length, uint8_t opcode,
                                    const uint8_t mask[4]) {
    std::vector<uint8_t> frame;
    // 14 is the longest head: two bytes, eight of extended length and four of mask.
    frame.reserve(length + 14);
    // The top bit marks the final frame, so each message travels in a single frame.
    frame.push_back(static_cast<uint8_t>(0x80 | (opcode & 0x0F)));
    // Lengths below 126 fit in the second byte, whose top bit says the payload is masked. A length
    // of 300 is sent as 126 followed by 0x01 0x2C, high byte first.
    if (length < 126) {
        frame.push_back(static_cast<uint8_t>(0x80 | length));
    } else if (length <= 0xFFFF) {
        frame.push_back(0x80 | 126);
        frame.push_back(static_cast<uint8_t>(length >> 8));
        frame.push_back(static_cast<uint8_t>(length));
    } else {
        frame.push_back(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.push_back(static_cast<uint8_t>(static_cast<uint64_t>(length) >> shift));
    }
    frame.insert(frame.end(), mask, mask + 4);
    for (std::size_t i = 0; i < length; ++i) frame.push_back(bytes[i] ^ mask[i % 4]);
    return frame;
}

// Appends the new bytes to pending, takes out every whole frame and keeps the rest for the next
// call. Payloads are added to the end of data. Once closed or broken is set, later input is
// ignored.
void WebSocketReader::take(const uint8_t* bytes, std::size_t length, std::vector<uint8_t>* data) {
    if (closed || broken) return;
    pending.insert(pending.end(), bytes, bytes + length);
    std::size_t at = 0;
    for (;;) {
        const std::size_t left = pending.size() - at;
        if (left < 2) break;
        const uint8_t* f = pending.data() + at;
        const uint8_t opcode = f[0] & 0x0F;
        const bool masked = (f[1] & 0x80) != 0;
        uint64_t payload = f[1] & 0x7F;
        std::size_t head = 2;
        if (payload == 126) {
            if (left < 4) break;
            payload = (static_cast<uint64_t>(f[2]) << 8) | f[3];
            head = 4;
        } else if (payload == 127) {
            if (left < 10) break;
            payload = 0;
            for (int i = 0; i < 8; ++i) payload = (payload << 8) | f[2 + i];
            head = 10;
        }
        // A server never masks, and no message of the game's is this long.
        if (masked || payload > MESSAGE_MAX || (f[0] & 0x70) != 0) {
            broken = true;
            break;
        }
        // left is at least head here because of the breaks above, so the subtraction cannot wrap.
        if (left - head < payload) break;
        const uint8_t* body = f + head;
        const auto size = static_cast<std::size_t>(payload);
        // Continuation, text and binary frames are joined alike: the game's bytes are a stream,
        // and message boundaries carry no meaning.
        if (opcode == 0 || opcode == 1 || opcode == WS_BINARY) {
            data->insert(data->end(), body, body + size);
        } else if (opcode == WS_PING) {
            // The protocol allows control frames 125 bytes at most; a longer ping is skipped
            // without being queued.
            if (size <= 125) pings.emplace_back(body, body + size);
        } else if (opcode == WS_CLOSE) {
            closed = true;
            at += head + size;
            break;
        } else if (opcode != WS_PONG) {
            broken = true;
            break;
        }
        at += head + size;
    }
    // Erased once, after the loop, because f and body point into pending while frames are being
    // read.
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace starwake::host
