// SPDX-License-Identifier: GPL-2.0-or-later
// The connection helpers: the kit is started here, its error reports are
// printed here, and every text and block of the lobby, the exchange and the
// scoreboard is written and read through here. The read's time-out is the
// only way a vanished or stalled peer is noticed during play.
#include "net/connection.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/printable.h"
#include "base/state_list.h"
#include "net/kit_errors.h"
#include "net/lobby.h"
#include "net/lost_pilots.h"
#include "net/session.h"

namespace starwake {

namespace {

// Reports that a player does not need to see unless he asked for network
// debugging: the kit's packet-level noise and the domain notices.
bool routineReport(int code) {
    return (code >= 300 && code <= 399) || (code >= 400 && code <= 499) ||
           (code >= 600 && code <= 699) || code == REPORT_USING_DOMAIN ||
           code == REPORT_NOT_IN_FILE || code == REPORT_NO_IP;
}

// Writes the bytes, however many goes the kit takes to accept them.
bool sendAll(int handle, const uint8_t* bytes, int length) {
    int sent = 0;
    while (sent < length) {
        const int accepted = tcpKit.write(handle, bytes + sent, length - sent);
        drainErrors();
        tcpKit.tick();
        if (accepted < 0) return false;
        sent += accepted;
    }
    return true;
}

}  // namespace

void startNetwork() {
    if (const char* file = std::getenv("CONFIG.TEL")) tcpKit.setConfigFile(file);
    const int result = tcpKit.init();
    if (result == 0) return;
    // A failed RARP leaves the kit running.
    if (result == -2) tcpKit.shutdown();
    fatalError("network initialization failed.");
}

const hostrecord* resolveHost(const char* name) {
    if (const hostrecord* known = tcpKit.lookupHost(name)) return known;

    const int id = tcpKit.startNameLookup(name);
    if (id < 0) return nullptr;
    const hostrecord* found = nullptr;
    while (found == nullptr) {
        int eventClass = 0;
        int data = 0;
        const int event = nextEvent(EVENT_CLASS_LOOKUP, &eventClass, &data);
        // The event's data is not compared: the lookup's own answer decides.
        if (event == EVENT_LOOKUP_DONE) {
            found = tcpKit.nameLookupResult(id);
        } else if (event == EVENT_LOOKUP_FAILED) {
            return nullptr;
        }
    }
    if (netDebug) std::printf("Domain lookup worked\n");
    return found;
}

int openConnection(const hostrecord* host, int localPort, int remotePort) {
    tcpKit.setLocalPort(localPort);
    const int handle = tcpKit.open(host, remotePort);
    if (handle < 0) return -1;
    if (netDebug) std::printf("snetopen ok\n");

    int event = 0;
    for (;;) {
        tcpKit.poll(0);
        int eventClass = 0;
        int data = 0;
        event = nextEvent(EVENT_CLASS_CONNECTION, &eventClass, &data);
        if (event == 0) continue;
        if (netDebug) std::printf("Open Conn: ev= %d dat=%d conid=%d \n", event, data, handle);
        if (data == handle) break;
        // Another connection's news: back to the end of the queue.
        tcpKit.postEvent(eventClass, event, data);
    }
    if (event != CONOPEN) return -1;  // refused or timed out; the handle stays with the kit
    if (netDebug) std::printf("Conopen\n");
    return handle;
}

void fatalError(const char* format, ...) {
    std::fflush(stdout);
    std::fputs("\nError: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputs("\n", stderr);
    std::fflush(stderr);
    tcpKit.shutdown();
    std::exit(1);
}

gameender gameEnder = nullptr;

void endNetworkGame() {
    if (gameEnder != nullptr) gameEnder();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(0);
}

void drainErrors() {
    int eventClass = 0;
    int code = 0;
    while (tcpKit.getEvent(EVENT_CLASS_ERROR, &eventClass, &code) == EVENT_ERROR_REPORT) {
        if (!netDebug && (routineReport(code) || (refusalsHidden && code == REPORT_REFUSED))) {
            continue;
        }
        std::fprintf(stderr, "%s\n", tcpKit.errorText(code));
    }
}

int nextEvent(int mask, int* eventClass, int* data) {
    drainErrors();
    return tcpKit.getEvent(mask, eventClass, data);
}

int sendText(int handle, const char* format, ...) {
    char text[SEND_TEXT_BUFFER];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0 || length >= SEND_TEXT_BUFFER - 1) return -1;

    if (!sendAll(handle, reinterpret_cast<const uint8_t*>(text), length)) return -1;
    if (netDebug) std::printf("%s\n", text);
    return length;
}

int sendBlock(int handle, const uint8_t* bytes, int length) {
    return sendAll(handle, bytes, length) ? 1 : -1;
}

namespace {

// Drops the lookup and connection events still queued, and only those: a
// peer whose data keeps coming must not keep this machine from its end.
void dropQueuedEvents() {
    drainErrors();
    int eventClass = 0;
    int data = 0;
    while (tcpKit.takeEvent(EVENT_CLASS_LOOKUP | EVENT_CLASS_CONNECTION, &eventClass, &data) != 0) {
    }
}

// Seconds this machine itself was stopped (Ctrl+Z, a paused laptop, a
// debugger) while it waited for a peer in play: a peer that closed on it
// then did so because this machine had gone silent.
double pausedSeconds = 0.0;
constexpr auto PAUSE_NOTICED = std::chrono::seconds(1);
// When this machine last looked for news in play (the exchange looks every
// frame): a longer gap than PAUSE_NOTICED, in a wait or between two, was a
// pause of this machine.
std::chrono::steady_clock::time_point lastLook{};

// The clock as a wait for a peer last looked at it, and where the server's
// last read of a pilot began: a pilot's score entry that came where his
// frame block was awaited tells that he quit, and the wait for it was no
// play.
uint32_t lastWaitLook = 0;
uint32_t pilotReadStart = 0;

const statelist stateList{
    {STATE(pausedSeconds), STATE(lastLook), STATE(lastWaitLook), STATE(pilotReadStart)}};

// One line on the machine that finds a peer gone during play: who, and
// how (closed or silent).
void reportLostPeer(int handle, bool silent) {
    if (handle == serverConnection) {
        if (pausedSeconds > 0.0) {
            std::printf(
                "\nThis machine was stopped for %.0f seconds, and the server went on "
                "without it.\n",
                pausedSeconds);
        } else if (startupTimeout) {
            std::printf(silent ? "\nThe server did not begin play; it stopped answering.\n"
                               : "\nThe server closed the connection before play began.\n");
        } else if (silent && pilotLeftLastBlock) {
            // Its last block said who left: the game ended with him.
            std::printf("\nThe server has ended the game.\n");
        } else {
            std::printf(silent ? "\nThe server has left the game: it stopped answering.\n"
                               : "\nThe server has left the game.\n");
        }
        std::fflush(stdout);
        return;
    }
    for (int p = 2; p <= MAX_PLAYERS; ++p) {
        if (playConnections[p] != handle) continue;
        reportLostPilot(p, silent ? LeftHow::silent : LeftHow::lost);
        break;
    }
}

// Waits for bytes from the peer until timeout ticks have passed since start.
// PEER_LOST when the connection was closed or reset during play, PEER_SILENT
// when the peer stayed silent for the whole time.
int awaitBytes(int handle, uint8_t* buffer, int max, uint32_t start, int32_t timeout) {
    tcpKit.push(handle);
    const bool inPlay = graphicsActive == 1;
    if (!inPlay || lastLook == std::chrono::steady_clock::time_point{}) {
        lastLook = std::chrono::steady_clock::now();
    }

    // The clock runs only during play, so before play and after the end of
    // the game this waits for as long as the peer takes.
    for (;;) {
        lastWaitLook = tcpKit.clockTicks();
        if (static_cast<int32_t>(lastWaitLook - start) >= timeout) break;
        int eventClass = 0;
        int data = 0;
        const int event = nextEvent(EVENT_CLASS_CONNECTION, &eventClass, &data);
        const auto now = std::chrono::steady_clock::now();
        if (inPlay && now - lastLook >= PAUSE_NOTICED) {
            pausedSeconds += std::chrono::duration<double>(now - lastLook).count();
        }
        lastLook = now;
        if (event == 0) {
            // A connection that closed while its news went to another
            // wait (the lobby's, or the key prompt) has nothing more to say.
            if (inPlay && tcpKit.status(handle) != 0) {
                const int count = tcpKit.read(handle, buffer, max);
                if (count > 0) return count;
                if (count < 0) return PEER_LOST;
            }
            continue;
        }
        if (netDebug) std::printf("nread: class=%d ev=%d dat=%d\n", eventClass, event, data);
        if (data != handle) {
            tcpKit.postEvent(eventClass, event, data);
            continue;
        }
        // A connection closed or reset by the peer brings nothing more:
        // during play the peer is lost at once, as when the time runs out,
        // instead of waiting for news that cannot come.
        if (event == CONCLOSE && inPlay) {
            const int count = tcpKit.read(handle, buffer, max);
            return count > 0 ? count : PEER_LOST;
        }
        if (event != CONDATA) continue;  // the open's time-out; or a close before play
        const int count = tcpKit.read(handle, buffer, max);
        if (count < 0 && inPlay) return PEER_LOST;
        if (count != 0) {
            if (netDebug && count > 0) {
                // What a peer sent reaches this terminal with its control
                // characters replaced.
                std::string shown(static_cast<std::size_t>(count) * 4 + 1, '\0');
                terminalSafeName(shown.data(), reinterpret_cast<const char*>(buffer),
                                 static_cast<std::size_t>(count));
                std::printf("received %s\n", shown.c_str());
            }
            return count;
        }
    }
    // One last look at the connection itself: a block that is there already
    // counts, even when a wait shared with another pilot's has run out.
    if (inPlay) {
        tcpKit.poll(0);
        const int count = tcpKit.read(handle, buffer, max);
        if (count > 0) return count;
    }
    return PEER_SILENT;
}

// The server waits for a pilot as long as the game always has; a client
// waits for the server a little longer (SERVER_WAIT_MARGIN).
int32_t readTimeout(int handle) {
    const int32_t wait = startupTimeout ? LONG_TIMEOUT : SHORT_TIMEOUT;
    return handle == serverConnection ? wait + SERVER_WAIT_MARGIN : wait;
}

// The waits that are no play: those of the first exchange (the others
// still pressing their key) and the one for a peer who had gone.
void noteWait(uint32_t start, int count) {
    if (graphicsActive != 1) return;
    if (startupTimeout || count == PEER_LOST || count == PEER_SILENT) {
        waitedOutTicks += static_cast<int32_t>(tcpKit.clockTicks() - start);
    }
}

}  // namespace

void reportLostPilot(int player, LeftHow how) {
    char shown[NAME_SLOT_SIZE * 4 + 1];
    terminalSafeName(shown, playerNames[player], NAME_SENT_MAX);
    const char* said = how == LeftHow::lost     ? ": his connection was lost."
                       : how == LeftHow::silent ? ": he stopped answering."
                       : how == LeftHow::quit   ? ": he quit."
                                                : ".";
    std::printf("\nPlayer %d (%s) has left the game%s\n", player, shown, said);
    std::fflush(stdout);
}

void reportServerEnded() {
    std::printf("\nThe server has ended the game.\n");
    std::fflush(stdout);
}

namespace {

// The server's last block named a pilot who left: a server that plays on
// sends the next one within a frame, one that ended the game sends nothing
// more. Its silence is waited for a moment only, so that this machine
// reaches the scoreboard with the others.
bool afterLeaver(int handle) {
    return handle == serverConnection && pilotLeftLastBlock && !startupTimeout;
}

int receiveFor(int handle, uint8_t* buffer, int max, uint32_t start, int32_t timeout) {
    const int count = awaitBytes(handle, buffer, max, start, timeout);
    noteWait(start, count);
    if (count != PEER_LOST && count != PEER_SILENT) return count;

    // The peer has gone quiet or gone away during play: this machine's game
    // is over.
    reportLostPeer(handle, count == PEER_SILENT);
    dropQueuedEvents();
    endNetworkGame();
}

}  // namespace

int receive(int handle, uint8_t* buffer, int max) {
    const uint32_t now = tcpKit.clockTicks();
    return receiveFor(handle, buffer, max, now,
                      afterLeaver(handle) ? AFTER_LEAVER_WAIT : readTimeout(handle));
}

int receiveSince(int handle, uint8_t* buffer, int max, uint32_t start) {
    if (afterLeaver(handle))
        return receiveFor(handle, buffer, max, tcpKit.clockTicks(), AFTER_LEAVER_WAIT);
    return receiveFor(handle, buffer, max, start, readTimeout(handle));
}

int receiveFromPilot(int handle, uint8_t* buffer, int max, FrameWait& frame) {
    const uint32_t start = tcpKit.clockTicks();
    pilotReadStart = start;
    if (!frame.started) frame = FrameWait{.started = true, .start = start};
    const int count = awaitBytes(handle, buffer, max, frame.start, readTimeout(handle));
    noteWait(start, count);
    return count;
}

void notePilotQuitWait() {
    if (graphicsActive != 1) return;
    waitedOutTicks += static_cast<int32_t>(lastWaitLook - pilotReadStart);
}

int receiveBlock(int handle, uint8_t* buffer, int length) {
    int got = 0;
    while (got < length) {
        const int count = receive(handle, buffer + got, length - got);
        if (count < 0) return count;
        got += count;
    }
    return length;
}

void debugPrint(const char* text) {
    if (netDebug) std::fprintf(stderr, "%s", text);
}

void terminalSafeName(char* out, const char* name, std::size_t max) {
    const std::string_view text(name, strnlen(name, max));
    for (std::size_t i = 0; i < text.size();) {
        // The same test as every message's escaping (base/printable.h):
        // C0 and C1 controls (a lone 0x9B starts a sequence as ESC [ does,
        // and so does UTF-8's 0xC2 0x9B), DEL and broken UTF-8 become '?',
        // one for each byte.
        const std::size_t length = printableLength(text, i);
        if (length == 0) {
            out[i++] = '?';
            continue;
        }
        std::memcpy(out + i, name + i, length);
        i += length;
    }
    out[text.size()] = '\0';
}

}  // namespace starwake
