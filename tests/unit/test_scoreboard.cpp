// SPDX-License-Identifier: GPL-2.0-or-later
// The final scoreboard: the order of the table, its columns, the entries
// travelling to the server and the table back, the frame block skipped by
// its missing marker, and pilots who never report.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/game.h"
#include "devices/midi.h"
#include "net/lobby.h"
#include "net/scoreboard.h"
#include "sim/records.h"
#include "sim/world.h"
#include "support/fresh_game.h"
#include "support/scripted_peers.h"

namespace starwake {
namespace {

// Builds score entries by hand, carries them through the wire form and the printer, and checks the
// order, the columns and the server's and client's halves of the exchange. Three helpers serve the
// tests: one fills an entry, one turns it into wire bytes, one captures the printed table as text.
// The exchange tests set the game's globals, connect scripted peers, and only then call
// exchangeScores(), which reads those globals. Results are judged by the bytes written to each
// connection and by the global scoreTable, compared with entries built here.
scoreentry entry(const char* name, int16_t score, int16_t deathCount = 0, int16_t ships = 0,
                 int16_t drones = 0, int16_t shots = 0) {
    scoreentry e{};
    e.marker = SCORE_MARKER;
    e.score = score;
    // A name that fills the field gets no terminator; a shorter one is followed by the zeros that
    // e{} left there.
    std::memcpy(e.name, name, std::min(std::strlen(name), sizeof e.name));
    e.deaths = deathCount;
    e.shipsDestroyed = ships;
    e.dronesDestroyed = drones;
    e.shotsFired = shots;
    return e;
}

// Comparing wire bytes covers every field that travels at once, and keeps any padding inside the
// struct out of the comparison.
std::string bytesOf(const scoreentry& e) {
    uint8_t b[SCORE_ENTRY_SIZE];
    writeScoreEntry(b, e);
    return testing::bytesOf(b, SCORE_ENTRY_SIZE);
}

std::string printed(const scoreentry* table, int count) {
    std::FILE* f = std::tmpfile();
    printScoreTable(f, table, count);
    // The stream was last written to; C requires a repositioning call before it may be read, and
    // reading has to start at the first byte.
    std::rewind(f);
    std::string text;
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}

// A std::string rather than a bare literal, so that HEADER + "..." concatenates in the
// expectations below.
const std::string HEADER =
    "Player\t\tDeaths\tShips Dest.\tDrones Dest.\tFired\tScore\n"
    "------\t\t------\t-----------\t------------\t-----\t-----\n";

TEST(ScoreTable, OrderAndColumns) {
    // Scores of 0 or more from the highest down, then the negative ones from
    // the lowest up.
    const scoreentry table[4] = {entry("Al", -80, 1), entry("Bea", 15, 0, 1, 0, 0),
                                 entry("Abcdefghij", 0, 0, 0, 3, 7), entry("Dee", -5, 0, 0, 0, 5)};
    // Scores -80, 15, 0 and -5 come out as 15, 0, -80, -5. The name is padded to 15 characters
    // before its tab: "Bea" gets 12 spaces, "Abcdefghij" gets 5.
    EXPECT_EQ(printed(table, 4), HEADER +
                                     "Bea            \t0\t1\t\t0\t\t0\t15\n"
                                     "Abcdefghij     \t0\t0\t\t3\t\t7\t0\n"
                                     "Al             \t1\t0\t\t0\t\t0\t-80\n"
                                     "Dee            \t0\t0\t\t0\t\t5\t-5\n");
    // A negative result means the first argument is listed first, so -80 compares below -5 just as
    // 15 does below 0.
    EXPECT_LT(compareScores(table[1], table[2]), 0);
    EXPECT_LT(compareScores(table[2], table[0]), 0);
    EXPECT_LT(compareScores(table[0], table[3]), 0);
    EXPECT_GT(compareScores(table[3], table[0]), 0);
}

TEST(ScoreTable, NamesAreCutAndMadeSafeToShow) {
    scoreentry table[2] = {entry("", 1), entry("", 2)};
    std::memcpy(table[0].name, "ABCDEFGHIJKL", sizeof table[0].name);  // no terminator
    std::memcpy(table[1].name, "\x1b[2J\x07ok\0\0\0\0", sizeof table[1].name);
    // Each control byte becomes one '?', so the second name still counts as 7 characters and gets
    // 8 spaces. The unterminated name must stop at its tenth letter, the end of the field.
    EXPECT_EQ(printed(table, 2), HEADER +
                                     "?[2J?ok        \t0\t0\t\t0\t\t0\t2\n"
                                     "ABCDEFGHIJ     \t0\t0\t\t0\t\t0\t1\n");
}

TEST(ScoreTable, PilotsWithoutAnEntryAreNamedBelowTheTable) {
    // playerNames is global and this test has no fixture to reset it, so names left by another
    // test are wiped first.
    std::memset(playerNames, 0, sizeof playerNames);
    std::strcpy(playerNames[2], "Bo\x1b");
    // The table counts from 0 but playerNames from 1: the empty table[1] is player 2, named by
    // playerNames[2]. Without the marker it is kept out of the rows, even though its score reads
    // 0.
    scoreentry table[3] = {entry("Host", 4), scoreentry{}, entry("Cy", 9)};
    EXPECT_EQ(printed(table, 3), HEADER +
                                     "Cy             \t0\t0\t\t0\t\t0\t9\n"
                                     "Host           \t0\t0\t\t0\t\t0\t4\n"
                                     "Player 2 (Bo?) did not report a final score.\n");
}

class ScoreExchange : public testing::FreshGame {
protected:
    void SetUp() override {
        FreshGame::SetUp();
        testing::installScriptedKit(&kit_);
        std::strcpy(playerNames[1], "Host");
        std::strcpy(playerNames[2], "Bea");
        std::strcpy(playerNames[3], "Cy");
        // Long limits, in seconds, so that a test whose peers answer never runs into them; a test
        // of the timeout itself shortens them.
        entryWaitSeconds = 10;
        tableWaitSeconds = 15;
    }
    // kit_ goes away with the fixture, so the global tcpKit must not be left using it.
    void TearDown() override { tcpKit = noNetworkKit(); }
    testing::PeerKit kit_;
};

TEST_F(ScoreExchange, ServerSkipsTheFrameBlockAheadOfAnEntry) {
    playerNumber = 1;
    numPlayers = 3;
    std::strcpy(pilotName, "Host pilot 123");
    myShip.me.score = -7;
    deaths = 2;
    humanKills = 1;
    droneKills = 4;
    shotsFired = 33;

    // Player 2 was waiting for the server's block with its own already sent:
    // its regeneration bit (0x02) comes first. Player 3's block starts with 0.
    uint8_t frame[MYSHIP_SIZE] = {};
    frame[0] = 0x02;
    const scoreentry bea = entry("Bea", 30, 0, 2, 0, 0);
    const scoreentry cy = entry("Cy", 0, 1, 0, 1, 80);
    testing::Peer p2;
    p2.after(0, testing::bytesOf(frame, MYSHIP_SIZE) + bytesOf(bea));
    // Pieces of 9 bytes are shorter than the 22-byte entry, so the server has to gather it over
    // several reads.
    p2.pieceSize = 9;
    frame[0] = 0;
    testing::Peer p3;
    // Here the block and the entry are two separate sends, where player 2 has them joined in one.
    p3.after(0, testing::bytesOf(frame, MYSHIP_SIZE)).after(0, bytesOf(cy));
    playConnections[2] = testing::connectPeer(playerPort(2), p2);
    playConnections[3] = testing::connectPeer(playerPort(3), p3);

    exchangeScores();

    // The 14 characters of pilotName are cut to the 10 that the name field holds.
    const scoreentry host = entry("Host pilot", -7, 2, 1, 4, 33);
    // Entries travel in player order, not by score: -7, 30, 0. Sorting is left to the printing.
    const std::string table = bytesOf(host) + bytesOf(bea) + bytesOf(cy);
    EXPECT_EQ(bytesOf(scoreTable[0]), bytesOf(host));
    EXPECT_EQ(kit_.connections[playConnections[2]].written, table);
    EXPECT_EQ(kit_.connections[playConnections[3]].written, table);
}

TEST_F(ScoreExchange, ServerTablesAPilotWhoseMachineIsGoneWithoutWaiting) {
    playerNumber = 1;
    numPlayers = 3;
    std::strcpy(pilotName, "Host");
    testing::Peer gone;
    gone.closes = true;
    testing::Peer silent;  // connected, but says nothing
    playConnections[2] = testing::connectPeer(playerPort(2), gone);
    playConnections[3] = testing::connectPeer(playerPort(3), silent);
    // Only the silent peer should use up this wait; the closed one can be given up at once.
    entryWaitSeconds = 1;

    const auto start = std::chrono::steady_clock::now();
    exchangeScores();
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the silent pilot was given its second, with 100 ms of slack for
    // timing. The upper one leaves room for a slow machine.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(5));

    // The missing entries travel without the marker, under the names the
    // lobby gave.
    scoreentry missing{};
    std::strcpy(missing.name, "Bea");
    // With 22 bytes to an entry, offset 22 is the second one, player 2's.
    EXPECT_EQ(kit_.connections[playConnections[3]].written.substr(22, 22), bytesOf(missing));
    EXPECT_EQ(printed(scoreTable, 3), HEADER +
                                          "Host           \t0\t0\t\t0\t\t0\t0\n"
                                          "Player 2 (Bea) did not report a final score.\n"
                                          "Player 3 (Cy) did not report a final score.\n");
}

TEST_F(ScoreExchange, ClientSendsItsEntryAndTakesTheTable) {
    playerNumber = 2;
    numPlayers = 2;
    std::strcpy(pilotName, "Bea");
    myShip.me.score = 30;
    deaths = 0;
    humanKills = 2;
    droneKills = 0;
    shotsFired = 0;
    const scoreentry host = entry("Host", 12);
    const scoreentry bea = entry("Bea", 30, 0, 2, 0, 0);
    testing::Peer server;
    // The table is held back until the client has sent a whole entry, so a client that waited for
    // the table first would get nothing.
    server.after(SCORE_ENTRY_SIZE, bytesOf(host) + bytesOf(bea));
    // The 44 bytes of the table arrive at most 5 at a time, splitting entries and the fields
    // inside them.
    server.pieceSize = 5;
    server.closes = true;  // the server's program ends once the table is out
    serverConnection = testing::connectPeer(playerPort(2), server);

    exchangeScores();
    EXPECT_EQ(kit_.connections[serverConnection].written, bytesOf(bea));
    EXPECT_EQ(bytesOf(scoreTable[0]), bytesOf(host));
    EXPECT_EQ(bytesOf(scoreTable[1]), bytesOf(bea));
}

// The server closes without sending a byte. The client then falls back on its own entry, which
// must sit in its own slot, scoreTable[2] for player 3, or the two lines about missing pilots
// would name the wrong players.
TEST_F(ScoreExchange, ClientWithoutATableShowsItsOwnEntry) {
    playerNumber = 3;
    numPlayers = 3;
    std::strcpy(pilotName, "Cy");
    myShip.me.score = 5;
    testing::Peer server;
    server.closes = true;
    serverConnection = testing::connectPeer(playerPort(3), server);
    exchangeScores();
    EXPECT_EQ(printed(scoreTable, 3), HEADER +
                                          "Cy             \t0\t0\t\t0\t\t0\t5\n"
                                          "Player 1 (Host) did not report a final score.\n"
                                          "Player 2 (Bea) did not report a final score.\n");
}

TEST_F(ScoreExchange, TheWholeScoreboardWaitsForTheOthersFirst) {
    playerNumber = 2;
    numPlayers = 2;
    midiState = 0;
    std::strcpy(pilotName, "Bea");
    myShip.me.score = 1;
    testing::Peer server;
    server.after(SCORE_ENTRY_SIZE, bytesOf(entry("Host", 2)) + bytesOf(entry("Bea", 1)));
    serverConnection = testing::connectPeer(playerPort(2), server);

    ::testing::internal::CaptureStdout();
    const auto start = std::chrono::steady_clock::now();
    finalScoreboard();
    const auto waited = std::chrono::steady_clock::now() - start;
    // finalScoreboard() prints to standard output, hence the capture; fetching the text also ends
    // it.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), HEADER +
                                                            "Host           \t0\t0\t\t0\t\t0\t2\n"
                                                            "Bea            \t0\t0\t\t0\t\t0\t1\n");
    // The peer answers promptly, so the three seconds are the scoreboard's own pause before the
    // exchange. The upper bound stays well below the 15 seconds of tableWaitSeconds.
    EXPECT_GE(waited, std::chrono::seconds(3));
    EXPECT_LT(waited, std::chrono::seconds(6));
}

}  // namespace
}  // namespace starwake
