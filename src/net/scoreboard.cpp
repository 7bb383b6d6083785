// The final scoreboard. The game's end reaches the machines at different
// times: the one that ends first goes straight here, the others follow when
// their frame read times out. Everyone first waits a few seconds, so that all
// are here before the entries travel; then the clients send their entries,
// the server gathers them and sends the whole table back, and every machine
// prints it.
//
// The waits here are bounded: a pilot whose machine has gone away for good
// (its connection closed) is not waited for at all, one that stays silent at
// most entryWaitSeconds; the table then shows who reported, and the pilots
// who did not are named below it.
#include "net/scoreboard.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "devices/midi.h"
#include "net/connection.h"
#include "net/exchange.h"
#include "net/lobby.h"
#include "net/session.h"
#include "sim/drones.h"

namespace starwake {

namespace {

using Clock = std::chrono::steady_clock;

// How long the scoreboard's waits rest between two looks at the kit while
// nothing comes: short beside their seconds, long beside a system call.
constexpr auto QUIET_LOOK = std::chrono::milliseconds(20);

// What is left of a frame block when the first 22 bytes of it have been
// taken for an entry.
constexpr int FRAME_BLOCK_REST = static_cast<int>(MYSHIP_SIZE - SCORE_ENTRY_SIZE);  // 38

// Step 2: every machine waits here at least 3.5 seconds by the calendar
// clock, longer than the frame read's time-out, so that the machines whose
// read is still running get here before the entries travel.
// The kit is looked at a few times a second only (those who look for games
// are still answered): the bytes the peers send meanwhile wait in the
// connections, and a wait that woke for each would cost a share of a core.
void waitForTheOthers() {
    const std::time_t start = std::time(nullptr);
    while (std::difftime(std::time(nullptr), start) < 3.5) {
        tcpKit.poll(0);
        std::this_thread::sleep_for(QUIET_LOOK);
    }
}

// Gathers length bytes from the peer until the deadline. Returns the count
// gathered: fewer than length when the deadline passed or the peer's
// connection is gone (then nothing more can come).
int gatherUntil(int handle, uint8_t* buffer, int length, Clock::time_point deadline) {
    int got = 0;
    while (got < length) {
        // The connections' events are of no use any more (the reads below
        // look at each connection itself), but the queue must not fill;
        // error reports still print. A kit may queue a data event again
        // while bytes wait, so only a bounded number are taken.
        // Only the events already queued are taken (a wait for each would
        // poll the sockets again and again while bytes sit unread).
        drainErrors();
        for (int i = 0; i < 4 * KIT_MAX_CONNECTIONS; ++i) {
            int eventClass = 0;
            int data = 0;
            if (tcpKit.takeEvent(EVENT_CLASS_CONNECTION, &eventClass, &data) == 0) break;
        }
        tcpKit.poll(0);
        const int n = tcpKit.read(handle, buffer + got, length - got);
        if (n < 0) break;
        if (n > 0) {
            got += n;
            continue;
        }
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(QUIET_LOOK);
    }
    return got;
}

// The entry of a pilot who did not report: no marker, the name known from
// the lobby, nothing else.
scoreentry missingEntry(int player) {
    scoreentry entry{};
    entry.marker = 0;
    std::memcpy(entry.name, playerNames[player], sizeof entry.name);
    return entry;
}

// Drops the rest of a frame block that was under way when the game ended
// (its first bytes were taken by the exchange).
bool skipFrameRest(int handle, int peer, int blockSize, Clock::time_point deadline) {
    const int rest = frameBytesTaken[peer] > 0 ? blockSize - frameBytesTaken[peer] : 0;
    if (rest <= 0) return true;
    uint8_t dropped[NETSHIPS_SIZE];
    return gatherUntil(handle, dropped, rest, deadline) == rest;
}

// Step 4.2 for player p: an entry, unless the 22 bytes were the start of a
// frame block the server never read (its first byte is a regeneration bit
// or 0, never the marker); then the rest of that block is dropped and the
// entry read once more. An entry that came where the exchange awaited a
// frame block was kept there, and the rest of a frame block that was under
// way at the end is dropped first.
scoreentry gatherEntry(int p, Clock::time_point deadline) {
    uint8_t bytes[SCORE_ENTRY_SIZE];
    const int handle = playConnections[p];
    const int length = static_cast<int>(SCORE_ENTRY_SIZE);
    int got = earlyScoreBytes[p] < length ? earlyScoreBytes[p] : length;
    std::memcpy(bytes, earlyScores[p], static_cast<std::size_t>(got));
    if (got == 0 && !skipFrameRest(handle, p, static_cast<int>(MYSHIP_SIZE), deadline)) {
        return missingEntry(p);
    }
    if (gatherUntil(handle, bytes + got, length - got, deadline) != length - got) {
        return missingEntry(p);
    }
    if (bytes[0] != SCORE_MARKER) {
        uint8_t rest[FRAME_BLOCK_REST];
        if (gatherUntil(handle, rest, FRAME_BLOCK_REST, deadline) != FRAME_BLOCK_REST ||
            gatherUntil(handle, bytes, length, deadline) != length) {
            return missingEntry(p);
        }
    }
    scoreentry entry{};
    readScoreEntry(bytes, entry);
    return entry;
}

void serverScores() {
    scoreTable[0] = ownScoreEntry();
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(entryWaitSeconds);
    // A pilot lost during play, whose ship a drone took over, is no longer
    // heard: he did not report.
    auto lost = [](int p) { return (takenOverSlots & (1u << (p - 1))) != 0; };
    for (int p = 2; p <= numPlayers; ++p) {
        scoreTable[p - 1] = lost(p) ? missingEntry(p) : gatherEntry(p, deadline);
    }

    uint8_t table[MAX_PLAYERS * SCORE_ENTRY_SIZE];
    for (int i = 0; i < numPlayers; ++i)
        writeScoreEntry(table + i * SCORE_ENTRY_SIZE, scoreTable[i]);
    for (int p = 2; p <= numPlayers; ++p) {
        if (lost(p)) continue;
        sendBlock(playConnections[p], table, numPlayers * static_cast<int>(SCORE_ENTRY_SIZE));
        tcpKit.push(playConnections[p]);
    }
}

// The table from the server. A frame block still in flight when the server
// ended (it had sent this frame's block before it stopped) comes ahead of
// the table: it begins with the regeneration bits, the table with the
// server's own entry and its marker, so the block is recognised and dropped
// as the server drops a client's. The table may also have come already,
// where the exchange awaited a frame block.
int gatherTable(uint8_t* table, int length, Clock::time_point deadline) {
    const int handle = serverConnection;
    int got = earlyScoreBytes[1] < length ? earlyScoreBytes[1] : length;
    std::memcpy(table, earlyScores[1], static_cast<std::size_t>(got));
    if (got > 0) return got + gatherUntil(handle, table + got, length - got, deadline);

    if (!skipFrameRest(handle, 1, static_cast<int>(NETSHIPS_SIZE), deadline)) return 0;
    // The table begins with the server's own entry.
    constexpr int HEAD = ENTRY_HEAD_SIZE;
    got = gatherUntil(handle, table, HEAD, deadline);
    if (got == HEAD && !beginsEntryOf(table, 1)) {
        uint8_t dropped[NETSHIPS_SIZE];
        const int rest = static_cast<int>(NETSHIPS_SIZE) - HEAD;
        if (gatherUntil(handle, dropped, rest, deadline) != rest) return 0;
        got = gatherUntil(handle, table, HEAD, deadline);
    }
    if (got != HEAD) return 0;
    return HEAD + gatherUntil(handle, table + HEAD, length - HEAD, deadline);
}

void clientScores() {
    const scoreentry own = ownScoreEntry();
    uint8_t bytes[SCORE_ENTRY_SIZE];
    writeScoreEntry(bytes, own);
    sendBlock(serverConnection, bytes, static_cast<int>(SCORE_ENTRY_SIZE));
    tcpKit.push(serverConnection);
    tcpKit.poll(0);

    uint8_t table[MAX_PLAYERS * SCORE_ENTRY_SIZE];
    const int length = numPlayers * static_cast<int>(SCORE_ENTRY_SIZE);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(tableWaitSeconds);
    const int got = gatherTable(table, length, deadline);
    for (int i = 0; i < numPlayers; ++i) {
        if ((i + 1) * static_cast<int>(SCORE_ENTRY_SIZE) <= got) {
            readScoreEntry(table + i * SCORE_ENTRY_SIZE, scoreTable[i]);
        } else {
            // Not received: what this machine knows, its own entry.
            scoreTable[i] = i == playerNumber - 1 ? own : missingEntry(i + 1);
        }
    }
    // This pilot's own row is his own: a table that lacks it (the server
    // gave up on him) still shows him.
    if (playerNumber >= 1 && playerNumber <= numPlayers &&
        scoreTable[playerNumber - 1].marker != SCORE_MARKER) {
        scoreTable[playerNumber - 1] = own;
    }
}

}  // namespace

bool reportedEntry(const scoreentry& e) {
    return e.marker == SCORE_MARKER || e.score != 0 || e.deaths != 0 || e.shipsDestroyed != 0 ||
           e.dronesDestroyed != 0 || e.shotsFired != 0;
}

int compareScores(const scoreentry& a, const scoreentry& b) {
    if (a.score < 0 && b.score < 0) return a.score - b.score;
    return b.score - a.score;
}

scoreentry ownScoreEntry() {
    scoreentry entry{};
    entry.marker = SCORE_MARKER;
    entry.score = myShip.me.score;
    std::memset(entry.name, 0, sizeof entry.name);
    std::memcpy(entry.name, pilotName, strnlen(pilotName, sizeof entry.name));
    entry.deaths = deaths;
    entry.shipsDestroyed = humanKills;
    entry.dronesDestroyed = droneKills;
    entry.shotsFired = shotsFired;
    return entry;
}

void printScoreTable(std::FILE* out, const scoreentry* table, int count) {
    std::fprintf(out, "Player\t\tDeaths\tShips Dest.\tDrones Dest.\tFired\tScore\n");
    std::fprintf(out, "------\t\t------\t-----------\t------------\t-----\t-----\n");

    int order[MAX_PLAYERS];
    int shown = 0;
    for (int i = 0; i < count && i < MAX_PLAYERS; ++i) {
        if (reportedEntry(table[i])) order[shown++] = i;
    }
    // Equal scores keep the order of the player numbers.
    std::stable_sort(order, order + shown,
                     [table](int a, int b) { return compareScores(table[a], table[b]) < 0; });

    for (int k = 0; k < shown; ++k) {
        const scoreentry& e = table[order[k]];
        char name[sizeof e.name + 1];
        std::memcpy(name, e.name, sizeof e.name);
        name[sizeof e.name] = '\0';
        char shownName[sizeof e.name + 1];
        terminalSafeName(shownName, name, sizeof e.name);
        std::fprintf(out, "%-15s\t%d\t%d\t\t%d\t\t%d\t%d\n", shownName, e.deaths, e.shipsDestroyed,
                     e.dronesDestroyed, e.shotsFired, e.score);
    }
    for (int i = 0; i < count && i < MAX_PLAYERS; ++i) {
        if (reportedEntry(table[i])) continue;
        char shownName[NAME_SENT_MAX + 1];
        terminalSafeName(shownName, playerNames[i + 1], NAME_SENT_MAX);
        std::fprintf(out, "Player %d (%s) did not report a final score.\n", i + 1, shownName);
    }
}

void exchangeScores() {
    if (playerNumber == 1) {
        serverScores();
    } else {
        clientScores();
    }
}

void finalScoreboard() {
    if (midiState == 1) midiAllNotesOff();
    std::fflush(stdout);
    waitForTheOthers();
    exchangeScores();
    printScoreTable(stdout, scoreTable, numPlayers);
    std::fflush(stdout);
}

}  // namespace starwake
