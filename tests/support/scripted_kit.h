// SPDX-License-Identifier: GPL-2.0-or-later
// A kit with no network under it, for the tests of the code above the kit:
// the test fills its event queue, its connections' incoming bytes and its
// clock, and reads back what was written and which operations were called.
// The tests of the lobby, the exchange and the scoreboard, whose peers
// answer what the game writes, use the kit of scripted_peers.h (PeerKit).
#pragma once
#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "net/kit_errors.h"
#include "net/tcp_kit.h"

namespace starwake::testing {

struct ScriptedEvent {
    int eventClass;
    int event;
    int data;
    bool operator==(const ScriptedEvent&) const = default;
};

struct ScriptedConnection {
    std::deque<uint8_t> incoming;  // what the peer has sent and the game not read
    std::string sent;              // every byte the kit accepted
    bool established = true;
    int maxPerRead = INT_MAX;  // a transport that hands data over in pieces
    // Results of the next writes, one per call: a count to accept at most
    // (0: buffer full) or a negative failure. Empty: accept everything.
    std::deque<int> writeScript;
};

struct ScriptedKit {
    std::deque<ScriptedEvent> queue;
    std::map<int, ScriptedConnection> connections;
    std::vector<std::string> calls;  // "open 300", "push 2", "tick", "poll 0", ...

    // The read time-out's clock: clockStep is added at every reading.
    uint32_t clock = 0;
    uint32_t clockStep = 0;

    // Runs at every getEvent before it looks at the queue: the test's peer.
    std::function<void(ScriptedKit&)> onGetEvent;
    int getEventCalls = 0;

    // Texts the kit composed, under their negative codes.
    std::map<int, std::string> composed;

    int initResult = 0;
    std::string configFile;
    int shutdownCalls = 0;

    hostrecord knownHost{4, {127, 0, 0, 1}, 20};
    std::string knownName = "server";          // what lookupHost answers
    int nameLookupId = 7;                      // what startNameLookup gives
    const hostrecord* lookupAnswer = nullptr;  // what nameLookupResult gives
    int nextHandle = 3;                        // what open and listen give
    // What peerAddress answers, by handle; any other handle's peer is
    // defaultPeer (empty: none).
    std::map<int, std::string> peers;
    std::string defaultPeer = "127.0.0.1";
    int localPort = -1;

