// SPDX-License-Identifier: GPL-2.0-or-later
// The socket kit on loopback: opens, listens, reads, writes and closes with
// their events over IPv4 and IPv6, refusals, time-outs, the queue against
// real sockets, the resolver, and the port base. Each test takes a port base
// the system has just shown free, so tests run side by side.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/game.h"
#include "host/network/kit_events.h"
#include "host/network/socket_kit.h"
#include "net/connection.h"
#include "net/tcp_kit.h"
#include "support/scratch_folder.h"

namespace starwake::host {
namespace {

using Clock = std::chrono::steady_clock;

// A TCP port nobody holds right now, with the nine after it.
int freePortBase() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        socklen_t len = sizeof a;
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(fd);
        const int port = ntohs(a.sin6_port);
        if (port > 1024 && port + 9 <= 65535) return port;
    }
    return 40000;
}

uint32_t fakeTicks = 0;
uint32_t fakeClock() { return fakeTicks; }

struct Event {
    int event = 0;
    int eventClass = 0;
    int data = 0;
};

class SocketKit : public ::testing::Test {
protected:
    void SetUp() override {
        netDebug = 0;
        base = freePortBase();
        SocketKitSettings s;
        s.portBase = base;
        s.kitClock = useFakeClock ? fakeClock : nullptr;
        installSocketKit(s);
        writeConfig(
            "name=slow hostip=127.0.0.1 contime=40\n"
            "name=server host=srv hostip=127.0.0.1\n"
            "name=nowhere\n");
    }
    void TearDown() override {
        tcpKit.shutdown();
        tcpKit = noNetworkKit();
    }

public:
    void writeConfig(const std::string& text) {
        const auto path = dir / "config.tel";
        std::ofstream(path) << text;
        tcpKit.setConfigFile(path.c_str());
        ASSERT_EQ(tcpKit.init(), 0);
    }
    // The next event of the mask within the time given, or event 0.
    Event waitFor(int mask, double seconds = 5) {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        Event e;
        while (Clock::now() < until) {
            e.event = tcpKit.getEvent(mask, &e.eventClass, &e.data);
            if (e.event != 0) return e;
        }
        return Event{};
    }
    // Waits for the given connection event of a handle, dropping others.
    bool waitForConnectionEvent(int event, int handle, double seconds = 5) {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < until) {
            Event e;
            e.event = tcpKit.getEvent(EVENT_CLASS_CONNECTION, &e.eventClass, &e.data);
            if (e.event == event && e.data == handle) return true;
        }
        return false;
    }
    std::string readAll(int handle, int expected, double seconds = 5) {
        std::string got;
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        uint8_t buffer[1000];
        while (static_cast<int>(got.size()) < expected && Clock::now() < until) {
            tcpKit.poll(0);
            const int n = tcpKit.read(handle, buffer, sizeof buffer);
            if (n < 0) break;
            got.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
        }
        return got;
    }
    void writeText(int handle, const std::string& text) {
        ASSERT_EQ(tcpKit.write(handle, reinterpret_cast<const uint8_t*>(text.data()),
                               static_cast<int>(text.size())),
                  static_cast<int>(text.size()));
    }

    int base = 0;
    bool useFakeClock = false;
    testing::ScratchFolder scratch{"kit-" + testing::ScratchFolder::runningTestName()};
    const std::filesystem::path dir = scratch.path();
};

