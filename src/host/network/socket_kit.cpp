// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/network/socket_kit.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/printable.h"
#include "host/network/game_finder.h"
#include "host/network/kit_events.h"
#include "host/network/name_lookup.h"
#include "host/network/play_clock.h"
#include "host/network/ws_link.h"
#include "host/system/signals.h"
#include "host/system/ticks.h"
#include "net/config_file.h"
#include "net/kit_errors.h"
#include "net/tcp_kit.h"

namespace starwake::host {

namespace {

// Room for peers who arrive while the lobby is busy: a crowd of idle
// connections at the lobby's door must not leave a real pilot's open
// unanswered.
constexpr int LISTEN_BACKLOG = 128;
constexpr int TICKS_PER_SECOND_POLL = 18;
constexpr int FINDER_OWNER =
    -1000000;  // no listener port is this low  // poll(n) works for n x 18 ticks
constexpr int STOP_OWNER = -1000001;
// What one read takes from a socket at most: every block the game sends
// fits, and a block read in pieces costs one system call, not one a piece.
constexpr int RECEIVE_BUFFER = 4096;
constexpr uint64_t NO_LIMIT = UINT64_MAX;

enum class ConnState {
    FREE,
    LISTENING,    // waits for a peer on its port
    CONNECTING,   // our open is under way
    HANDSHAKE,    // open to a server's web port, its WebSocket not yet granted
    OPEN,         // established
    PEER_CLOSED,  // the peer closed its side and nothing is left to read
    BROKEN,       // reset, or an open that failed; the game still holds it
    FAILED,       // an open that failed: the kit takes it back itself
};

struct Connection {
    ConnState state = ConnState::FREE;
    int fd = -1;
    int port = 0;  // TCP port: listened on, or opened to
    uint32_t listenOrder = 0;
    // Bytes received and not yet taken by the game: held[heldStart, heldEnd).
    int heldStart = 0;
    int heldEnd = 0;
    // The last receive filled the buffer: the socket may hold more.
    bool mayHoldMore = false;
    // The peer's address as the connection was taken: it stays known after
    // the peer has gone (a connection reset at once has none to ask for).
    sockaddr_storage peer{};
    socklen_t peerLength = 0;
    std::array<uint8_t, RECEIVE_BUFFER> held;
    // A connection through a server's web port: its game port's WebSocket.
    bool ws = false;
    int wsGamePort = 0;
    std::string wsHostPort;  // the Host (and Origin) of its request
    std::string wsAnswer;    // the server's answer, while it comes
    WebSocketReader wsReader;
    std::vector<uint8_t> wsData;  // the game's bytes out of the frames, not yet read
};

// Servers named "ws://HOST:PORT/": their records, with the web port and the
// Host header to ask it with; lookups under way for such names, likewise.
struct WebTarget {
    int port = 0;
    std::string hostPort;
};
std::map<const hostrecord*, WebTarget> webTargets;
std::map<int, WebTarget> webLookups;

SocketKitSettings settings;
Connection connections[KIT_MAX_CONNECTIONS];
std::map<int, int> listeners;  // TCP port -> listening socket
std::set<int> refusedPorts;    // TCP ports whose peers are closed on at once
uint32_t listenCounter = 0;
int nextLocalPort = -1;  // the local port of the next open only

std::string configName = "config.tel";
networkconfig config;
// When the start found no configuration file: the line naming the places it
// looked in. The game stops with its own "network initialization failed."
// and then shuts the kit down, which says this line after it.
std::string missingConfigLine;

// Host records live until shutdown: by name for the names the game asked
// for, by id for the answers of the resolver.
std::map<std::string, hostrecord> namedHosts;
std::map<int, hostrecord> lookedUpHosts;

uint64_t kitStartNs = 0;

// Texts the kit composes wait in the queue as error reports under negative
// codes until the game drains them; the ring has more places than the queue,
// so a text is never overwritten while its report still waits.
constexpr int COMPOSED_SLOTS = 1024;
std::array<std::string, COMPOSED_SLOTS> composed;
int composedCount = 0;
int nextComposed = 0;

int composeReport(const std::string& text) {
    const int slot = nextComposed;
    composed[static_cast<std::size_t>(slot)] = text;
    nextComposed = (nextComposed + 1) % COMPOSED_SLOTS;
    if (composedCount < COMPOSED_SLOTS) ++composedCount;
    return -(slot + 1);
}

uint32_t realKitTicks() {
    return static_cast<uint32_t>(ticksInNanoseconds(monotonicNs() - kitStartNs));
}

uint32_t kitNow() { return settings.kitClock ? settings.kitClock() : realKitTicks(); }

uint64_t lastPumpNs = 0;
uint64_t lastServiceNs = 0;
constexpr uint64_t SLICE_NS = KIT_SLICE_MS * 1000000ull;
constexpr uint64_t WAIT_MAX_NS = KIT_WAIT_MAX_MS * 1000000ull;
constexpr uint64_t HANDED_BACK_WAIT_NS = KIT_HANDED_BACK_WAIT_MS * 1000000ull;

// Name lookups started and not yet answered: their helper thread has no
// way to wake a wait, so waits stay short while one is under way.
int lookupsUnderWay = 0;

// The host is pumped at most once a slice unless it asks for it (a stop,
// its window due): a busy exchange does not pay for a look at the window
// with every block.
void keepHostAlive(bool asked = false) {
    if (settings.pump == nullptr) return;
    const uint64_t now = monotonicNs();
    if (!asked && now - lastPumpNs < SLICE_NS) return;
    lastPumpNs = now;
    settings.pump();
}

uint64_t hostPumpDueNs() { return settings.pumpDueNs != nullptr ? settings.pumpDueNs() : NO_LIMIT; }

bool holdsBytes(const Connection& c) { return c.heldStart < c.heldEnd || !c.wsData.empty(); }

bool validHandle(int h) {
    return h >= 0 && h < KIT_MAX_CONNECTIONS && connections[h].state != ConnState::FREE;
}

void closeSocket(Connection& c) {
    if (c.fd >= 0) ::close(c.fd);
    c.fd = -1;
    c.mayHoldMore = false;
}

// A handle whose failed open the game has been told of, with nothing of it
// left in the queue, comes back to the kit.
void reclaimFailed() {
    for (int h = 0; h < KIT_MAX_CONNECTIONS; ++h) {
        Connection& c = connections[h];
        if (c.state != ConnState::FAILED) continue;
        if (kitEventQueued(EVENT_CLASS_CONNECTION, CONCLOSE, h) ||
            kitEventQueued(EVENT_CLASS_CONNECTION, CONTIMEOUT, h)) {
            continue;
        }
        c = Connection{};
    }
}

int allocateHandle() {
    reclaimFailed();
    for (int h = 0; h < KIT_MAX_CONNECTIONS; ++h) {
        if (connections[h].state == ConnState::FREE) return h;
    }
    postKitReport(REPORT_NO_PORTS);
    return -1;
}

void setNoDelay(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void composedReport(const char* format, int value) {
    char text[160];
    std::snprintf(text, sizeof text, format, value);
    postKitReport(composeReport(text));
}

// An open that will not happen: the game hears of it as event 3.
void failOpen(int h, int report) {
    Connection& c = connections[h];
    closeSocket(c);
    c.state = ConnState::FAILED;
    cancelKitTimer(EVENT_CLASS_CONNECTION, CONTIMEOUT, h);
    if (report != 0) postKitReport(report);
    postKitEvent(EVENT_CLASS_CONNECTION, CONCLOSE, h);
}

void breakConnection(int h, int report) {
    Connection& c = connections[h];
    closeSocket(c);
    c.state = ConnState::BROKEN;
    if (report != 0) postKitReport(report);
    postKitEvent(EVENT_CLASS_CONNECTION, CONCLOSE, h);
}

// An open from local port P to port P of this machine, with nobody
// listening there, meets itself (TCP allows a simultaneous open with one
// socket): a client beside a server that has not started yet would take
// itself for the server. That is no peer: the open is refused.
bool connectedToItself(int fd) {
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t localLength = sizeof local;
    socklen_t peerLength = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
        return false;
    }
    return localLength == peerLength && std::memcmp(&local, &peer, localLength) == 0;
}

// Writes all of bytes, waiting a slice at a time while the socket is full:
// a WebSocket frame goes whole or not at all.
bool sendWhole(int fd, const uint8_t* bytes, std::size_t length) {
    std::size_t sent = 0;
    while (sent < length) {
        const ssize_t n = ::send(fd, bytes + sent, length - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, KIT_SLICE_MS);
        } else {
            return false;
        }
    }
    return true;
}

std::mt19937& maskSource() {
    static std::mt19937 source{std::random_device{}()};
    return source;
}

void randomBytes(uint8_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(maskSource()());
}

bool sendWebSocketFrame(Connection& c, const uint8_t* bytes, std::size_t length, uint8_t opcode) {
    uint8_t mask[4];
    randomBytes(mask, sizeof mask);
    const std::vector<uint8_t> frame = webSocketFrame(bytes, length, opcode, mask);
    return sendWhole(c.fd, frame.data(), frame.size());
}

// The TCP connection to the web port stands: ask it for the game port.
void askForWebSocket(int h) {
    Connection& c = connections[h];
    uint8_t key[16];
    randomBytes(key, sizeof key);
    const std::string request = webSocketRequest(c.wsHostPort, c.wsGamePort, key);
    if (!sendWhole(c.fd, reinterpret_cast<const uint8_t*>(request.data()), request.size())) {
        failOpen(h, REPORT_NOT_RESPONDING);
        return;
    }
    c.state = ConnState::HANDSHAKE;
}

// Takes the game's bytes out of what came from the web port; answers pings.
void takeWebSocketBytes(Connection& c, const uint8_t* bytes, std::size_t length) {
    c.wsReader.take(bytes, length, &c.wsData);
    for (const auto& ping : c.wsReader.pings)
        sendWebSocketFrame(c, ping.data(), ping.size(), WS_PONG);
    c.wsReader.pings.clear();
}

// The web port's answer: the WebSocket granted (the open is done), refused
// (the game does not take that port now: refused, as a game port would
// be), or not whole yet.
void webSocketAnswerNews(int h) {
    Connection& c = connections[h];
    uint8_t bytes[RECEIVE_BUFFER];
    const ssize_t n = ::recv(c.fd, bytes, sizeof bytes, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n <= 0) {
        failOpen(h, REPORT_REFUSED);
        return;
    }
    c.wsAnswer.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
    const int head = webSocketAnswer(c.wsAnswer);
    if (head < 0) return;
    if (head == 0) {
        failOpen(h, REPORT_REFUSED);
        return;
    }
    const std::string rest = c.wsAnswer.substr(static_cast<std::size_t>(head));
    c.wsAnswer.clear();
    c.state = ConnState::OPEN;
    postKitEvent(EVENT_CLASS_CONNECTION, CONOPEN, h);
    if (!rest.empty()) {
        takeWebSocketBytes(c, reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
    }
}

void opened(int h) {
    Connection& c = connections[h];
    if (connectedToItself(c.fd)) {
        // Closed by a reset, so that the port is free again at once.
        const linger abort{1, 0};
        ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        failOpen(h, REPORT_REFUSED);
        return;
    }
    if (c.ws) {
        askForWebSocket(h);
        return;
    }
    c.state = ConnState::OPEN;
    postKitEvent(EVENT_CLASS_CONNECTION, CONOPEN, h);
}

void connectOutcome(int h) {
    Connection& c = connections[h];
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error == 0) {
        opened(h);
    } else if (error != EINPROGRESS && error != EALREADY) {
        failOpen(h, error == ECONNREFUSED ? REPORT_REFUSED : REPORT_NOT_RESPONDING);
    }
}

// Something is readable on an established connection: data, the peer's
// close, or an error.
void readableNews(int h) {
    Connection& c = connections[h];
    uint8_t byte = 0;
    const ssize_t n = ::recv(c.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) {
        postKitEvent(EVENT_CLASS_CONNECTION, CONDATA, h);
    } else if (n == 0) {
        c.state = ConnState::PEER_CLOSED;
        postKitEvent(EVENT_CLASS_CONNECTION, CONCLOSE, h);
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        breakConnection(h, REPORT_RESET);
    }
}

// The oldest handle listening on a TCP port, or -1.
int waitingListener(int port) {
    int best = -1;
    for (int h = 0; h < KIT_MAX_CONNECTIONS; ++h) {
        const Connection& c = connections[h];
        if (c.state != ConnState::LISTENING || c.port != port) continue;
        if (best < 0 || c.listenOrder - connections[best].listenOrder > 0x80000000u) best = h;
    }
    return best;
}

// A port closed to newcomers: every peer waiting is taken and closed on at
// once, so that it learns there is no place for it.
void turnAwayPeers(int listenFd) {
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        ::close(fd);
    }
}