    void post(int eventClass, int event, int data) {
        const ScriptedEvent e{eventClass, event, data};
        for (const ScriptedEvent& q : queue) {
            if (q == e) return;
        }
        queue.push_back(e);
    }
    // The peer sends bytes: they wait on the connection with a data event.
    void arrive(int handle, const std::string& bytes) {
        auto& c = connections[handle];
        c.incoming.insert(c.incoming.end(), bytes.begin(), bytes.end());
        post(EVENT_CLASS_CONNECTION, CONDATA, handle);
    }
    int take(int mask, int* eventClass, int* data) {
        for (auto it = queue.begin(); it != queue.end(); ++it) {
            if ((it->eventClass & mask) == 0) continue;
            *eventClass = it->eventClass;
            *data = it->data;
            const int event = it->event;
            queue.erase(it);
            return event;
        }
        return 0;
    }
};

inline ScriptedKit* scriptedKit = nullptr;

// Fills tcpKit with the scripted kit k, which must outlive its use.
inline void installScriptedKit(ScriptedKit& k) {
    scriptedKit = &k;
    tcpKit = TcpKit{
        .setConfigFile = [](const char* path) { scriptedKit->configFile = path; },
        .init =
            [] {
                scriptedKit->calls.push_back("init");
                return scriptedKit->initResult;
            },
        .shutdown =
            [] {
                scriptedKit->calls.push_back("shutdown");
                ++scriptedKit->shutdownCalls;
            },
        .poll = [](int n) { scriptedKit->calls.push_back("poll " + std::to_string(n)); },
        .tick = [] { scriptedKit->calls.push_back("tick"); },
        .getEvent =
            [](int mask, int* eventClass, int* data) {
                ++scriptedKit->getEventCalls;
                if (scriptedKit->onGetEvent) scriptedKit->onGetEvent(*scriptedKit);
                return scriptedKit->take(mask, eventClass, data);
            },
        .takeEvent = [](int mask, int* eventClass,
                        int* data) { return scriptedKit->take(mask, eventClass, data); },
        .postEvent = [](int eventClass, int event,
                        int data) { scriptedKit->post(eventClass, event, data); },
        .cancelTimer =
            [](int eventClass, int event, int data) {
                scriptedKit->calls.push_back("cancelTimer " + std::to_string(eventClass) + " " +
                                             std::to_string(event) + " " + std::to_string(data));
            },
        .lookupHost = [](const char* name) -> const hostrecord* {
            scriptedKit->calls.push_back(std::string("lookupHost ") + name);
            return scriptedKit->knownName == name ? &scriptedKit->knownHost : nullptr;
        },
        .startNameLookup =
            [](const char* name) {
                scriptedKit->calls.push_back(std::string("startNameLookup ") + name);
                return scriptedKit->nameLookupId;
            },
        .nameLookupResult =
            [](int id) {
                scriptedKit->calls.push_back("nameLookupResult " + std::to_string(id));
                return scriptedKit->lookupAnswer;
            },
        .setLocalPort = [](int port) { scriptedKit->localPort = port; },
        .open =
            [](const hostrecord*, int port) {
                scriptedKit->calls.push_back("open " + std::to_string(scriptedKit->localPort) +
                                             " " + std::to_string(port));
                const int h = scriptedKit->nextHandle;
                if (h >= 0) scriptedKit->connections[h];
                return h;
            },
        .listen =
            [](int port) {
                scriptedKit->calls.push_back("listen " + std::to_string(port));
                const int h = scriptedKit->nextHandle;
                if (h >= 0) scriptedKit->connections[h];
                return h;
            },
        .status =
            [](int handle) {
                const auto it = scriptedKit->connections.find(handle);
                if (it == scriptedKit->connections.end()) return -2;
                return it->second.established ? 0 : -1;
            },
        .read =
            [](int handle, uint8_t* buffer, int max) {
                const auto it = scriptedKit->connections.find(handle);
                if (it == scriptedKit->connections.end()) return -2;
                ScriptedConnection& c = it->second;
                if (!c.established) return -1;
                int n = 0;
                while (n < max && n < c.maxPerRead && !c.incoming.empty()) {
                    buffer[n++] = c.incoming.front();
                    c.incoming.pop_front();
                }
                if (!c.incoming.empty()) scriptedKit->post(EVENT_CLASS_CONNECTION, CONDATA, handle);
                return n;
            },
        .write =
            [](int handle, const uint8_t* buffer, int length) {
                scriptedKit->calls.push_back("write " + std::to_string(handle) + " " +
                                             std::to_string(length));
                const auto it = scriptedKit->connections.find(handle);
                if (it == scriptedKit->connections.end()) return -2;
                ScriptedConnection& c = it->second;
                if (!c.established) return -1;
                int accept = length;
                if (!c.writeScript.empty()) {
                    const int scripted = c.writeScript.front();
                    c.writeScript.pop_front();
                    if (scripted < 0) return scripted;
                    if (scripted < accept) accept = scripted;
                }
                c.sent.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(accept));
                return accept;
            },
        .push = [](int handle) { scriptedKit->calls.push_back("push " + std::to_string(handle)); },
        .close =
            [](int handle) { scriptedKit->calls.push_back("close " + std::to_string(handle)); },
        .errorText =
            [](int code) {
                const auto it = scriptedKit->composed.find(code);
                return it != scriptedKit->composed.end() ? it->second.c_str() : kitErrorText(code);
            },
        .clockTicks =
            [] {
                scriptedKit->clock += scriptedKit->clockStep;
                return scriptedKit->clock;
            },
        .peerAddress =
            [](int handle, char* text, int cap) {
                const auto it = scriptedKit->peers.find(handle);
                const std::string& peer =
                    it == scriptedKit->peers.end() ? scriptedKit->defaultPeer : it->second;
                if (peer.empty() || static_cast<int>(peer.size()) >= cap) return -1;
                peer.copy(text, peer.size());
                text[peer.size()] = '\0';
                return static_cast<int>(peer.size());
            },
        .refuse = [](int port) { scriptedKit->calls.push_back("refuse " + std::to_string(port)); },
        .tcpPort = [](int port) { return port; },
    };
}

}  // namespace starwake::testing