// A whole conversation between two handles of one kit: the server listens
// on the lobby port, the client opens it, a text goes each way, the client
// closes and the server hears of it.
void conversation(SocketKit* t, const char* address) {
    const int server = tcpKit.listen(300);
    ASSERT_GE(server, 0);
    EXPECT_EQ(tcpKit.status(server), -1);  // not yet established
    const hostrecord* host = tcpKit.lookupHost(address);
    ASSERT_NE(host, nullptr);
    const int client = tcpKit.open(host, 300);
    ASSERT_GE(client, 0);
    ASSERT_NE(client, server);

    int opened = 0;
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (opened != 3 && Clock::now() < until) {
        int eventClass = 0;
        int data = 0;
        const int event = tcpKit.getEvent(EVENT_CLASS_CONNECTION, &eventClass, &data);
        if (event == CONOPEN && data == server) opened |= 1;
        if (event == CONOPEN && data == client) opened |= 2;
    }
    ASSERT_EQ(opened, 3);
    EXPECT_EQ(tcpKit.status(server), 0);
    EXPECT_EQ(tcpKit.status(client), 0);

    t->writeText(server, "Player Num= 2");
    ASSERT_TRUE(t->waitForConnectionEvent(CONDATA, client));
    EXPECT_EQ(t->readAll(client, 13), "Player Num= 2");
    t->writeText(client, "ACKNAME");
    ASSERT_TRUE(t->waitForConnectionEvent(CONDATA, server));
    EXPECT_EQ(t->readAll(server, 7), "ACKNAME");

    tcpKit.close(client);
    EXPECT_EQ(tcpKit.status(client), -2);
    ASSERT_TRUE(t->waitForConnectionEvent(CONCLOSE, server));
    uint8_t byte = 0;
    EXPECT_EQ(tcpKit.read(server, &byte, 1), -1);
    EXPECT_EQ(tcpKit.write(server, &byte, 1), -1);
    EXPECT_EQ(tcpKit.status(server), -1);
    tcpKit.close(server);
    EXPECT_EQ(tcpKit.status(server), -2);
}

TEST_F(SocketKit, ConversationOverIPv4) { conversation(this, "127.0.0.1"); }

TEST_F(SocketKit, ConversationOverIPv6) {
    const int probe = ::socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    const bool haveIPv6 =
        probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (probe >= 0) ::close(probe);
    if (!haveIPv6) GTEST_SKIP() << "no IPv6 loopback on this machine";
    conversation(this, "::1");
}

TEST_F(SocketKit, ConversationWithAMachineOfTheConfigurationFile) {
    conversation(this, "srv");  // the entry's second name
}

TEST_F(SocketKit, BadHandles) {
    uint8_t byte = 0;
    for (int h : {-1, 0, 29, 30, 1000}) {
        EXPECT_EQ(tcpKit.status(h), -2);
        EXPECT_EQ(tcpKit.read(h, &byte, 1), -2);
        EXPECT_EQ(tcpKit.write(h, &byte, 1), -2);
        tcpKit.close(h);
        tcpKit.push(h);
    }
    EXPECT_EQ(tcpKit.open(nullptr, 300), -1);
}

TEST_F(SocketKit, AtMostThirtyHandles) {
    int handles[KIT_MAX_CONNECTIONS];
    for (int& h : handles) {
        h = tcpKit.listen(300);
        ASSERT_GE(h, 0);
    }
    EXPECT_EQ(tcpKit.listen(300), -2);
    EXPECT_EQ(tcpKit.open(tcpKit.lookupHost("127.0.0.1"), 300), -1);
    ::testing::internal::CaptureStderr();
    drainErrors();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "No internal TCP ports available\nNo internal TCP ports available\n");
    tcpKit.close(handles[7]);
    EXPECT_EQ(tcpKit.listen(300), handles[7]);
}

// Bytes the game leaves unread keep a data event queued.
TEST_F(SocketKit, ALeftoverKeepsItsDataEvent) {
    const int server = tcpKit.listen(300);
    const int client = tcpKit.open(tcpKit.lookupHost("127.0.0.1"), 300);
    ASSERT_TRUE(waitForConnectionEvent(CONOPEN, client));
    writeText(server, "0123456789");
    ASSERT_TRUE(waitForConnectionEvent(CONDATA, client));
    uint8_t buffer[16];
    EXPECT_EQ(tcpKit.read(client, buffer, 4), 4);
    EXPECT_TRUE(kitEventQueued(EVENT_CLASS_CONNECTION, CONDATA, client));
    EXPECT_EQ(tcpKit.read(client, buffer, 16), 6);
    EXPECT_FALSE(kitEventQueued(EVENT_CLASS_CONNECTION, CONDATA, client));
    EXPECT_EQ(tcpKit.read(client, buffer, 16), 0);  // nothing waiting
}

