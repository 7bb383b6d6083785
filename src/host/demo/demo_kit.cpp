// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/demo/demo_kit.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "host/demo/demo.h"
#include "net/tcp_kit.h"

namespace starwake::host {

namespace {

// ---- Recording: the real kit, wrapped ----

TcpKit realKit;

// Keys and ticks the host gives inside one of these calls belong to the
// kit's waits.
struct KitCall {
    // Ties enter and leave to a scope: the wrappers declare this first, so leaveKitCall runs last,
    // after the real kit has answered and the entry has been recorded, whichever return is taken.
    KitCall() { enterKitCall(); }
    ~KitCall() { leaveKitCall(); }
    // A copy would call leaveKitCall a second time for a single enterKitCall.
    KitCall(const KitCall&) = delete;
    KitCall& operator=(const KitCall&) = delete;
};

// Builds the entry shape that the wrappers share. The order of args and results is a contract with
// the replaying half, which passes the same op and args to replayNetAnswer and reads results by
// index; change one side and the other must follow.
DemoEntry netEntry(const char* op, std::vector<int64_t> args, std::vector<int64_t> results) {
    DemoEntry e;
    e.kind = DemoKind::net;
    e.op = op;
    e.args = std::move(args);
    e.results = std::move(results);
    return e;
}

// Keeps a host record by value, as the pointer belongs to the kit. Family goes to results[0] and
// openTimeout to results[1], where replayedRecord reads them back. All 16 address bytes are kept
// whatever the family, and a null record becomes an entry with none set and no results.
void recordRecord(const char* op, std::vector<int64_t> args, const hostrecord* record) {
    DemoEntry e = netEntry(op, std::move(args), {});
    if (record == nullptr) {
        e.none = true;
    } else {
        e.results = {record->family, record->openTimeout};
        e.bytes.assign(record->address, record->address + 16);
    }
    recordNetEntry(e);
}

// The call gives no answer, so no entry is kept. KitCall is still needed, since the host may give
// keys or ticks while the real kit runs; the other wrappers without a result work the same way.
void recSetConfigFile(const char* path) {
    KitCall call;
    realKit.setConfigFile(path);
}
int recInit() {
    KitCall call;
    const int result = realKit.init();
    recordNetEntry(netEntry("init", {}, {result}));
    return result;
}
void recShutdown() {
    KitCall call;
    realKit.shutdown();
}
void recPoll(int n) {
    KitCall call;
    realKit.poll(n);
}
void recTick() {
    KitCall call;
    realKit.tick();
}
// An event of 0 leaves no entry, and the replay answers 0 by itself when it finds none. The class
// and data are read only after an event came, so both pointers must be valid by then.
int recGetEvent(int mask, int* eventClass, int* data) {
    KitCall call;
    const int event = realKit.getEvent(mask, eventClass, data);
    if (event != 0) recordNetEntry(netEntry("event", {mask}, {event, *eventClass, *data}));
    return event;
}
// Kept under its own op, apart from getEvent, because repTakeEvent asks the demo for "take" even
// when the mask is the same.
int recTakeEvent(int mask, int* eventClass, int* data) {
    KitCall call;
    const int event = realKit.takeEvent(mask, eventClass, data);
    if (event != 0) recordNetEntry(netEntry("take", {mask}, {event, *eventClass, *data}));
    return event;
}
void recPostEvent(int eventClass, int event, int data) {
    KitCall call;
    realKit.postEvent(eventClass, event, data);
}
void recCancelTimer(int eventClass, int event, int data) {
    KitCall call;
    realKit.cancelTimer(eventClass, event, data);
}
// A lookup that found nothing is kept too, unlike in recNameLookupResult. The name is not part of
// the entry, so the replay tells one lookup from the next by their order alone.
const hostrecord* recLookupHost(const char* name) {
    KitCall call;
    const hostrecord* record = realKit.lookupHost(name);
    recordRecord("lookup", {}, record);
    return record;
}
int recStartNameLookup(const char* name) {
    KitCall call;
    const int id = realKit.startNameLookup(name);
    recordNetEntry(netEntry("namelookup", {}, {id}));
    return id;
}
const hostrecord* recNameLookupResult(int id) {
    KitCall call;
    const hostrecord* record = realKit.nameLookupResult(id);
    // A null answer leaves no entry: asking again and again while there is no result adds nothing
    // to the demo, and repNameLookupResult returns null when no entry answers it.
    if (record != nullptr) recordRecord("lookupresult", {id}, record);
    return record;
}
void recSetLocalPort(int port) {
    KitCall call;
    realKit.setLocalPort(port);
}
int recOpen(const hostrecord* host, int port) {
    KitCall call;
    const int handle = realKit.open(host, port);
    // Only the port is kept as an argument; the host record is not, so the replay ignores the one
    // it is passed.
    recordNetEntry(netEntry("open", {port}, {handle}));
    return handle;
}
int recListen(int port) {
    KitCall call;
    const int handle = realKit.listen(port);
    recordNetEntry(netEntry("listen", {port}, {handle}));
    return handle;
}
int recStatus(int handle) {
    KitCall call;
    // Every status and every reading of the clock is kept (a run of the
    // same answer costs one "again" line): a wait that reads them on each
    // turn then turns as often in the replay as it did here, and sees the
    // change at the same turn.
    const int status = realKit.status(handle);
    recordNetEntry(netEntry("status", {handle}, {status}));
    return status;
}
int recRead(int handle, uint8_t* buffer, int max) {
    KitCall call;
    const int count = realKit.read(handle, buffer, max);
    DemoEntry e = netEntry("read", {handle}, {count});
    // Bytes are copied only for a positive count, as a negative one would make an invalid range.
    // The entry itself is kept for any count, 0 and below included.
    if (count > 0) e.bytes.assign(buffer, buffer + count);
    recordNetEntry(e);
    return count;
}
int recWrite(int handle, const uint8_t* buffer, int length) {
    KitCall call;
    const int accepted = realKit.write(handle, buffer, length);
    // Only a write that was not taken whole is kept. With length 100 and 100 accepted there is no
    // entry, and repWrite answers 100 from its own length; with 40 accepted on handle 3 the entry
    // holds 3 and 40, and the replay returns 40.
    if (accepted != length) recordNetEntry(netEntry("write", {handle}, {accepted}));
    return accepted;
}
void recPush(int handle) {
    KitCall call;
    realKit.push(handle);
}
void recClose(int handle) {
    KitCall call;
    realKit.close(handle);
}
const char* recErrorText(int code) {
    KitCall call;
    const char* text = realKit.errorText(code);
    DemoEntry e = netEntry("errortext", {code}, {});
    // A std::string must not be built from a null pointer, so a null text is kept as an empty one,
    // and the replay then hands back an empty string.
    e.text = text != nullptr ? text : "";
    recordNetEntry(e);
    return text;
}
uint32_t recClockTicks() {
    KitCall call;
    const uint32_t ticks = realKit.clockTicks();
    recordNetEntry(netEntry("clock", {}, {ticks}));
    return ticks;
}

uint64_t recClockMicros() {
    KitCall call;
    // A kit may leave clockMicros unset; the reading is then 0, and is recorded like any other.
    const uint64_t micros = realKit.clockMicros != nullptr ? realKit.clockMicros() : 0;
    // The cast is required: a uint64_t does not convert to int64_t inside braces without one.
    // repClockMicros casts back, which restores the same 64 bits.
    recordNetEntry(netEntry("micros", {}, {static_cast<int64_t>(micros)}));
    return micros;
}

int recPeerAddress(int handle, char* text, int cap) {
    KitCall call;
    const int length = realKit.peerAddress(handle, text, cap);
    // No peer is kept as an empty text.
    DemoEntry e = netEntry("peer", {handle}, {});
    if (length > 0) e.text.assign(text, static_cast<std::size_t>(length));
    recordNetEntry(e);
    return length;
}
// Turning newcomers away changes nothing the game sees: not kept.
void recRefuse(int port) {
    KitCall call;
    realKit.refuse(port);
}

// ---- Replaying: the demo answers ----

// Host records handed out stay alive until the program ends, as the kit's do.
std::deque<hostrecord> replayedRecords;
// A deque, because push_back leaves the elements already in it where they are. The c_str pointers
// handed out earlier stay valid, even for short texts stored inside the string object itself.
std::deque<std::string> replayedTexts;
uint32_t replayedClock = 0;
std::map<int, int> replayedStatus;

// Turns an entry back into a host record, the reverse of recordRecord. No entry and an entry
// marked none both give null, so callers need not tell them apart. The record starts zeroed, so an
// address with fewer than 16 bytes leaves the rest at 0.
const hostrecord* replayedRecord(const DemoEntry* e) {
    if (e == nullptr || e->none) return nullptr;
    hostrecord record{};
    record.family = static_cast<int>(e->results[0]);
    for (std::size_t i = 0; i < 16 && i < e->bytes.size(); ++i) record.address[i] = e->bytes[i];
    record.openTimeout = static_cast<int32_t>(e->results[1]);
    replayedRecords.push_back(record);
    return &replayedRecords.back();
}

// Serves both event calls. When no entry answers, it returns 0 and leaves the class and data
// untouched. An entry with results 2, 16, 3 returns event 2 and sets the class to 16 and the data
// to 3.
int replayedEvent(const char* op, int mask, int* eventClass, int* data) {
    const DemoEntry* e = replayNetAnswer(op, {mask}, false);
    if (e == nullptr) return 0;
    *eventClass = static_cast<int>(e->results[1]);
    *data = static_cast<int>(e->results[2]);
    return static_cast<int>(e->results[0]);
}

// Calls whose answers say nothing still come to the demo, which may give
// keys and ticks there.
void quietCall() { replayNetAnswer("", {}, false); }

void repSetConfigFile(const char*) { quietCall(); }
// The result is read with no null check, so this relies on replayNetAnswer giving an entry when
// its last argument is true. The calls that pass false and use the answer test for null and supply
// one of their own.
int repInit() { return static_cast<int>(replayNetAnswer("init", {}, true)->results[0]); }
void repShutdown() { quietCall(); }
void repPoll(int) { quietCall(); }
void repTick() { quietCall(); }
int repGetEvent(int mask, int* eventClass, int* data) {
    return replayedEvent("event", mask, eventClass, data);
}
int repTakeEvent(int mask, int* eventClass, int* data) {
    return replayedEvent("take", mask, eventClass, data);
}
void repPostEvent(int, int, int) { quietCall(); }
void repCancelTimer(int, int, int) { quietCall(); }
const hostrecord* repLookupHost(const char*) {
    return replayedRecord(replayNetAnswer("lookup", {}, true));
}
int repStartNameLookup(const char*) {
    // The id comes from the recording, so later repNameLookupResult calls carry the same id their
    // entries were kept under.
    return static_cast<int>(replayNetAnswer("namelookup", {}, true)->results[0]);
}
const hostrecord* repNameLookupResult(int id) {
    return replayedRecord(replayNetAnswer("lookupresult", {id}, false));
}
void repSetLocalPort(int) { quietCall(); }
int repOpen(const hostrecord*, int port) {
    // No connection is made here. The game gets the recorded handle, and the status, read, write
    // and peer entries that follow are looked up by that number.
    return static_cast<int>(replayNetAnswer("open", {port}, true)->results[0]);
}
int repListen(int port) {
    return static_cast<int>(replayNetAnswer("listen", {port}, true)->results[0]);
}
int repStatus(int handle) {
    const DemoEntry* e = replayNetAnswer("status", {handle}, false);
    if (e != nullptr) replayedStatus[handle] = static_cast<int>(e->results[0]);
    const auto known = replayedStatus.find(handle);
    // Without a new entry the last status seen for this handle stands, so the game sees a change
    // only where the recording has one. A handle with no status so far gives -1.
    return known == replayedStatus.end() ? -1 : known->second;
}
int repRead(int handle, uint8_t* buffer, int max) {
    const DemoEntry* e = replayNetAnswer("read", {handle}, false);
    // No entry reads as 0 bytes, with the buffer left alone.
    if (e == nullptr) return 0;
    const int count = static_cast<int>(e->results[0]);
    // The recorded read can only have given what the game asked for; a
    // demo that claims more is cut to the buffer.
    const int given = count > max ? max : count;
    // recRead keeps exactly as many bytes as a positive count says, which is what this indexing
    // rests on. A count of 0 or less copies nothing and is returned as it was recorded.
    for (int i = 0; i < given; ++i) buffer[i] = e->bytes[static_cast<std::size_t>(i)];
    return given;
}
int repWrite(int handle, const uint8_t*, int length) {
    const DemoEntry* e = replayNetAnswer("write", {handle}, false);
    return e == nullptr ? length : static_cast<int>(e->results[0]);
}
void repPush(int) { quietCall(); }
void repClose(int) { quietCall(); }
const char* repErrorText(int code) {
    const DemoEntry* e = replayNetAnswer("errortext", {code}, true);
    // The text is copied out of the entry first, so the pointer returned does not depend on how
    // long the entry lives.
    replayedTexts.push_back(e->text);
    return replayedTexts.back().c_str();
}
int repPeerAddress(int handle, char* text, int cap) {
    const DemoEntry* e = replayNetAnswer("peer", {handle}, true);
    // The text needs room for its closing zero: 9 characters do not fit a cap of 9 and give -1,
    // while a cap of 10 takes them and returns 9. An empty text stands for no peer and also gives
    // -1.
    if (e->text.empty() || cap <= 0 || e->text.size() >= static_cast<std::size_t>(cap)) return -1;
    e->text.copy(text, e->text.size());
    // std::string::copy writes no closing zero, so it is added here; the check above keeps this
    // index below cap.
    text[e->text.size()] = '\0';
    return static_cast<int>(e->text.size());
}
void repRefuse(int) {}
// Ports are named in messages as this machine has them.
int (*hostTcpPort)(int) = nullptr;
int repTcpPort(int port) { return hostTcpPort != nullptr ? hostTcpPort(port) : port; }
uint64_t replayedMicros = 0;
// A demo recorded before the finer clock was kept has none: the lead then
// measures nothing, as it measured nothing then.
uint64_t repClockMicros() {
    const DemoEntry* e = replayNetAnswer("micros", {}, false);
    if (e != nullptr) replayedMicros = static_cast<uint64_t>(e->results[0]);
    return replayedMicros;
}
uint32_t repClockTicks() {
    const DemoEntry* e = replayNetAnswer("clock", {}, false);
    // The last reading is held, so a call with no entry repeats it and the clock does not fall
    // back to 0.
    if (e != nullptr) replayedClock = static_cast<uint32_t>(e->results[0]);
    return replayedClock;
}

}  // namespace

// Swaps the functions in tcpKit for the recording or the replaying set; with neither mode on,
// tcpKit stays as it is. It must run before the game's first kit call, or that call goes to the
// host's kit and is missing from the demo.
void startDemoKit() {
    if (demoRecording()) {
        // The copy must come before tcpKit is overwritten, as the wrappers call through realKit.
        // Run this once only: a second pass would copy the wrappers into realKit, and each would
        // then call itself without end.
        realKit = tcpKit;
        tcpKit = TcpKit{.setConfigFile = recSetConfigFile,
                        .init = recInit,
                        .shutdown = recShutdown,
                        .poll = recPoll,
                        .tick = recTick,
                        .getEvent = recGetEvent,
                        .takeEvent = recTakeEvent,
                        .postEvent = recPostEvent,
                        .cancelTimer = recCancelTimer,
                        .lookupHost = recLookupHost,
                        .startNameLookup = recStartNameLookup,
                        .nameLookupResult = recNameLookupResult,
                        .setLocalPort = recSetLocalPort,
                        .open = recOpen,
                        .listen = recListen,
                        .status = recStatus,
                        .read = recRead,
                        .write = recWrite,
                        .push = recPush,
                        .close = recClose,
                        .errorText = recErrorText,
                        .clockTicks = recClockTicks,
                        .peerAddress = recPeerAddress,
                        .refuse = recRefuse,
                        .tcpPort = realKit.tcpPort,
                        .clockMicros = recClockMicros};
    } else if (demoReplaying()) {
        // Port naming is the one function the replay still takes from the host's kit, so it is
        // saved before tcpKit is replaced. If it is null, repTcpPort returns the port unchanged.
        hostTcpPort = tcpKit.tcpPort;
        // A member left out of this list would be a null function pointer, so a function added to
        // TcpKit needs an entry in both lists, in the order TcpKit declares its members.
        tcpKit = TcpKit{.setConfigFile = repSetConfigFile,
                        .init = repInit,
                        .shutdown = repShutdown,
                        .poll = repPoll,
                        .tick = repTick,
                        .getEvent = repGetEvent,
                        .takeEvent = repTakeEvent,
                        .postEvent = repPostEvent,
                        .cancelTimer = repCancelTimer,
                        .lookupHost = repLookupHost,
                        .startNameLookup = repStartNameLookup,
                        .nameLookupResult = repNameLookupResult,
                        .setLocalPort = repSetLocalPort,
                        .open = repOpen,
                        .listen = repListen,
                        .status = repStatus,
                        .read = repRead,
                        .write = repWrite,
                        .push = repPush,
                        .close = repClose,
                        .errorText = repErrorText,
                        .clockTicks = repClockTicks,
                        .peerAddress = repPeerAddress,
                        .refuse = repRefuse,
                        .tcpPort = repTcpPort,
                        .clockMicros = repClockMicros};
    }
}

}  // namespace starwake::host
