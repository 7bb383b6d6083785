// SPDX-License-Identifier: GPL-2.0-or-later
// A TCP/IP kit of scripted peers (PeerKit), for the tests of the lobby, the exchange
// and the scoreboard. Each peer says its messages in turn, each one only
// after the game has written a given number of bytes to it (the peers of
// this game answer; they never speak out of turn), and can hand each message
// over in pieces. Everything the game writes is kept for the test to read.
//
// Listening ports take the peers queued for them, one per listen; a client
// open takes the outcome queued for its port: refused, or a peer. The clock
// of the read time-outs stands still, as it does outside play, and a wait
// for something the script never says ends the test with a message.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "net/tcp_kit.h"

namespace starwake::testing {

struct Peer {
    // (bytes the game must have written to this peer first, the message)
    std::vector<std::pair<std::size_t, std::string>> says;
    bool closes = false;                // closes the connection after its last message
    bool refuses = false;               // (client opens) the open is refused
    bool silentOpen = false;            // (client opens) opened, then closed at once
    std::size_t pieceSize = 0;          // a read hands over at most this many bytes
    std::string address = "127.0.0.1";  // where the peer comes from

    Peer& after(std::size_t written, const std::string& bytes) {
        says.emplace_back(written, bytes);
        return *this;
    }
};

inline std::string bytesOf(const uint8_t* data, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(data), n);
}

struct PeerConnection {
    int localPort = 0;
    int port = 0;            // the listened or opened port
    bool listening = false;  // a listen not yet taken by a peer
    bool open = false;       // established (until closed by either side)
    bool announced = false;  // the opened (or refused) event was queued
    bool closedByPeer = false;
    bool closeAnnounced = false;
    bool closedByGame = false;
    bool pendingRefusal = false;
    Peer peer;
    std::size_t nextMessage = 0;
    std::string unread;   // said by the peer, not yet read
    std::string written;  // everything the game wrote
};

struct PeerKit {
    int initResult = 0;
    int initCalls = 0;
    int shutdownCalls = 0;
    long idleLimit = 200000;  // idle event requests before the test is ended
    long idleCalls = 0;
    std::vector<PeerConnection> connections;  // handle = index
    std::deque<std::tuple<int, int, int>> events;
    std::map<int, std::deque<Peer>> arrivals;  // listen port -> peers that connect
    std::map<int, std::deque<Peer>> answers;   // open port -> outcomes
    std::vector<int> localPorts;               // the local port of every open
    std::vector<int> openPorts;                // the remote port of every open
    std::vector<int> listenPorts;
    std::vector<int> refusedPorts;
    int nextLocalPort = 0;
    hostrecord host{4, {127, 0, 0, 1}, 20};
    bool hostKnown = true;
};

inline PeerKit* scripted = nullptr;