// Everything a peer sent before it closed is read, in order, in pieces of
// any size and past what one receive takes, before the close is told.
TEST_F(SocketKit, APeersLastBytesComeBeforeItsClose) {
    const struct {
        int length;
        int readSize;
    } cases[] = {{3, 16}, {40, 7}, {494, 60}, {10000, 494}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " bytes read " + std::to_string(c.readSize) +
                     " at a time");
        const int server = tcpKit.listen(303);
        const int client = tcpKit.open(tcpKit.lookupHost("127.0.0.1"), 303);
        ASSERT_TRUE(waitForConnectionEvent(CONOPEN, client));
        std::string sent;
        for (int i = 0; i < c.length; ++i) sent += static_cast<char>('a' + i % 26);
        writeText(server, sent);
        tcpKit.close(server);
        std::string got;
        int closes = 0;
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (closes == 0 && Clock::now() < until) {
            Event e;
            e.event = tcpKit.getEvent(EVENT_CLASS_CONNECTION, &e.eventClass, &e.data);
            if (e.data != client || e.event == 0) continue;
            if (e.event == CONCLOSE) ++closes;
            if (e.event != CONDATA) continue;
            // The data event stays while bytes wait, and the read finds them.
            std::vector<uint8_t> buffer(static_cast<std::size_t>(c.readSize));
            const int n = tcpKit.read(client, buffer.data(), c.readSize);
            ASSERT_GE(n, 0);
            got.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
        }
        EXPECT_EQ(got, sent);
        EXPECT_EQ(closes, 1);
        uint8_t byte = 0;
        EXPECT_EQ(tcpKit.read(client, &byte, 1), -1);
        tcpKit.close(client);
    }
}

// A peer that goes away gives one close event and never data events again:
// after a close (what it sent first still read), and after a reset.
TEST_F(SocketKit, APeerGoneGivesOneCloseAndNothingMore) {
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "close");
        const int server = tcpKit.listen(302);
        const int client = tcpKit.open(tcpKit.lookupHost("127.0.0.1"), 302);
        ASSERT_TRUE(waitForConnectionEvent(CONOPEN, client));
        writeText(client, "bye");
        if (reset) {
            // Unread data in the peer's buffer turns its close into a reset.
            writeText(server, "unread");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        tcpKit.close(client);
        int closes = 0;
        int data = 0;
        std::string got;
        const auto until = Clock::now() + std::chrono::seconds(2);
        while (Clock::now() < until) {
            Event e;
            e.event = tcpKit.getEvent(EVENT_CLASS_CONNECTION, &e.eventClass, &e.data);
            if (e.data != server || e.event == 0) continue;
            if (e.event == CONCLOSE) ++closes;
            if (e.event == CONDATA) {
                ++data;
                uint8_t buffer[16];
                const int n = tcpKit.read(server, buffer, sizeof buffer);
                if (n > 0)
                    got.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
            }
        }
        EXPECT_EQ(closes, 1);
        EXPECT_LE(data, 2);
        if (!reset) {
            EXPECT_EQ(got, "bye");
        }
        EXPECT_NE(tcpKit.status(server), 0);
        tcpKit.close(server);
    }
}

// The peer's address names a stranger; a port closed to newcomers closes on
// every one at once.
TEST_F(SocketKit, PeerAddressesAndAPortClosedToNewcomers) {
    const int server = tcpKit.listen(300);
    const int client = tcpKit.open(tcpKit.lookupHost("127.0.0.1"), 300);
    ASSERT_TRUE(waitForConnectionEvent(CONOPEN, client));
    char address[PEER_ADDRESS_MAX];
    ASSERT_TRUE(waitForConnectionEvent(CONOPEN, server));
    EXPECT_GT(tcpKit.peerAddress(server, address, sizeof address), 0);
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_EQ(tcpKit.peerAddress(999, address, sizeof address), -1);
    tcpKit.close(client);
    tcpKit.close(server);

    tcpKit.refuse(300);
    const int late = tcpKit.open(tcpKit.lookupHost("127.0.0.1"), 300);
    ASSERT_TRUE(waitForConnectionEvent(CONOPEN, late));
    EXPECT_TRUE(waitForConnectionEvent(CONCLOSE, late));
}

// A refused open ends in event 3 for its handle and report 507 on
// standard error; openConnection gives -1.
TEST_F(SocketKit, ARefusedOpen) {
    const hostrecord* host = tcpKit.lookupHost("127.0.0.1");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(openConnection(host, 305, 305), -1);
    drainErrors();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Reset received: syn sent, host is refusing connection\n");

    // Failed handles come back to the kit: thirty refusals in a row and the
    // kit still has a handle for the next open.
    for (int i = 0; i < KIT_MAX_CONNECTIONS + 5; ++i) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(openConnection(host, 305, 305), -1);
        drainErrors();
        ::testing::internal::GetCapturedStderr();
    }
    const int server = tcpKit.listen(305);
    EXPECT_GE(openConnection(host, 305, 305), 0);
    tcpKit.close(server);
}