void acceptPeers(int port, int listenFd) {
    if (refusedPorts.count(port) != 0) {
        turnAwayPeers(listenFd);
        return;
    }
    for (int h = waitingListener(port); h >= 0; h = waitingListener(port)) {
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &peerLength,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        setNoDelay(fd);
        Connection& c = connections[h];
        c.fd = fd;
        c.peer = peer;
        c.peerLength = peerLength <= sizeof peer ? peerLength : 0;
        c.state = ConnState::OPEN;
        postKitEvent(EVENT_CLASS_CONNECTION, CONOPEN, h);
    }
}

void collectLookups() {
    if (lookupsUnderWay == 0) return;
    for (const LookupAnswer& a : finishedLookups()) {
        if (lookupsUnderWay > 0) --lookupsUnderWay;
        if (a.found) {
            hostrecord record{};
            record.family = a.family;
            std::memcpy(record.address, a.address, sizeof record.address);
            const machineentry* d = defaultMachine(config);
            record.openTimeout = d != nullptr ? d->contime.value : BUILTIN_CONTIME;
            lookedUpHosts[a.id] = record;
            const auto web = webLookups.find(a.id);
            if (web != webLookups.end()) webTargets[&lookedUpHosts[a.id]] = web->second;
            if (a.usedDomain) postKitReport(REPORT_USING_DOMAIN);
            postKitEvent(EVENT_CLASS_LOOKUP, EVENT_LOOKUP_DONE, a.id);
        } else {
            postKitReport(a.failure);
            postKitEvent(EVENT_CLASS_LOOKUP, EVENT_LOOKUP_FAILED, a.id);
        }
    }
}

