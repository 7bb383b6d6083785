// SPDX-License-Identifier: GPL-2.0-or-later
// What a peer sends, as the socket kit hands it to the game: pieces of any
// size from the peer and reads of any size by the game, over one loopback
// connection of the kit's own. Every byte comes out once, in order, and the
// data event is queued exactly while bytes wait for the game.
//
// Input: a list of steps. A step byte with its low bit clear sends the next
// (byte >> 1) + 1 input bytes from the peer; with it set, the game reads up
// to (byte >> 1) + 1 bytes. At the end the game reads what is left.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>

#include "host/network/kit_events.h"
#include "host/network/socket_kit.h"
#include "net/tcp_kit.h"

using namespace starwake;

namespace {

int peer = -1;  // the sending end, a handle of the kit
int game = -1;  // the reading end

// A port base with ten free ports, as the system has just shown one free.
int freePortBase() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    socklen_t length = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    const int port = ntohs(a.sin_port);
    return port > 1024 && port + 9 <= 65535 ? port : 40000;
}

// Bounded: a kit that never delivers what was sent is a finding.
int nextConnectionEvent(int* data) {
    for (int i = 0; i < 50; ++i) {
        int eventClass = 0;
        const int event = tcpKit.getEvent(EVENT_CLASS_CONNECTION, &eventClass, data);
        if (event != 0) return event;
    }
    return 0;
}

void connectOnce() {
    if (game >= 0) return;
    host::SocketKitSettings settings;
    settings.portBase = freePortBase();
    host::installSocketKit(settings);
    const std::string config = "/tmp/starwake-fuzz-kit-" + std::to_string(::getpid()) + ".tel";
    std::ofstream(config) << "\n";
    tcpKit.setConfigFile(config.c_str());
    if (tcpKit.init() != 0) std::abort();
    ::unlink(config.c_str());
    peer = tcpKit.listen(300);
    game = tcpKit.open(tcpKit.lookupHost("127.0.0.1"), 300);
    int opened = 0;
    while (opened < 2) {
        int data = 0;
        const int event = nextConnectionEvent(&data);
        if (event == 0) std::abort();
        if (event == CONOPEN) ++opened;
    }
}

// One read by the game: what it gets must be the oldest bytes sent.
void gameReads(std::deque<uint8_t>& unread, int max) {
    uint8_t buffer[256];
    const int n = tcpKit.read(game, buffer, max);
    if (n < 0 || n > max || static_cast<std::size_t>(n) > unread.size()) std::abort();
    for (int i = 0; i < n; ++i) {
        if (buffer[i] != unread.front()) std::abort();
        unread.pop_front();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    connectOnce();
    std::deque<uint8_t> unread;
    std::size_t at = 0;
    while (at < size) {
        const int step = data[at++];
        const int count = (step >> 1) + 1;
        if ((step & 1) == 0) {
            const int length = static_cast<int>(std::min<std::size_t>(count, size - at));
            int sent = 0;
            while (sent < length) {
                const int n = tcpKit.write(peer, data + at + sent, length - sent);
                if (n < 0) std::abort();
                sent += n;
            }
            unread.insert(unread.end(), data + at, data + at + length);
            at += static_cast<std::size_t>(length);
        } else {
            gameReads(unread, count);
        }
    }
    // The rest, by the game's events: each data event's read brings bytes
    // until none are left; a data event still queued then finds nothing.
    while (!unread.empty()) {
        int handle = 0;
        if (nextConnectionEvent(&handle) != CONDATA || handle != game) std::abort();
        gameReads(unread, 256);
    }
    if (host::kitEventQueued(EVENT_CLASS_CONNECTION, CONDATA, game)) {
        uint8_t byte = 0;
        if (tcpKit.read(game, &byte, 1) != 0) std::abort();
    }
    return 0;
}