// The open timer: handed out through getEvent, the opened event ends it;
// takeEvent leaves it alone.
TEST_F(SocketKit, TheOpenedEventCancelsTheOpenTimerOnlyThroughGetEvent) {
    tcpKit.listen(300);
    tcpKit.listen(300);
    const hostrecord* host = tcpKit.lookupHost("slow");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->openTimeout, 40);

    const int first = tcpKit.open(host, 300);
    ASSERT_TRUE(waitForConnectionEvent(CONOPEN, first));
    EXPECT_FALSE(kitTimerPending(EVENT_CLASS_CONNECTION, CONTIMEOUT, first));

    const int second = tcpKit.open(host, 300);
    bool opened = false;
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (!opened && Clock::now() < until) {
        tcpKit.poll(0);
        int eventClass = 0;
        int data = 0;
        opened = tcpKit.takeEvent(EVENT_CLASS_CONNECTION, &eventClass, &data) == CONOPEN &&
                 data == second;
    }
    ASSERT_TRUE(opened);
    EXPECT_TRUE(kitTimerPending(EVENT_CLASS_CONNECTION, CONTIMEOUT, second));
    tcpKit.cancelTimer(EVENT_CLASS_CONNECTION, CONTIMEOUT, second);
    EXPECT_FALSE(kitTimerPending(EVENT_CLASS_CONNECTION, CONTIMEOUT, second));
}

class SocketKitFakeClock : public SocketKit {
protected:
    void SetUp() override {
        useFakeClock = true;
        fakeTicks = 1000;
        SocketKit::SetUp();
    }
};

// An open that nobody answers (the peer's backlog is full, so its SYN goes
// unanswered) ends by "contime" of the machine's entry: event 4.
TEST_F(SocketKitFakeClock, AnOpenTimesOutByContime) {
    const int full = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(base + 7));
    ASSERT_EQ(::bind(full, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(full, 0), 0);
    const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

    const hostrecord* host = tcpKit.lookupHost("slow");  // contime 40
    const int h = tcpKit.open(host, 307);
    ASSERT_GE(h, 0);
    fakeTicks += 39;
    Event e = waitFor(EVENT_CLASS_CONNECTION, 0.3);
    EXPECT_EQ(e.event, 0);
    fakeTicks += 1;
    e = waitFor(EVENT_CLASS_CONNECTION, 1);
    EXPECT_EQ(e.event, CONTIMEOUT);
    EXPECT_EQ(e.data, h);
    EXPECT_EQ(tcpKit.status(h), -1);
    EXPECT_EQ(waitFor(EVENT_CLASS_CONNECTION, 0.1).event, 0);
    ::close(filler);
    ::close(full);
}

// Two clients come while the server takes neither: both opens succeed and
// wait in the listener's backlog; each is taken in turn by a listen.
TEST_F(SocketKit, TwoClientsQueueOnOneListener) {
    const int lobby = tcpKit.listen(300);
    ASSERT_GE(lobby, 0);
    const hostrecord* host = tcpKit.lookupHost("127.0.0.1");
    // Both ask for the lobby port as their own; the server holds it, so the
    // system gives them others.
    tcpKit.setLocalPort(300);
    const int first = tcpKit.open(host, 300);
    ASSERT_TRUE(waitForConnectionEvent(CONOPEN, first));
    tcpKit.setLocalPort(300);
    const int second = tcpKit.open(host, 300);
    ASSERT_GE(second, 0);

    ASSERT_TRUE(kitEventQueued(EVENT_CLASS_CONNECTION, CONOPEN, lobby) ||
                waitForConnectionEvent(CONOPEN, lobby));
    ASSERT_TRUE(waitForConnectionEvent(CONOPEN, second) || tcpKit.status(second) == 0);
    EXPECT_EQ(tcpKit.status(second), 0);

    writeText(lobby, "Player Num= 2");
    EXPECT_EQ(readAll(first, 13), "Player Num= 2");
    tcpKit.close(lobby);
    EXPECT_TRUE(waitForConnectionEvent(CONCLOSE, first));
    uint8_t byte = 0;
    EXPECT_EQ(tcpKit.read(first, &byte, 1), -1);
    // The second has waited its turn and heard nothing yet.
    EXPECT_EQ(tcpKit.read(second, &byte, 1), 0);

    const int next = tcpKit.listen(300);
    ASSERT_TRUE(waitForConnectionEvent(CONOPEN, next));
    writeText(next, "Player Num= 3");
    EXPECT_EQ(readAll(second, 13), "Player Num= 3");
}

