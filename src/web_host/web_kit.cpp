// SPDX-License-Identifier: GPL-2.0-or-later
#include "web_host/web_kit.h"

#include <emscripten.h>
#include <emscripten/websocket.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/network/kit_events.h"
#include "host/network/play_clock.h"
#include "host/system/ticks.h"
#include "net/config_file.h"
#include "net/kit_errors.h"
#include "net/tcp_kit.h"

namespace starwake::web {

namespace {

using host::postKitEvent;
using host::postKitReport;

// The game's own ports: the lobby's and one play port for each player.
constexpr int FIRST_GAME_PORT = 300;
constexpr int LAST_GAME_PORT = 309;
// One wait of the kit at most, in milliseconds: the browser's turn, ended
// early by news from any socket.
constexpr int KIT_SLICE_MS = 5;
constexpr int TICKS_PER_SECOND_POLL = 18;
// A write waits while this much is still on its way out.
constexpr unsigned long SEND_BACKLOG_MAX = 1u << 20;

enum class ConnState { FREE, CONNECTING, OPEN, PEER_CLOSED, BROKEN, FAILED };

struct Connection {
    ConnState state = ConnState::FREE;
    EMSCRIPTEN_WEBSOCKET_T socket = 0;
    std::vector<uint8_t> received;  // bytes not yet read, from readAt on
    std::size_t readAt = 0;
    bool peerClosed = false;  // closed by the peer; what came before is still read
};

void (*pumpHook)() = nullptr;
Connection connections[KIT_MAX_CONNECTIONS];
uint64_t kitStartNs = 0;
uint64_t lastPumpNs = 0;
// Every name is the server the page came from.
hostrecord pageServer{};

uint32_t kitNow() {
    return static_cast<uint32_t>(host::ticksInNanoseconds(host::monotonicNs() - kitStartNs));
}

// The host is pumped at most once a slice.
void keepHostAlive() {
    const uint64_t now = host::monotonicNs();
    if (pumpHook == nullptr || now - lastPumpNs < KIT_SLICE_MS * 1000000ull) return;
    lastPumpNs = now;
    pumpHook();
}

// Sleeps until a socket has news or ms have passed, whichever comes first.
// The game goes on in a task of its own, never inside the socket's callback,
// and the end of the game there is the program's end, as in a sleep.
// JavaScript, laid out by hand:
// clang-format off
EM_JS(void, waitForNews, (int ms), {
    Asyncify.handleSleep((wakeUp) => {
        let woken = false;
        const done = () => {
            if (woken) return;
            woken = true;
            clearTimeout(timer);
            Module.kitWake = null;
            queueMicrotask(() => callUserCallback(wakeUp));
        };
        const timer = setTimeout(done, ms);
        Module.kitWake = done;
    });
});
// clang-format on

// Ends a wait for news early.
// JavaScript, laid out by hand:
// clang-format off
EM_JS(void, wakeFromWait, (), {
    if (Module.kitWake) Module.kitWake();
});
// clang-format on

void waitSlice() {
    keepHostAlive();
    waitForNews(KIT_SLICE_MS);
}

bool validHandle(int h) {
    return h >= 0 && h < KIT_MAX_CONNECTIONS && connections[h].state != ConnState::FREE;
}

int handleOfSocket(EMSCRIPTEN_WEBSOCKET_T socket) {
    for (int h = 0; h < KIT_MAX_CONNECTIONS; ++h) {
        if (connections[h].state != ConnState::FREE && connections[h].socket == socket) return h;
    }
    return -1;
}

void dropSocket(Connection& c) {
    if (c.socket > 0) {
        emscripten_websocket_close(c.socket, 1000, "");
        emscripten_websocket_delete(c.socket);
    }
    c.socket = 0;
}

void failOpen(int h, int report) {
    Connection& c = connections[h];
    dropSocket(c);
    c.state = ConnState::FAILED;
    host::cancelKitTimer(EVENT_CLASS_CONNECTION, CONTIMEOUT, h);
    if (report != 0) postKitReport(report);
    postKitEvent(EVENT_CLASS_CONNECTION, CONCLOSE, h);
}

// The peer is gone: once everything it sent has been read, the game hears
// of the close.
void peerGone(int h) {
    Connection& c = connections[h];
    c.peerClosed = true;
    if (c.readAt >= c.received.size()) {
        c.state = ConnState::PEER_CLOSED;
        postKitEvent(EVENT_CLASS_CONNECTION, CONCLOSE, h);
    }
}

// A handle whose failed open the game has been told of, with nothing of it
// left in the queue, comes back to the kit.
void reclaimFailed() {
    for (int h = 0; h < KIT_MAX_CONNECTIONS; ++h) {
        if (connections[h].state != ConnState::FAILED) continue;
        if (host::kitEventQueued(EVENT_CLASS_CONNECTION, CONCLOSE, h) ||
            host::kitEventQueued(EVENT_CLASS_CONNECTION, CONTIMEOUT, h)) {
            continue;
        }
        connections[h] = Connection{};
    }
}

// ------------------------------------------------------------ the sockets' news

EM_BOOL onOpen(int, const EmscriptenWebSocketOpenEvent* e, void*) {
    const int h = handleOfSocket(e->socket);
    if (h < 0 || connections[h].state != ConnState::CONNECTING) return EM_TRUE;
    connections[h].state = ConnState::OPEN;
    postKitEvent(EVENT_CLASS_CONNECTION, CONOPEN, h);
    wakeFromWait();
    return EM_TRUE;
}

EM_BOOL onMessage(int, const EmscriptenWebSocketMessageEvent* e, void*) {
    const int h = handleOfSocket(e->socket);
    if (h < 0 || connections[h].state != ConnState::OPEN || e->isText) return EM_TRUE;
    Connection& c = connections[h];
    if (c.readAt == c.received.size()) {
        c.received.clear();
        c.readAt = 0;
    }
    c.received.insert(c.received.end(), e->data, e->data + e->numBytes);
    if (e->numBytes > 0) postKitEvent(EVENT_CLASS_CONNECTION, CONDATA, h);
    wakeFromWait();
    return EM_TRUE;
}

EM_BOOL onClose(int, const EmscriptenWebSocketCloseEvent* e, void*) {
    const int h = handleOfSocket(e->socket);
    if (h < 0) return EM_TRUE;
    Connection& c = connections[h];
    if (c.state == ConnState::CONNECTING) {
        // The server would not join us to that port, or is not there.
        failOpen(h, REPORT_REFUSED);
    } else if (c.state == ConnState::OPEN && !c.peerClosed) {
        // A clean close is the peer's close; anything else a reset.
        if (!e->wasClean) postKitReport(REPORT_RESET);
        peerGone(h);
    }
    wakeFromWait();
    return EM_TRUE;
}

EM_BOOL onError(int, const EmscriptenWebSocketErrorEvent*, void*) {
    // The close that follows every error says what became of the connection.
    return EM_TRUE;
}

// ------------------------------------------------------------ the kit's operations

// JavaScript, laid out by hand:
// clang-format off
EM_JS(int, pageKitAddress, (char* out, int cap), {
    const base = Module.page.kitAddress();
    if (lengthBytesUTF8(base) + 1 > cap) return 0;
    stringToUTF8(base, out, cap);
    return 1;
});
// clang-format on

void kitSetConfigFile(const char*) {}

// No configuration file and no driver: the page's network is the browser's.
int kitInit() { return 0; }

void kitShutdown() {
    for (Connection& c : connections) {
        dropSocket(c);
        c = Connection{};
    }
    host::clearKitEvents();
}

void serviceTimers() {
    int eventClass = 0;
    int event = 0;
    int data = 0;
    while (host::takeDueKitTimer(kitNow(), &eventClass, &event, &data)) {
        if (eventClass == EVENT_CLASS_CONNECTION && event == CONTIMEOUT) {
            if (!validHandle(data) || connections[data].state != ConnState::CONNECTING) continue;
            dropSocket(connections[data]);
            connections[data].state = ConnState::FAILED;
        }
        postKitEvent(eventClass, event, data);
    }
}

void kitPoll(int n) {
    if (n <= 0) {
        waitSlice();
        return;
    }
    const uint32_t start = kitNow();
    const uint32_t span = static_cast<uint32_t>(n) * TICKS_PER_SECOND_POLL;
    while (kitNow() - start < span) waitSlice();
}

void kitTick() { keepHostAlive(); }

int kitGetEvent(int mask, int* eventClass, int* data) {
    serviceTimers();
    const bool waits = (mask & (EVENT_CLASS_LOOKUP | EVENT_CLASS_CONNECTION)) != 0;
    if (waits && !host::kitEventsWaiting(mask)) {
        waitSlice();
        host::forgetGivenBack();
        serviceTimers();
    }
    const int event = host::takeKitEvent(mask, eventClass, data);
    if (event == CONOPEN && *eventClass == EVENT_CLASS_CONNECTION) {
        host::cancelKitTimer(EVENT_CLASS_CONNECTION, CONTIMEOUT, *data);
    }
    return event;
}

int kitTakeEvent(int mask, int* eventClass, int* data) {
    return host::takeKitEvent(mask, eventClass, data);
}

void kitPostEvent(int eventClass, int event, int data) {
    postKitEvent(eventClass, event, data, true);
}

void kitCancelTimer(int eventClass, int event, int data) {
    host::cancelKitTimer(eventClass, event, data);
}

const hostrecord* kitLookupHost(const char* name) {
    if (name == nullptr || name[0] == '\0') return nullptr;
    pageServer = hostrecord{};
    pageServer.family = 4;
    pageServer.openTimeout = BUILTIN_CONTIME;
    return &pageServer;
}

// Every name is known at once: no lookup is ever started.
int kitStartNameLookup(const char*) { return -1; }
const hostrecord* kitNameLookupResult(int) { return nullptr; }

void kitSetLocalPort(int) {}

int kitOpen(const hostrecord* host, int gamePort) {
    if (host == nullptr || gamePort < FIRST_GAME_PORT || gamePort > LAST_GAME_PORT) return -1;
    reclaimFailed();
    int h = 0;
    while (h < KIT_MAX_CONNECTIONS && connections[h].state != ConnState::FREE) ++h;
    if (h == KIT_MAX_CONNECTIONS) {
        postKitReport(REPORT_NO_PORTS);
        return -1;
    }
    char base[512];
    if (!pageKitAddress(base, sizeof base)) return -1;
    const std::string url = std::string(base) + std::to_string(gamePort);
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = url.c_str();
    attributes.protocols = nullptr;
    const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
    if (socket <= 0) return -1;
    Connection& c = connections[h];
    c = Connection{};
    c.state = ConnState::CONNECTING;
    c.socket = socket;
    emscripten_websocket_set_onopen_callback(socket, nullptr, onOpen);
    emscripten_websocket_set_onmessage_callback(socket, nullptr, onMessage);
    emscripten_websocket_set_onclose_callback(socket, nullptr, onClose);
    emscripten_websocket_set_onerror_callback(socket, nullptr, onError);
    const int32_t ticks = host->openTimeout > 0 ? host->openTimeout : BUILTIN_CONTIME;
    host::scheduleKitTimer(kitNow() + static_cast<uint32_t>(ticks), EVENT_CLASS_CONNECTION,
                           CONTIMEOUT, h);
    return h;
}

// A page cannot be a server.
int kitListen(int) { return -2; }

int kitStatus(int h) {
    if (!validHandle(h)) return -2;
    return connections[h].state == ConnState::OPEN ? 0 : -1;
}

int kitRead(int h, uint8_t* buffer, int max) {
    if (!validHandle(h)) return -2;
    Connection& c = connections[h];
    if (c.state != ConnState::OPEN) return -1;
    if (max <= 0) return 0;
    const std::size_t left = c.received.size() - c.readAt;
    const std::size_t n =
        left < static_cast<std::size_t>(max) ? left : static_cast<std::size_t>(max);
    if (n == 0) return 0;
    std::memcpy(buffer, c.received.data() + c.readAt, n);
    c.readAt += n;
    if (c.readAt < c.received.size()) {
        postKitEvent(EVENT_CLASS_CONNECTION, CONDATA, h);
    } else {
        host::dropKitEvent(EVENT_CLASS_CONNECTION, CONDATA, h);
        if (c.peerClosed) peerGone(h);
    }
    return static_cast<int>(n);
}

int kitWrite(int h, const uint8_t* buffer, int length) {
    if (!validHandle(h)) return -2;
    Connection& c = connections[h];
    if (c.state != ConnState::OPEN || c.peerClosed) return -1;
    if (length <= 0) return 0;
    unsigned long long backlog = 0;
    emscripten_websocket_get_buffered_amount(c.socket, &backlog);
    if (backlog > SEND_BACKLOG_MAX) {
        waitSlice();  // no room yet: the caller comes back
        return 0;
    }
    if (emscripten_websocket_send_binary(c.socket, const_cast<uint8_t*>(buffer),
                                         static_cast<uint32_t>(length)) !=
        EMSCRIPTEN_RESULT_SUCCESS) {
        dropSocket(c);
        c.state = ConnState::BROKEN;
        postKitReport(REPORT_RESET);
        postKitEvent(EVENT_CLASS_CONNECTION, CONCLOSE, h);
        return -1;
    }
    return length;
}

void kitPush(int) {}

void kitClose(int h) {
    if (!validHandle(h)) return;
    dropSocket(connections[h]);
    connections[h] = Connection{};
    host::dropKitEvents(EVENT_CLASS_CONNECTION, h);
    host::cancelKitTimer(EVENT_CLASS_CONNECTION, CONTIMEOUT, h);
}

const char* kitErrorTextOf(int code) { return kitErrorText(code); }

uint32_t kitClockTicks() { return host::playClockTicks(); }

// Every connection of a page goes to the server it came from, through its
// web server: there is no peer address of its own to name.
int kitPeerAddress(int, char*, int) { return -1; }

// A page never listens, so there is no door to close.
void kitRefuse(int) {}

// The page asks its server for the game's own port numbers; which TCP port
// the server's game stands on is the server's business.
int kitTcpPort(int gamePort) { return gamePort; }

}  // namespace

void installWebKit(void (*pump)()) {
    kitShutdown();
    pumpHook = pump;
    kitStartNs = host::monotonicNs();
    tcpKit = TcpKit{.setConfigFile = kitSetConfigFile,
                    .init = kitInit,
                    .shutdown = kitShutdown,
                    .poll = kitPoll,
                    .tick = kitTick,
                    .getEvent = kitGetEvent,
                    .takeEvent = kitTakeEvent,
                    .postEvent = kitPostEvent,
                    .cancelTimer = kitCancelTimer,
                    .lookupHost = kitLookupHost,
                    .startNameLookup = kitStartNameLookup,
                    .nameLookupResult = kitNameLookupResult,
                    .setLocalPort = kitSetLocalPort,
                    .open = kitOpen,
                    .listen = kitListen,
                    .status = kitStatus,
                    .read = kitRead,
                    .write = kitWrite,
                    .push = kitPush,
                    .close = kitClose,
                    .errorText = kitErrorTextOf,
                    .clockTicks = kitClockTicks,
                    .peerAddress = kitPeerAddress,
                    .refuse = kitRefuse,
                    .tcpPort = kitTcpPort,
                    .clockMicros = host::playClockMicros};
}

}  // namespace starwake::web
