// SPDX-License-Identifier: GPL-2.0-or-later
// The kit the game starts with: no network at all. The host replaces it with
// its socket kit; tests replace it with a scripted one.
#include "net/tcp_kit.h"

namespace starwake {

namespace {

// These functions match the signatures of TcpKit's pointers, so the game can call an operation
// without testing it for null first.
void noConfigFile(const char*) {}
int noInit() { return -1; }
void nothing() {}
void noPoll(int) {}
// Leaves eventClass and data unwritten; the 0 ends a draining loop such as gatherUntil's at its
// first look.
int noEvent(int, int*, int*) { return 0; }
void noPost(int, int, int) {}
const hostrecord* noHost(const char*) { return nullptr; }
int noLookup(const char*) { return -1; }
const hostrecord* noLookupResult(int) { return nullptr; }
void noLocalPort(int) {}
int noOpen(const hostrecord*, int) { return -1; }
int noListen(int) { return -2; }
int badHandle(int) { return -2; }
// Negative rather than 0: gatherUntil takes 0 as nothing yet and sleeps until its deadline, but
// stops at once below 0.
int noRead(int, uint8_t*, int) { return -2; }
int noWrite(int, const uint8_t*, int) { return -2; }
void noHandle(int) {}
const char* unknownError(int) { return "Error unknown"; }
// Time never advances here, so a time-out measured in these ticks cannot run out.
uint32_t stillClock() { return 0; }
int noPeer(int, char*, int) { return -1; }
int samePort(int port) { return port; }

}  // namespace

// Designated initialisers must keep the order of TcpKit's members. clockMicros is not named, so it
// stays null; operations of equal signature share a function, as refuse does with setLocalPort.
TcpKit noNetworkKit() {
    return TcpKit{.setConfigFile = noConfigFile,
                  .init = noInit,
                  .shutdown = nothing,
                  .poll = noPoll,
                  .tick = nothing,
                  .getEvent = noEvent,
                  .takeEvent = noEvent,
                  .postEvent = noPost,
                  .cancelTimer = noPost,
                  .lookupHost = noHost,
                  .startNameLookup = noLookup,
                  .nameLookupResult = noLookupResult,
                  .setLocalPort = noLocalPort,
                  .open = noOpen,
                  .listen = noListen,
                  .status = badHandle,
                  .read = noRead,
                  .write = noWrite,
                  .push = noHandle,
                  .close = noHandle,
                  .errorText = unknownError,
                  .clockTicks = stillClock,
                  .peerAddress = noPeer,
                  .refuse = noLocalPort,
                  .tcpPort = samePort};
}

TcpKit tcpKit = noNetworkKit();

void (*playPortGiven)(int port, const char* address) = nullptr;

// The empty braces make all three pointers null, so test a member before calling it.
ServerProbe serverProbe{};

}  // namespace starwake