// The local port asked for is taken when free, and any free one when not.
TEST_F(SocketKit, TheLocalPortOfAnOpen) {
    const int raw = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(raw, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(base + 4));
    ASSERT_EQ(::bind(raw, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(raw, 4), 0);

    const hostrecord* host = tcpKit.lookupHost("127.0.0.1");
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in b{};
    b.sin_family = AF_INET;
    b.sin_port = htons(static_cast<uint16_t>(base + 3));
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&b), sizeof b), 0);

    const struct {
        int asked;
        bool free;
    } cases[] = {{302, true}, {303, false}};
    for (const auto& c : cases) {
        tcpKit.setLocalPort(c.asked);
        const int h = tcpKit.open(host, 304);
        ASSERT_TRUE(waitForConnectionEvent(CONOPEN, h));
        const int accepted = ::accept(raw, nullptr, nullptr);
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        ::getpeername(accepted, reinterpret_cast<sockaddr*>(&peer), &len);
        if (c.free) {
            EXPECT_EQ(ntohs(peer.sin_port), base + c.asked - 300);
        } else {
            EXPECT_NE(ntohs(peer.sin_port), base + c.asked - 300);
        }
        ::close(accepted);
        tcpKit.close(h);
    }
    ::close(blocker);
    ::close(raw);
}

// A client on the server's machine, opening to a port as its own before the
// server listens there, leaves the port to the server.
TEST_F(SocketKit, AClientOnTheServersMachineLeavesTheServerItsPort) {
    for (const char* address : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(address);
        const hostrecord* host = tcpKit.lookupHost(address);
        ASSERT_NE(host, nullptr);
        tcpKit.setLocalPort(306);
        const int client = tcpKit.open(host, 306);
        ASSERT_GE(client, 0);
        const int server = tcpKit.listen(306);
        EXPECT_GE(server, 0);
        tcpKit.close(client);
        if (server >= 0) tcpKit.close(server);
        tcpKit.poll(0);
    }
}

// A name neither a number nor in the file: reports 805 (quiet without -X)
// and goes to the system's resolver, which knows "localhost".
TEST_F(SocketKit, TheSystemResolverFindsLocalhost) {
    const int server = tcpKit.listen(300);
    netDebug = 1;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const hostrecord* host = resolveHost("localhost");
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    netDebug = 0;
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(out, "Domain lookup worked\n");
    EXPECT_EQ(err, "Host machine not in configuration file\n");
    if (host->family == 4) {
        EXPECT_EQ(host->address[0], 127);
    } else {
        ASSERT_EQ(host->family, 6);
        const uint8_t loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        EXPECT_EQ(std::memcmp(host->address, loopback, 16), 0);
    }
    EXPECT_EQ(host->openTimeout, 20);
    EXPECT_GE(openConnection(host, 300, 300), 0);
    tcpKit.close(server);
}