namespace kitops {

inline bool queued(int eventClass, int event, int data) {
    for (const auto& e : scripted->events) {
        if (e == std::make_tuple(eventClass, event, data)) return true;
    }
    return false;
}

inline void post(int eventClass, int event, int data) {
    if (!queued(eventClass, event, data)) scripted->events.emplace_back(eventClass, event, data);
}

// What the peers do between two calls of the game: connect to listening
// ports, say what they have to say, close.
inline void service() {
    auto& conns = scripted->connections;
    for (std::size_t h = 0; h < conns.size(); ++h) {
        PeerConnection& c = conns[h];
        const int handle = static_cast<int>(h);
        if (c.listening) {
            // A client opens his play port only once the lobby has taken
            // him: player p's after the (p - 1)th pilot who spoke at the
            // lobby's door was let go.
            if (c.port > 301 && c.port <= 309) {
                int joined = 0;
                for (const PeerConnection& l : conns) {
                    joined += (l.port == 300 && l.closedByGame && l.nextMessage > 0) ? 1 : 0;
                }
                if (joined < c.port - 301) continue;
            }
            auto& q = scripted->arrivals[c.port];
            if (!q.empty()) {
                c.peer = q.front();
                q.pop_front();
                c.listening = false;
                c.open = true;
                post(EVENT_CLASS_CONNECTION, CONOPEN, handle);
            }
            continue;
        }
        if (!c.announced) {
            c.announced = true;
            post(EVENT_CLASS_CONNECTION, c.pendingRefusal ? CONCLOSE : CONOPEN, handle);
            continue;
        }
        if (c.closedByGame) continue;
        while (c.nextMessage < c.peer.says.size() &&
               c.written.size() >= c.peer.says[c.nextMessage].first) {
            c.unread += c.peer.says[c.nextMessage].second;
            ++c.nextMessage;
        }
        if (!c.unread.empty()) post(EVENT_CLASS_CONNECTION, CONDATA, handle);
        if (c.open && c.peer.closes && c.nextMessage == c.peer.says.size() && c.unread.empty()) {
            c.open = false;
            c.closedByPeer = true;
        }
        if (c.closedByPeer && !c.closeAnnounced) {
            c.closeAnnounced = true;
            post(EVENT_CLASS_CONNECTION, CONCLOSE, handle);
        }
    }
}

inline int take(int mask, int* eventClass, int* data) {
    service();
    auto& q = scripted->events;
    for (auto it = q.begin(); it != q.end(); ++it) {
        if ((std::get<0>(*it) & mask) == 0) continue;
        const int event = std::get<1>(*it);
        *eventClass = std::get<0>(*it);
        *data = std::get<2>(*it);
        q.erase(it);
        scripted->idleCalls = 0;
        return event;
    }
    if (++scripted->idleCalls > scripted->idleLimit) {
        std::fprintf(stderr, "scripted kit: the game waits for something the script never says\n");
        std::abort();
    }
    return 0;
}

inline void setConfigFile(const char*) {}
inline int init() {
    ++scripted->initCalls;
    return scripted->initResult;
}
inline void shutdown() { ++scripted->shutdownCalls; }
inline void poll(int) { service(); }
inline void tick() { service(); }
inline void cancelTimer(int, int, int) {}
inline const hostrecord* lookupHost(const char*) {
    return scripted->hostKnown ? &scripted->host : nullptr;
}
inline int startNameLookup(const char*) { return -1; }
inline const hostrecord* nameLookupResult(int) { return nullptr; }
inline void setLocalPort(int port) { scripted->nextLocalPort = port; }

inline int open(const hostrecord*, int port) {
    PeerConnection c;
    c.port = port;
    c.localPort = scripted->nextLocalPort;
    scripted->localPorts.push_back(scripted->nextLocalPort);
    scripted->openPorts.push_back(port);
    scripted->nextLocalPort = 0;
    auto& q = scripted->answers[port];
    if (q.empty() || q.front().refuses) {
        c.pendingRefusal = true;
        if (!q.empty()) q.pop_front();
    } else {
        c.peer = q.front();
        q.pop_front();
        c.open = true;
        if (c.peer.silentOpen) c.peer.closes = true;
    }
    scripted->connections.push_back(c);
    return static_cast<int>(scripted->connections.size() - 1);
}

inline int listen(int port) {
    PeerConnection c;
    c.port = port;
    c.listening = true;
    c.announced = true;
    scripted->listenPorts.push_back(port);
    scripted->connections.push_back(c);
    return static_cast<int>(scripted->connections.size() - 1);
}

inline bool valid(int h) { return h >= 0 && h < static_cast<int>(scripted->connections.size()); }

inline int status(int h) {
    if (!valid(h)) return -2;
    service();
    return scripted->connections[h].open ? 0 : -1;
}

inline int read(int h, uint8_t* buffer, int max) {
    if (!valid(h)) return -2;
    service();
    PeerConnection& c = scripted->connections[h];
    if (c.unread.empty()) return c.open ? 0 : -1;
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(max), c.unread.size());
    if (c.peer.pieceSize != 0) n = std::min(n, c.peer.pieceSize);
    std::memcpy(buffer, c.unread.data(), n);
    c.unread.erase(0, n);
    return static_cast<int>(n);
}

inline int write(int h, const uint8_t* buffer, int length) {
    if (!valid(h)) return -2;
    PeerConnection& c = scripted->connections[h];
    if (!c.open) return -1;
    c.written.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
    return length;
}

inline void push(int) {}
inline void close(int h) {
    if (!valid(h)) return;
    scripted->connections[h].open = false;
    scripted->connections[h].closedByGame = true;
}
inline const char* errorText(int) { return "Error unknown"; }
inline uint32_t clockTicks() { return 0; }
inline int peerAddress(int h, char* text, int cap) {
    if (!valid(h)) return -1;
    const PeerConnection& c = scripted->connections[h];
    const std::string& a = c.peer.address;
    if (c.listening || a.empty() || static_cast<int>(a.size()) >= cap) return -1;
    a.copy(text, a.size());
    text[a.size()] = '\0';
    return static_cast<int>(a.size());
}
inline void refuse(int port) { scripted->refusedPorts.push_back(port); }
inline int tcpPort(int port) { return port; }

}  // namespace kitops

// Puts the scripted kit in place of the real one.
inline void installScriptedKit(PeerKit* kit) {
    scripted = kit;
    using namespace kitops;
    tcpKit = TcpKit{.setConfigFile = setConfigFile,
                    .init = init,
                    .shutdown = shutdown,
                    .poll = poll,
                    .tick = tick,
                    .getEvent = take,
                    .takeEvent = take,
                    .postEvent = post,
                    .cancelTimer = cancelTimer,
                    .lookupHost = lookupHost,
                    .startNameLookup = startNameLookup,
                    .nameLookupResult = nameLookupResult,
                    .setLocalPort = setLocalPort,
                    .open = open,
                    .listen = listen,
                    .status = status,
                    .read = read,
                    .write = write,
                    .push = push,
                    .close = close,
                    .errorText = errorText,
                    .clockTicks = clockTicks,
                    .peerAddress = peerAddress,
                    .refuse = refuse,
                    .tcpPort = tcpPort};
}

// A connection already established with a peer (a play connection after
// the lobby); returns its handle.
inline int16_t connectPeer(int port, const Peer& peer) {
    PeerConnection c;
    c.port = port;
    c.open = true;
    c.announced = true;
    c.peer = peer;
    scripted->connections.push_back(c);
    return static_cast<int16_t>(scripted->connections.size() - 1);
}

// The connection a listen on port gave, or the open of port (the first one
// that took a peer).
inline PeerConnection* connectionOn(int port) {
    for (auto& c : scripted->connections) {
        if (c.port == port && !c.pendingRefusal && !c.listening) return &c;
    }
    return nullptr;
}

}  // namespace starwake::testing