// One look at every socket, waiting up to timeoutNs for news: a socket's,
// or bytes a connection holds already, which end the wait at once. Returns
// whether anything happened; *stopped tells of a stop asked for.
bool serviceSockets(uint64_t timeoutNs, bool* stopped = nullptr) {
    constexpr int MOST = KIT_MAX_CONNECTIONS + KIT_MAX_CONNECTIONS + 2;
    pollfd fds[MOST];
    int owner[MOST];  // handle, -1 - listener port, FINDER_OWNER or STOP_OWNER
    int n = 0;
    bool news = false;
    for (int h = 0; h < KIT_MAX_CONNECTIONS; ++h) {
        const Connection& c = connections[h];
        if (c.state == ConnState::CONNECTING) {
            fds[n] = {c.fd, POLLOUT, 0};
            owner[n++] = h;
        } else if (c.state == ConnState::HANDSHAKE) {
            fds[n] = {c.fd, POLLIN, 0};
            owner[n++] = h;
        } else if (c.state == ConnState::OPEN &&
                   !kitEventQueued(EVENT_CLASS_CONNECTION, CONDATA, h)) {
            // A connection whose data event still waits has nothing new;
            // one that holds bytes the game has not taken has news now.
            if (holdsBytes(c)) {
                postKitEvent(EVENT_CLASS_CONNECTION, CONDATA, h);
                news = true;
                continue;
            }
            fds[n] = {c.fd, POLLIN | POLLRDHUP, 0};
            owner[n++] = h;
        }
    }
    for (const auto& [port, fd] : listeners) {
        if (n >= KIT_MAX_CONNECTIONS * 2) break;
        // Peers wait in the backlog until the game listens for one, except
        // at a port closed to newcomers.
        if (waitingListener(port) < 0 && refusedPorts.count(port) == 0) continue;
        fds[n] = {fd, POLLIN, 0};
        owner[n++] = -1 - port;
    }
    // Those who look for games on the network are answered from here, in
    // the lobby and in play alike; it is no news for the game.
    if (finderFd() >= 0) {
        fds[n] = {finderFd(), POLLIN, 0};
        owner[n++] = FINDER_OWNER;
    }
    // A stop wakes the wait; only a host that is pumped can act on it.
    if (settings.pump != nullptr && stopWakeDescriptor() >= 0) {
        fds[n] = {stopWakeDescriptor(), POLLIN, 0};
        owner[n++] = STOP_OWNER;
    }
    lastServiceNs = monotonicNs();
    const uint64_t waitNs = news ? 0 : timeoutNs;
    const timespec timeout{static_cast<time_t>(waitNs / NS_PER_SECOND),
                           static_cast<long>(waitNs % NS_PER_SECOND)};
    const int ready = ::ppoll(fds, static_cast<nfds_t>(n), &timeout, nullptr);
    for (int i = 0; i < n && ready > 0; ++i) {
        if (fds[i].revents == 0) continue;
        if (owner[i] == FINDER_OWNER) {
            answerFinderQueries();
            continue;
        }
        if (owner[i] == STOP_OWNER) {
            if (stopped != nullptr) *stopped = true;
            continue;
        }
        news = true;
        if (owner[i] < 0) {
            acceptPeers(-1 - owner[i], fds[i].fd);
        } else if (connections[owner[i]].state == ConnState::CONNECTING) {
            connectOutcome(owner[i]);
        } else if (connections[owner[i]].state == ConnState::HANDSHAKE) {
            webSocketAnswerNews(owner[i]);
        } else if ((fds[i].revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0) {
            postKitEvent(EVENT_CLASS_CONNECTION, CONDATA, owner[i]);  // data, surely
        } else {
            readableNews(owner[i]);
        }
    }
    const int before = kitEventCount();
    collectLookups();
    return news || kitEventCount() != before;
}

// How long the next wait may last: until the soonest of the kit's next
// timer, the host's next look at its window, a lookup's answer (looked for
// every slice) and limitNs, and never longer than WAIT_MAX_NS (a read's
// time-out during play is seen that late at the most, against its three
// seconds). A timer already due waits for getEvent, which
// hands it out before any wait.
uint64_t waitLimit(uint64_t limitNs) {
    uint64_t wait = std::min(limitNs, WAIT_MAX_NS);
    uint32_t ticksLeft = 0;
    if (settings.kitClock != nullptr) {
        // A clock of its own kind cannot be waited for: a slice at a time.
        if (nextKitTimerIn(kitNow(), &ticksLeft)) wait = std::min(wait, SLICE_NS);
    } else {
        const uint64_t elapsed = monotonicNs() - kitStartNs;
        const uint64_t ticks = ticksInNanoseconds(elapsed);
        if (nextKitTimerIn(static_cast<uint32_t>(ticks), &ticksLeft)) {
            wait = std::min(wait, nanosecondsOfTicks(ticks + ticksLeft) - elapsed);
        }
    }
    wait = std::min(wait, hostPumpDueNs());
    if (lookupsUnderWay > 0) wait = std::min(wait, SLICE_NS);
    return wait;
}

// One wait for news (see waitLimit for how long), with the host kept alive:
// pumped before, and after when a stop or its window asks for it. Returns
// whether anything happened.
bool waitForNews(uint64_t limitNs) {
    keepHostAlive();
    bool stopped = false;
    const bool news = serviceSockets(waitLimit(limitNs), &stopped);
    if (stopped || hostPumpDueNs() == 0) keepHostAlive(true);
    return news;
}

void serviceTimers() {
    int eventClass = 0;
    int event = 0;
    int data = 0;
    while (takeDueKitTimer(kitNow(), &eventClass, &event, &data)) {
        if (eventClass == EVENT_CLASS_CONNECTION && event == CONTIMEOUT) {
            // Only an open still under way can time out.
            if (!validHandle(data) || (connections[data].state != ConnState::CONNECTING &&
                                       connections[data].state != ConnState::HANDSHAKE)) {
                continue;
            }
            closeSocket(connections[data]);
            connections[data].state = ConnState::FAILED;
        }
        postKitEvent(eventClass, event, data);
    }
}

// ------------------------------------------------------------ the kit's operations

void kitSetConfigFile(const char* path) { configName = path != nullptr ? path : "config.tel"; }

void postConfigReports(const std::vector<configreport>& reports) {
    for (const configreport& r : reports) {
        composedReport("Config file: error at line %4d", r.line);
        postKitReport(r.code);
    }
}

// Where loadNetworkConfig looked for the file, for a player who has none.
std::string missingConfigText() {
    std::string text = "starwake: no network configuration file was found: looked for \"" +
                       printable(configName) + "\"";
    if (!configName.empty() && configName[0] != '/' && std::getenv("PATH") != nullptr) {
        text += " in the current folder and in each folder of PATH";
    }
    const std::vector<std::string>& shipped = settings.shippedConfigFiles;
    for (std::size_t i = 0; i < shipped.size(); ++i) {
        text += i == 0 ? ", then for " : i + 1 == shipped.size() ? " and " : ", ";
        text += printable(shipped[i]);
    }
    return text;
}

int kitInit() {
    // The network starts with the lobby, whose waits pump the host: from
    // here a stop is acted on there, where the game can say it abandoned the
    // lobby and close its connections, instead of in the signal handler.
    deferStops();
    std::vector<configreport> reports;
    const bool ok =
        loadNetworkConfig(configName.c_str(), settings.shippedConfigFiles, &config, &reports);
    postConfigReports(reports);
    missingConfigLine.clear();
    for (const configreport& r : reports) {
        if (r.code == CONFIG_NO_FILE) missingConfigLine = missingConfigText();
    }
    // The host's own network needs no driver, no RARP and no BOOTP: the
    // settings for them are read, checked and kept, and change nothing.
    return ok ? 0 : -5;
}

void kitShutdown() {
    if (!missingConfigLine.empty()) {
        std::fprintf(stderr, "%s\n", missingConfigLine.c_str());
        missingConfigLine.clear();
    }
    for (Connection& c : connections) {
        closeSocket(c);
        c = Connection{};
    }
    for (const auto& [port, fd] : listeners) ::close(fd);
    listeners.clear();
    refusedPorts.clear();
    closeGameFinder();
    forgetLookups();
    lookupsUnderWay = 0;
    webLookups.clear();
    clearKitEvents();
    nextLocalPort = -1;
}

// How long a wait for events of the mask may last: none while news waits,
// a moment while only events the game handed back wait.
uint64_t newsWaitLimit(int mask) {
    if (kitEventsWaiting(mask)) return 0;
    return kitEventsQueued(mask) ? HANDED_BACK_WAIT_NS : NO_LIMIT;
}

void kitPoll(int n) {
    if (n <= 0) {
        // Background work once: a wait for news unless news waits already.
        waitForNews(newsWaitLimit(EVENT_CLASS_LOOKUP | EVENT_CLASS_CONNECTION));
        return;
    }
    // Waits until the span has passed on the kit's clock, news or not.
    const uint32_t span = static_cast<uint32_t>(n) * TICKS_PER_SECOND_POLL;
    if (settings.kitClock != nullptr) {
        const uint32_t start = kitNow();
        while (kitNow() - start < span) waitForNews(SLICE_NS);
        return;
    }
    const uint64_t startTicks = ticksInNanoseconds(monotonicNs() - kitStartNs);
    const uint64_t until = kitStartNs + nanosecondsOfTicks(startTicks + span);
    for (uint64_t now = monotonicNs(); now < until; now = monotonicNs()) waitForNews(until - now);
}

// Background work between writes: a look at the sockets only when no wait
// has looked for a long while (a frame's own wait looks every frame).
void kitTick() {
    if (monotonicNs() - lastServiceNs >= WAIT_MAX_NS) serviceSockets(0);
}

// Handing out an opened event ends the open's timer.
void afterTaken(int eventClass, int event, int data) {
    if (eventClass == EVENT_CLASS_CONNECTION && event == CONOPEN) {
        cancelKitTimer(EVENT_CLASS_CONNECTION, CONTIMEOUT, data);
    }
}

int kitGetEvent(int mask, int* eventClass, int* data) {
    serviceTimers();
    const bool waits = (mask & (EVENT_CLASS_LOOKUP | EVENT_CLASS_CONNECTION)) != 0;
    // With nothing to hand out, wait for news; a socket that already has
    // some ends the wait at once.
    if (waits && !kitEventsWaiting(mask)) {
        waitForNews(newsWaitLimit(mask));
        forgetGivenBack();
        serviceTimers();
    }
    const int event = takeKitEvent(mask, eventClass, data);
    if (event != 0) afterTaken(*eventClass, event, *data);
    return event;
}

int kitTakeEvent(int mask, int* eventClass, int* data) {
    return takeKitEvent(mask, eventClass, data);
}

// The game hands back events that were not its own.
void kitPostEvent(int eventClass, int event, int data) {
    postKitEvent(eventClass, event, data, true);
}

void kitCancelTimer(int eventClass, int event, int data) {
    cancelKitTimer(eventClass, event, data);
}

const hostrecord* keepHost(const std::string& name, int family, const uint8_t* address,
                           int32_t openTimeout) {
    hostrecord& record = namedHosts[name];
    record = hostrecord{};
    record.family = family;
    std::memcpy(record.address, address, family == 4 ? 4 : 16);
    record.openTimeout = openTimeout;
    return &record;
}

const hostrecord* kitLookupHost(const char* name);

// "ws://HOST:PORT/": HOST as any server's name, reached through its web
// port PORT.
const hostrecord* webServerRecord(const char* name, const std::string& host, int port) {
    const hostrecord* found = kitLookupHost(host.c_str());
    if (found == nullptr) return nullptr;
    hostrecord& record = namedHosts[name];
    record = *found;
    webTargets[&record] = WebTarget{port, host + ":" + std::to_string(port)};
    return &record;
}

const hostrecord* kitLookupHost(const char* name) {
    if (name == nullptr) return nullptr;
    std::string webHost;
    int webPort = 0;
    if (parseWebServerName(name, &webHost, &webPort))
        return webServerRecord(name, webHost, webPort);
    const machineentry* fallback = defaultMachine(config);
    const int32_t defaultContime = fallback != nullptr ? fallback->contime.value : BUILTIN_CONTIME;

    uint8_t address[16] = {};
    if (parseDottedAddress(name, address)) return keepHost(name, 4, address, defaultContime);
    std::string literal = name;
    if (literal.size() > 2 && literal.front() == '[' && literal.back() == ']') {
        literal = literal.substr(1, literal.size() - 2);
    }
    if (::inet_pton(AF_INET6, literal.c_str(), address) == 1) {
        return keepHost(name, 6, address, defaultContime);
    }

    const machineentry* entry = findMachine(config, name);
    if (entry == nullptr) {
        postKitReport(REPORT_NOT_IN_FILE);
        return nullptr;
    }
    if (!entry->hasIp) {
        postKitReport(REPORT_NO_IP);
        return nullptr;
    }
    return keepHost(name, 4, entry->ip, entry->contime.value);
}

int kitStartNameLookup(const char* name) {
    if (name == nullptr || name[0] == '\0') return -1;
    std::string webHost;
    int webPort = 0;
    const bool web = parseWebServerName(name, &webHost, &webPort);
    std::string host = web ? webHost : std::string(name);
    if (web && host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
    ++lookupsUnderWay;
    const int id = startSystemLookup(host, config.domain);
    if (web && id >= 0)
        webLookups[id] = WebTarget{webPort, webHost + ":" + std::to_string(webPort)};
    return id;
}

const hostrecord* kitNameLookupResult(int id) {
    const auto it = lookedUpHosts.find(id);
    return it == lookedUpHosts.end() ? nullptr : &it->second;
}

void kitSetLocalPort(int port) { nextLocalPort = port; }

// Binds the asked local port when it is free; when it is not (a server or
// another client on this machine has it), the system picks one at connect.
void bindLocalPort(int fd, int family, int gamePort) {
    const int port = tcpPortOf(gamePort);
    if (port <= 0) return;
    if (family == 4) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(static_cast<uint16_t>(port));
        (void)::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    } else {
        sockaddr_in6 local{};
        local.sin6_family = AF_INET6;
        local.sin6_port = htons(static_cast<uint16_t>(port));
        (void)::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
}

// Whether the host is this machine by its loopback address (127.0.0.0/8,
// ::1, or 127.x.y.z mapped into IPv6).
bool isLoopback(const hostrecord& host) {
    const uint8_t* a = host.address;
    if (host.family == 4) return a[0] == 127;
    static constexpr uint8_t LOOPBACK6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static constexpr uint8_t MAPPED4[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return std::memcmp(a, LOOPBACK6, 16) == 0 || (std::memcmp(a, MAPPED4, 12) == 0 && a[12] == 127);
}

int kitOpen(const hostrecord* host, int gamePort) {
    const int localPort = nextLocalPort;
    nextLocalPort = -1;
    // A server reached through its web port: every game port is a
    // WebSocket there.
    const auto web = host != nullptr ? webTargets.find(host) : webTargets.end();
    const bool ws = web != webTargets.end();
    const int port = ws ? web->second.port : tcpPortOf(gamePort);
    if (host == nullptr || port <= 0 || (host->family != 4 && host->family != 6)) return -1;
    const int h = allocateHandle();
    if (h < 0) return -1;

    const int family = host->family == 4 ? AF_INET : AF_INET6;
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        postKitReport(REPORT_NO_MEMORY);
        return -1;
    }
    setNoDelay(fd);
    // A client asks for the port it opens to as its own. On the machine of
    // its server that port is the server's: bound by the client while the
    // server is between two listens, it would keep the server from
    // listening again ("cannot listen on port 300"). The system picks the
    // client's port then.
    const bool serversPort = localPort == gamePort && isLoopback(*host);
    if (localPort > 0 && !serversPort && !ws) bindLocalPort(fd, host->family, localPort);

    Connection& c = connections[h];
    c = Connection{};
    c.fd = fd;
    c.port = port;
    c.state = ConnState::CONNECTING;
    if (ws) {
        c.ws = true;
        c.wsGamePort = gamePort;
        c.wsHostPort = web->second.hostPort;
    }

    const int result = connectTo(fd, host, port);
    if (result == 0) {
        opened(h);
    } else if (errno == EINPROGRESS) {
        // "contime" of 2 or less never reaches here: the reader keeps it.
        const int32_t ticks = host->openTimeout > 0 ? host->openTimeout : BUILTIN_CONTIME;
        scheduleKitTimer(kitNow() + static_cast<uint32_t>(ticks), EVENT_CLASS_CONNECTION,
                         CONTIMEOUT, h);
    } else {
        failOpen(h, errno == ECONNREFUSED ? REPORT_REFUSED : REPORT_NOT_RESPONDING);
    }
    return h;
}

[[noreturn]] void refusedPrivilegedPort(int port) {
    std::fflush(stdout);
    if (port < 1024) {
        std::fprintf(stderr,
                     "starwake: cannot listen on TCP port %d: ports below 1024 need root on "
                     "Linux.\nStart every machine of the game with the same --port-base=N, N "
                     "from 1024 up (for example --port-base=3000).\n",
                     port);
    } else {
        std::fprintf(stderr,
                     "starwake: cannot listen on TCP port %d: permission denied.\nStart every "
                     "machine of the game with the same --port-base=N to use other ports.\n",
                     port);
    }
    kitShutdown();
    std::exit(1);
}

// The real listening socket of a port, made once and kept until shutdown,
// so that peers who come while the game is busy wait in its backlog. It
// takes IPv6 and IPv4 peers alike where the host has IPv6.
int listenerFor(int port) {
    const auto it = listeners.find(port);
    if (it != listeners.end()) return it->second;

    int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    const int zero = 0;
    int result = -1;
    if (fd >= 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
        sockaddr_in6 local{};
        local.sin6_family = AF_INET6;
        local.sin6_port = htons(static_cast<uint16_t>(port));
        local.sin6_addr = in6addr_any;
        result = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        if (result != 0 && errno != EACCES && errno != EADDRINUSE) {
            ::close(fd);  // no IPv6 here: IPv4 alone
            fd = -1;
        }
    }
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(static_cast<uint16_t>(port));
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        result = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    if (result != 0 || ::listen(fd, LISTEN_BACKLOG) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EACCES) refusedPrivilegedPort(port);
        composedReport("TCP port %d is taken by another program", port);
        return -1;
    }
    listeners[port] = fd;
    return fd;
}

int kitListen(int gamePort) {
    const int port = tcpPortOf(gamePort);
    if (port <= 0) return -2;
    const int h = allocateHandle();
    if (h < 0) return -2;
    if (listenerFor(port) < 0) return -2;
    // Only a server listens at the lobby's port: from then on it can be
    // found. A UDP port taken by another program leaves it unfindable, and
    // the game goes on.
    if (gamePort == GAME_PORT_BASE && finderFd() < 0) {
        std::string why;
        if (!openGameFinder(&why)) postKitReport(composeReport(why));
    }
    Connection& c = connections[h];
    c = Connection{};
    c.state = ConnState::LISTENING;
    c.port = port;
    c.listenOrder = listenCounter++;
    return h;
}

int kitStatus(int h) {
    if (!validHandle(h)) return -2;
    return connections[h].state == ConnState::OPEN ? 0 : -1;
}

// Hands out bytes the connection holds; what it keeps leaves its data
// event queued, and so does a socket that may hold more.
int takeHeld(int h, uint8_t* buffer, int max) {
    Connection& c = connections[h];
    const int n = std::min(max, c.heldEnd - c.heldStart);
    std::memcpy(buffer, c.held.data() + c.heldStart, static_cast<std::size_t>(n));
    c.heldStart += n;
    if (holdsBytes(c) || c.mayHoldMore) {
        postKitEvent(EVENT_CLASS_CONNECTION, CONDATA, h);
    } else {
        dropKitEvent(EVENT_CLASS_CONNECTION, CONDATA, h);
    }
    return n;
}

// The game's bytes of a WebSocket connection: those taken out of frames
// already, else what the socket has now.
int webSocketRead(int h, uint8_t* buffer, int max) {
    Connection& c = connections[h];
    if (c.wsData.empty() && c.state == ConnState::OPEN && !c.wsReader.closed &&
        !c.wsReader.broken) {
        uint8_t bytes[RECEIVE_BUFFER];
        const ssize_t n = ::recv(c.fd, bytes, sizeof bytes, MSG_DONTWAIT);
        if (n > 0) {
            takeWebSocketBytes(c, bytes, static_cast<std::size_t>(n));
            c.mayHoldMore = n == static_cast<ssize_t>(sizeof bytes);
        } else if (n == 0) {
            c.wsReader.closed = true;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            breakConnection(h, REPORT_RESET);
            return -1;
        } else {
            c.mayHoldMore = false;
        }
    }
    if (!c.wsData.empty() && max > 0) {
        const int n = std::min(max, static_cast<int>(c.wsData.size()));
        std::memcpy(buffer, c.wsData.data(), static_cast<std::size_t>(n));
        c.wsData.erase(c.wsData.begin(), c.wsData.begin() + n);
        if (!c.wsData.empty() || c.mayHoldMore) {
            postKitEvent(EVENT_CLASS_CONNECTION, CONDATA, h);
        } else {
            dropKitEvent(EVENT_CLASS_CONNECTION, CONDATA, h);
        }
        return n;
    }
    if (c.state == ConnState::OPEN && (c.wsReader.closed || c.wsReader.broken)) {
        // The bridge closed the WebSocket: the game's port is gone.
        c.state = ConnState::PEER_CLOSED;
        postKitEvent(EVENT_CLASS_CONNECTION, CONCLOSE, h);
    }
    if (c.state != ConnState::OPEN) return -1;
    dropKitEvent(EVENT_CLASS_CONNECTION, CONDATA, h);
    return 0;
}

int kitRead(int h, uint8_t* buffer, int max) {
    if (!validHandle(h)) return -2;
    Connection& c = connections[h];
    if (c.ws) return webSocketRead(h, buffer, max);
    // What the peer sent before it went is still the game's to read.
    if (max > 0 && holdsBytes(c)) return takeHeld(h, buffer, max);
    if (c.state != ConnState::OPEN) return -1;
    if (max <= 0) return 0;
    // One receive takes all there is, up to the buffer: a short one took
    // everything, so nothing needs asking how much is left.
    const ssize_t n = ::recv(c.fd, c.held.data(), c.held.size(), MSG_DONTWAIT);
    if (n > 0) {
        c.heldStart = 0;
        c.heldEnd = static_cast<int>(n);
        c.mayHoldMore = n == static_cast<ssize_t>(c.held.size());
        return takeHeld(h, buffer, max);
    }
    c.mayHoldMore = false;
    if (n == 0) {
        c.state = ConnState::PEER_CLOSED;
        postKitEvent(EVENT_CLASS_CONNECTION, CONCLOSE, h);
        return -1;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        dropKitEvent(EVENT_CLASS_CONNECTION, CONDATA, h);
        return 0;
    }
    breakConnection(h, REPORT_RESET);
    return -1;
}

int kitWrite(int h, const uint8_t* buffer, int length) {
    if (!validHandle(h)) return -2;
    Connection& c = connections[h];
    if (c.state != ConnState::OPEN) return -1;
    if (length <= 0) return 0;
    if (c.ws) {
        // One binary message, as the page sends.
        if (sendWebSocketFrame(c, buffer, static_cast<std::size_t>(length), WS_BINARY))
            return length;
        breakConnection(h, REPORT_RESET);
        return -1;
    }
    const ssize_t n =
        ::send(c.fd, buffer, static_cast<size_t>(length), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        // The send buffer is full: wait a slice for room rather than let
        // the caller spin.
        keepHostAlive();
        pollfd p{c.fd, POLLOUT, 0};
        ::poll(&p, 1, KIT_SLICE_MS);
        return 0;
    }
    breakConnection(h, REPORT_RESET);
    return -1;
}

// Every connection sends at once (TCP_NODELAY): nothing waits to be pushed.
void kitPush(int) {}

void kitClose(int h) {
    if (!validHandle(h)) return;
    Connection& c = connections[h];
    closeSocket(c);
    c = Connection{};
    // Nothing of the old connection may reach a new one under this handle.
    dropKitEvents(EVENT_CLASS_CONNECTION, h);
    cancelKitTimer(EVENT_CLASS_CONNECTION, CONTIMEOUT, h);
}

const char* kitErrorTextOf(int code) {
    if (code < 0 && code >= -composedCount)
        return composed[static_cast<std::size_t>(-code - 1)].c_str();
    return kitErrorText(code);
}

int kitPeerAddress(int h, char* text, int cap) {
    if (!validHandle(h) || text == nullptr || cap <= 0) return -1;
    const Connection& c = connections[h];
    sockaddr_storage peer = c.peer;
    socklen_t length = c.peerLength;
    if (length == 0) {
        length = sizeof peer;
        if (c.fd < 0 || ::getpeername(c.fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
            return -1;
    }
    char shown[INET6_ADDRSTRLEN] = {};
    const char* done = nullptr;
    if (peer.ss_family == AF_INET) {
        done = ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, shown,
                           sizeof shown);
    } else if (peer.ss_family == AF_INET6) {
        const in6_addr& a = reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr;
        // An IPv4 peer met on the listener that takes both families is
        // named as the IPv4 machine it is.
        done = IN6_IS_ADDR_V4MAPPED(&a) ? ::inet_ntop(AF_INET, &a.s6_addr[12], shown, sizeof shown)
                                        : ::inet_ntop(AF_INET6, &a, shown, sizeof shown);
    }
    if (done == nullptr) return -1;
    const int n = static_cast<int>(std::strlen(shown));
    if (n >= cap) return -1;
    std::memcpy(text, shown, static_cast<std::size_t>(n) + 1);
    return n;
}

// From now on the port's peers are closed on at once (its listening socket
// is made if there is none yet).
void kitRefuse(int gamePort) {
    const int port = tcpPortOf(gamePort);
    if (port <= 0) return;
    refusedPorts.insert(port);
    if (listenerFor(port) < 0) refusedPorts.erase(port);
}

uint32_t kitClockTicks() { return settings.playClock ? settings.playClock() : playClockTicks(); }

// A clock given in ticks has nothing finer to say.
uint64_t kitClockMicros() {
    if (settings.playClock) return nanosecondsOfTicks(settings.playClock()) / 1000u;
    return playClockMicros();
}

}  // namespace

int bystanderDescriptors(int* fds, int max) {
    int n = 0;
    if (finderFd() >= 0 && n < max) fds[n++] = finderFd();
    for (const int port : refusedPorts) {
        const auto it = listeners.find(port);
        if (it != listeners.end() && n < max) fds[n++] = it->second;
    }
    return n;
}

void serveBystanders() {
    answerFinderQueries();
    for (const int port : refusedPorts) {
        const auto it = listeners.find(port);
        if (it != listeners.end()) turnAwayPeers(it->second);
    }
}

int tcpPortOf(int gamePort) {
    if (gamePort <= 0) return -1;
    const int port = gamePort - GAME_PORT_BASE + settings.portBase;
    return port >= 1 && port <= 65535 ? port : -1;
}

void installSocketKit(const SocketKitSettings& newSettings) {
    kitShutdown();
    settings = newSettings;
    kitStartNs = monotonicNs();
    configName = "config.tel";
    config = networkconfig{};
    namedHosts.clear();
    lookedUpHosts.clear();
    webTargets.clear();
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
                    .tcpPort = tcpPortOf,
                    .clockMicros = kitClockMicros};
}

int connectTo(int fd, const hostrecord* host, int port) {
    if (host->family == 4) {
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(static_cast<uint16_t>(port));
        std::memcpy(&peer.sin_addr, host->address, 4);
        return ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
    }
    sockaddr_in6 peer{};
    peer.sin6_family = AF_INET6;
    peer.sin6_port = htons(static_cast<uint16_t>(port));
    std::memcpy(&peer.sin6_addr, host->address, 16);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
}

}  // namespace starwake::host