TEST_F(SocketKit, NamesTheKitKnowsItself) {
    const struct {
        const char* name;
        int family;
        uint8_t first;
        int32_t contime;
        int report;  // 0: found
    } cases[] = {
        {"127.0.0.1", 4, 127, 20, 0}, {"10.1.2.3", 4, 10, 20, 0}, {"::1", 6, 0, 20, 0},
        {"[::1]", 6, 0, 20, 0},       {"slow", 4, 127, 40, 0},    {"SERVER", 4, 127, 20, 0},
        {"#1", 4, 127, 40, 0},        {"#2", 4, 127, 20, 0},      {"#3", 0, 0, 0, 806},
        {"#4", 0, 0, 0, 805},         {"#0", 0, 0, 0, 805},       {"nowhere", 0, 0, 0, 806},
        {"vega", 0, 0, 0, 805},       {"1.2.3", 0, 0, 0, 805},    {"", 0, 0, 0, 805},
    };
    for (const auto& c : cases) {
        const hostrecord* host = tcpKit.lookupHost(c.name);
        int eventClass = 0;
        int code = 0;
        const int event = tcpKit.takeEvent(EVENT_CLASS_ERROR, &eventClass, &code);
        if (c.report == 0) {
            ASSERT_NE(host, nullptr) << c.name;
            EXPECT_EQ(host->family, c.family) << c.name;
            EXPECT_EQ(host->address[0], c.first) << c.name;
            EXPECT_EQ(host->openTimeout, c.contime) << c.name;
            EXPECT_EQ(event, 0) << c.name;
        } else {
            EXPECT_EQ(host, nullptr) << c.name;
            EXPECT_EQ(event, EVENT_ERROR_REPORT) << c.name;
            EXPECT_EQ(code, c.report) << c.name;
        }
    }
}

TEST_F(SocketKit, GamePortsMoveWithThePortBase) {
    EXPECT_EQ(tcpPortOf(300), base);
    EXPECT_EQ(tcpPortOf(309), base + 9);
    EXPECT_EQ(tcpPortOf(0), -1);
    SocketKitSettings s;
    installSocketKit(s);
    EXPECT_EQ(tcpPortOf(300), 300);
    EXPECT_EQ(tcpPortOf(302), 302);
    s.portBase = 65526;
    installSocketKit(s);
    EXPECT_EQ(tcpPortOf(309), 65535);
    EXPECT_EQ(tcpPortOf(310), -1);
}

// A listen on a port below 1024 without root stops the program with a
// message naming the port and --port-base.
TEST_F(SocketKit, APrivilegedPortStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SocketKitSettings s;
    s.portBase = 300;
    installSocketKit(s);
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && ::setuid(65534) != 0) std::_Exit(77);
            tcpKit.listen(300);
            std::_Exit(99);
        },
        ::testing::ExitedWithCode(1),
        "cannot listen on TCP port 300: ports below 1024 need root on Linux.*--port-base=N");
}

// Another program holds the port: the listen fails with -2 and says why.
TEST_F(SocketKit, ATakenPortFailsTheListen) {
    const int raw = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(base + 5));
    ASSERT_EQ(::bind(raw, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(raw, 1), 0);
    EXPECT_EQ(tcpKit.listen(305), -2);
    ::testing::internal::CaptureStderr();
    drainErrors();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "TCP port " + std::to_string(base + 5) + " is taken by another program\n");
    ::close(raw);
}

// Reports that let the kit start wait in the queue for the game's drain;
// a file that fails stops the start without them.
TEST_F(SocketKit, ConfigurationReports) {
    tcpKit.shutdown();
    writeConfig("name=vega\n  colour=red\nhostip=10.0.0.1\n");
    ::testing::internal::CaptureStderr();
    drainErrors();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Config file: error at line    2\n"
              "Session: Invalid keyword in configuration file\n"
              "Config file: error at line    2\n"
              "Session: Invalid keyword in configuration file\n");
    EXPECT_NE(tcpKit.lookupHost("vega"), nullptr);

    tcpKit.shutdown();
    const auto path = dir / "bad.tel";
    std::ofstream(path) << "name=vega\nhostip=10.0.0\n";
    tcpKit.setConfigFile(path.c_str());
    EXPECT_EQ(tcpKit.init(), -5);
    tcpKit.setConfigFile((dir / "missing.tel").c_str());
    EXPECT_EQ(tcpKit.init(), -5);

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::setenv("CONFIG.TEL", path.c_str(), 1);
    EXPECT_EXIT(startNetwork(), ::testing::ExitedWithCode(1),
                "^\nError: network initialization failed.\n$");
    ::unsetenv("CONFIG.TEL");
}

// A listener is made with SO_REUSEADDR: a server can start again at once
// after a game, while its old connections linger.
TEST_F(SocketKit, AServerStartsAgainAtOnce) {
    conversation(this, "127.0.0.1");
    tcpKit.shutdown();
    writeConfig("");
    conversation(this, "127.0.0.1");
}

}  // namespace
}  // namespace starwake::host
