// SPDX-License-Identifier: GPL-2.0-or-later
// The frame exchange: a game without clients, and the server and a client
// against scripted peers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/game.h"
#include "net/connection.h"
#include "net/exchange.h"
#include "net/lobby.h"
#include "net/lost_pilots.h"
#include "sim/drones.h"
#include "sim/random.h"
#include "sim/records.h"
#include "sim/world.h"
#include "support/fresh_game.h"
#include "support/scripted_peers.h"

namespace starwake {
namespace {

// Runs exchangeFrame() and checks what it leaves in netships, the score counters and the takeover
// bits, and what it writes to the connections. The base fixture covers a game with no peers; the
// derived one swaps in a scripted network kit, so that a test can play the server or a client
// against byte streams laid down beforehand. Blocks are compared in their written form, the same
// bytes the peers exchange. Players count from 1 and slots from 0, so player n flies slot n - 1. A
// test must set the player numbers, scripts and connections before its first exchangeFrame(),
// since one call both reads and writes.
constexpr fixed ONE = FIXED_ONE;

// Gives the nine slots distinct positions and cruise speeds, so that a ship published in the wrong
// slot shows up. The pilot's own pose in myShip differs from that of ships[0] (z is 3 against 0,
// the nose along z instead of x), which lets a test tell which of the two was published for slot
// 0.
class Exchange : public testing::FreshGame {
protected:
    void SetUp() override {
        FreshGame::SetUp();
        configInfo.droneShield = 3;
        for (int s = 0; s < SHIP_SLOTS; ++s) {
            shipstruct& d = ships[s];
            d.shields = 3;
            d.pos = {s * 0x1000000, -s, s};
            d.forward = {ONE, 0, 0};
            d.up = {0, ONE, 0};
            d.right = {0, 0, ONE};
            d.cruiseSpeed = 0x100000 * s;
            netships.ship[s].kind = s == 0 ? KIND_HUMAN : KIND_DRONE;
        }
        myShip.me.kind = KIND_HUMAN;
        myShip.me.pos = {1, 2, 3};
        myShip.me.forward = {0, 0, ONE};
        myShip.me.score = 42;
        gameRandomSeed(5);
    }
};

// Flies the drones once by hand, puts ships and generator back, then lets the exchange do the same
// from the same start. Equal poses and an equal generator state afterwards mean that the exchange
// flew them exactly once and drew no further random numbers.
TEST_F(Exchange, OnePlayerPublishesItselfAndTheFlownDrones) {
    myShip.regenBits = 1;
    myShip.fireBits = 1;
    myShip.me.hitBits = 1 << 6;
    // Eight bits are set beforehand so that the zero expected below can only come from the
    // exchange clearing them.
    netships.killBits = 0xFF;  // last frame's kills are not carried over
    netships.ship[4].hitBits = 0;
    netships.ship[4].score = 9;

    // The same drones flown on their own, for comparison.
    shipstruct start[SHIP_SLOTS];
    shipstruct expected[SHIP_SLOTS];
    std::memcpy(start, ships, sizeof ships);
    const randomstate rng = gameRandomState();
    flyDrones();
    std::memcpy(expected, ships, sizeof ships);
    const randomstate afterFlight = gameRandomState();
    // Both the ships and the random state have to go back. With only one restored, the exchange
    // would fly from other poses or with other turn rates, and the comparison would fail.
    std::memcpy(ships, start, sizeof ships);
    setGameRandomState(rng);

    exchangeFrame();

    EXPECT_EQ(gameRandomState().s0, afterFlight.s0);
    EXPECT_EQ(gameRandomState().s1, afterFlight.s1);
    EXPECT_EQ(netships.ship[0].pos.z, 3);
    EXPECT_EQ(netships.ship[0].forward.z, ONE);
    EXPECT_EQ(netships.ship[0].hitBits, 1 << 6);
    EXPECT_EQ(netships.ship[0].kind, KIND_HUMAN);
    for (int s = 1; s < SHIP_SLOTS; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(std::memcmp(&netships.ship[s].pos, &expected[s].pos, sizeof(vec3)), 0);
        EXPECT_EQ(std::memcmp(&netships.ship[s].forward, &expected[s].forward, sizeof(vec3)), 0);
        EXPECT_EQ(std::memcmp(&netships.ship[s].up, &expected[s].up, sizeof(vec3)), 0);
        EXPECT_EQ(std::memcmp(&netships.ship[s].right, &expected[s].right, sizeof(vec3)), 0);
        EXPECT_EQ(netships.ship[s].kind, KIND_DRONE);
    }
    EXPECT_EQ(netships.ship[4].score, 9);  // kind, hit bits and score stay as they were
    EXPECT_EQ(netships.regenBits, 1);
    EXPECT_EQ(netships.fireBits, 1);
    EXPECT_EQ(netships.hitBits, 1 << 6);
    EXPECT_EQ(netships.killBits, 0);
    EXPECT_EQ(startupTimeout, 0);
}

// The reset clears hits, deaths, shots and human kills but leaves planet hits, drone kills and
// total kills. The score published in that frame is still the 42 that myShip held before.
TEST_F(Exchange, TheFirstExchangeResetsTheScoresButSendsTheOldOne) {
    shipHits = 4;
    deaths = 2;
    shotsFired = 30;
    humanKills = 1;
    planetHits = 6;
    droneKills = 3;
    totalKills = 5;
    exchangeFrame();
    EXPECT_EQ(netships.ship[0].score, 42);
    EXPECT_EQ(shipHits, 0);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(shotsFired, 0);
    EXPECT_EQ(humanKills, 0);
    EXPECT_EQ(planetHits, 6);
    EXPECT_EQ(droneKills, 3);
    EXPECT_EQ(totalKills, 5);
    EXPECT_EQ(resetScoresRequest, 0);

    // The request was used up by the first exchange, so a counter raised since then has to survive
    // the second one.
    shipHits = 2;
    exchangeFrame();
    EXPECT_EQ(shipHits, 2);
}

// Builds the block a remote pilot would send. The position is x, x + 1, x + 2, so one number
// identifies both pilot and frame. The axes keep right = forward x up: (0, 1, 0) x (1, 0, 0) = (0,
// 0, -1), hence the minus sign.
myshipstruct clientBlock(uint16_t regen, uint16_t fire, uint16_t hits, int16_t score, int32_t x) {
    myshipstruct m{};
    m.regenBits = regen;
    m.killBits = 0;
    m.fireBits = fire;
    m.me.kind = KIND_HUMAN;
    m.me.hitBits = hits;
    m.me.pos = {x, x + 1, x + 2};
    m.me.forward = {0, ONE, 0};
    m.me.up = {ONE, 0, 0};
    m.me.right = {0, 0, -ONE};
    m.me.score = score;
    return m;
}

// Goes through the writer for the wire form instead of copying the struct, so the result can be
// compared directly with what a connection recorded or used as a peer's script.
std::string bytesOf(const myshipstruct& m) {
    uint8_t b[MYSHIP_SIZE];
    writeMyship(b, m);
    return testing::bytesOf(b, MYSHIP_SIZE);
}

std::string bytesOf(const netshipsstruct& n) {
    uint8_t b[NETSHIPS_SIZE];
    writeNetships(b, n);
    return testing::bytesOf(b, NETSHIPS_SIZE);
}

// Compares the written forms, so padding in the structs cannot make equal ships look different.
bool sameShip(const netshipstruct& a, const netshipstruct& b) {
    uint8_t x[NETSHIP_SIZE];
    uint8_t y[NETSHIP_SIZE];
    writeNetship(x, a);
    writeNetship(y, b);
    return std::memcmp(x, y, NETSHIP_SIZE) == 0;
}

// Adds a scripted network kit to the fixture. The kit is a member and its address is handed to the
// installer, so TearDown puts the kit without a network back before the member is destroyed.
class NetworkExchange : public Exchange {
protected:
    void SetUp() override {
        Exchange::SetUp();
        testing::installScriptedKit(&kit_);
    }
    void TearDown() override { tcpKit = noNetworkKit(); }
    testing::PeerKit kit_;
};

TEST_F(NetworkExchange, ServerMergesTheClientsInSlotOrderAndResetsTheirScores) {
    numPlayers = 3;
    myShip.regenBits = 0;
    myShip.fireBits = 1;
    myShip.me.hitBits = 1 << 7;
    const myshipstruct two[2] = {clientBlock(2, 2, 1 << 5, 17, 100), clientBlock(0, 0, 1, 5, 300)};
    const myshipstruct three[2] = {clientBlock(0, 4, 1, -3, 200), clientBlock(4, 0, 0, -9, 400)};
    testing::Peer p2;
    // The first argument of after() counts the bytes the game must have written to this peer
    // before the reply becomes available. Player 2's first block is there at once, his second only
    // after one whole merged block has reached him, which keeps the frames in step.
    p2.after(0, bytesOf(two[0])).after(NETSHIPS_SIZE, bytesOf(two[1]));
    p2.pieceSize = 7;  // the blocks arrive in pieces
    testing::Peer p3;
    p3.after(0, bytesOf(three[0])).after(NETSHIPS_SIZE, bytesOf(three[1]));
    playConnections[2] = testing::connectPeer(playerPort(2), p2);
    playConnections[3] = testing::connectPeer(playerPort(3), p3);

    exchangeFrame();

    // Slot 0 the server, with its score from before the reset; slots 1 and 2
    // the clients in player order, their scores zeroed; 3 to 8 the drones.
    EXPECT_EQ(netships.ship[0].score, 42);
    EXPECT_EQ(netships.ship[0].pos.x, 1);
    // Only the score may differ from what the client sent; kind, pose and hit bits must come
    // through unchanged.
    netshipstruct expected = two[0].me;
    expected.score = 0;
    EXPECT_TRUE(sameShip(netships.ship[1], expected));
    expected = three[0].me;
    expected.score = 0;
    EXPECT_TRUE(sameShip(netships.ship[2], expected));
    for (int s = 3; s < SHIP_SLOTS; ++s) {
        EXPECT_EQ(netships.ship[s].kind, KIND_DRONE) << s;
        EXPECT_EQ(netships.ship[s].pos.x, ships[s].pos.x) << s;
    }
    // The merged bits are the OR over the server and both clients: regen 0 | 2 | 0 = 2, fire 1 | 2
    // | 4 = 7, and hits bit 7 from the server, bit 5 from player 2 and bit 0 from player 3.
    EXPECT_EQ(netships.regenBits, 2);
    EXPECT_EQ(netships.fireBits, 1 | 2 | 4);
    EXPECT_EQ(netships.hitBits, (1 << 7) | (1 << 5) | 1);
    EXPECT_EQ(netships.killBits, 0);
    EXPECT_EQ(startupTimeout, 0);
    EXPECT_EQ(resetScoresRequest, 0);

    // Every client gets the same merged block.
    const std::string sent = bytesOf(netships);
    EXPECT_EQ(testing::scripted->connections[playConnections[2]].written, sent);
    EXPECT_EQ(testing::scripted->connections[playConnections[3]].written, sent);

    // The next frame's scores travel as the clients sent them.
    exchangeFrame();
    EXPECT_EQ(netships.ship[1].score, 5);
    EXPECT_EQ(netships.ship[2].score, -9);
    EXPECT_EQ(netships.regenBits, 4);
    EXPECT_EQ(netships.fireBits, 1);
    // The record of written bytes accumulates, so after two frames it must hold the first merged
    // block followed directly by the second.
    EXPECT_EQ(testing::scripted->connections[playConnections[3]].written, sent + bytesOf(netships));
}

TEST_F(NetworkExchange, ClientSendsItsBlockAndTakesTheServers) {
    playerNumber = 2;
    numPlayers = 2;
    // With no local request pending, the score in the server's block is the only thing that can
    // clear the counters here.
    resetScoresRequest = 0;
    myShip = clientBlock(2, 2, 1, 33, 5);
    netshipsstruct fromServer{};
    fromServer.regenBits = 3;
    fromServer.hitBits = 2;
    fromServer.killBits = 0;  // kills are added by each receiver, after the exchange
    fromServer.fireBits = 1;
    for (int s = 0; s < SHIP_SLOTS; ++s) {
        fromServer.ship[s].kind = s < 2 ? KIND_HUMAN : KIND_DRONE;
        fromServer.ship[s].pos = {s, 2 * s, 3 * s};
        fromServer.ship[s].score = static_cast<int16_t>(10 + s);
    }
    netshipsstruct second = fromServer;
    second.ship[1].score = 0;  // the server's reset, travelling as a zero score
    testing::Peer server;
    // Thresholds count from the start of the connection, so the second block waits for two client
    // blocks in total, not for one more after the first reply.
    server.after(MYSHIP_SIZE, bytesOf(fromServer)).after(2 * MYSHIP_SIZE, bytesOf(second));
    server.pieceSize = 100;
    serverConnection = testing::connectPeer(playerPort(2), server);

    shipHits = 3;
    deaths = 1;
    shotsFired = 12;
    humanKills = 1;
    droneKills = 2;
    exchangeFrame();
    EXPECT_EQ(testing::scripted->connections[serverConnection].written, bytesOf(myShip));
    EXPECT_EQ(bytesOf(netships), bytesOf(fromServer));
    EXPECT_EQ(netships.killBits, 0);
    EXPECT_EQ(shipHits, 3);  // a score of 11: nothing cleared
    EXPECT_EQ(startupTimeout, 0);

    exchangeFrame();
    EXPECT_EQ(netships.ship[1].score, 0);
    EXPECT_EQ(shipHits, 0);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(shotsFired, 0);
    EXPECT_EQ(humanKills, 0);
    EXPECT_EQ(droneKills, 2);
}

TEST_F(NetworkExchange, AClientWhoseScoreIsZeroClearsItsCounters) {
    // One hit, fifteen shots, no death: 15 - 15 = 0, as if the server had
    // asked for a reset.
    playerNumber = 3;
    numPlayers = 3;
    shipHits = 1;
    shotsFired = 15;
    deaths = 0;
    humanKills = 1;
    netshipsstruct fromServer{};
    // Slot 2 is player 3, this client. The score is computed from the counters themselves, so the
    // zero is one earned in play and not one the server put there.
    fromServer.ship[2].score = scoreOf(shipHits, deaths, shotsFired);
    ASSERT_EQ(fromServer.ship[2].score, 0);
    fromServer.ship[1].score = 0;  // another pilot's zero is not ours
    testing::Peer server;
    server.after(MYSHIP_SIZE, bytesOf(fromServer));
    serverConnection = testing::connectPeer(playerPort(3), server);
    exchangeFrame();
    EXPECT_EQ(shipHits, 0);
    EXPECT_EQ(shotsFired, 0);
    EXPECT_EQ(humanKills, 0);
}

TEST_F(NetworkExchange, AServerThatPlaysOnTakesALostPilotsShipOverWithADrone) {
    // Player 2 closes his connection after his first block; player 3 plays
    // on. The server says so once, and how, closes on him, marks his ship as a drone
    // in the block it sends, reads and writes nothing more on his
    // connection, and flies his ship on from where it was.
    keepPlaying = 1;
    graphicsActive = 1;
    numPlayers = 3;
    resetScoresRequest = 0;
    std::strcpy(playerNames[2], "Orion");
    const myshipstruct two = clientBlock(0, 0, 0, 17, 100);
    testing::Peer p2;
    p2.after(0, bytesOf(two));
    p2.closes = true;
    testing::Peer p3;
    for (int frame = 0; frame < 3; ++frame) {
        // Player 3 needs a block for each of the three frames: the first at once, the others after
        // one and two merged blocks have been written to him.
        p3.after(static_cast<std::size_t>(frame) * NETSHIPS_SIZE,
                 bytesOf(clientBlock(0, 0, 0, 5, 300)));
    }
    playConnections[2] = testing::connectPeer(playerPort(2), p2);
    playConnections[3] = testing::connectPeer(playerPort(3), p3);
    // Kept aside so that the checks after the loss look at player 2's old connection, whatever the
    // game then does with its own entry.
    const int lostHandle = playConnections[2];

    exchangeFrame();
    EXPECT_EQ(netships.ship[1].kind, KIND_HUMAN);
    const std::size_t writtenBefore = testing::scripted->connections[lostHandle].written.size();
    ::testing::internal::CaptureStdout();
    exchangeFrame();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\nPlayer 2 (Orion) has left the game: his connection was lost.\n");
    EXPECT_EQ(takenOverSlots, 1u << 1);
    EXPECT_TRUE(testing::scripted->connections[lostHandle].closedByGame);
    EXPECT_EQ(netships.ship[1].kind, KIND_DRONE);
    EXPECT_EQ(netships.ship[1].pos.x, 100);  // this frame: where he was
    EXPECT_EQ(netships.ship[1].score, 17);
    const std::string sent = bytesOf(netships);
    // The first NETSHIPS_SIZE bytes belong to the frame before the loss. What follows must be the
    // block that already marks slot 1 as a drone, so player 3 learns of it in the same frame.
    const std::string& toThree = testing::scripted->connections[playConnections[3]].written;
    EXPECT_EQ(toThree.substr(NETSHIPS_SIZE), sent);

    ::testing::internal::CaptureStdout();
    exchangeFrame();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(netships.ship[1].kind, KIND_DRONE);
    EXPECT_EQ(netships.ship[1].pos.x, ships[1].pos.x);
    EXPECT_EQ(std::memcmp(&netships.ship[1].forward, &ships[1].forward, sizeof(vec3)), 0);
    // The nose must have turned away from the pilot's last pose, which shows that the ship is
    // being flown and not merely repeated from his last block.
    EXPECT_NE(std::memcmp(&netships.ship[1].forward, &two.me.forward, sizeof(vec3)), 0);
    EXPECT_EQ(netships.ship[2].pos.x, 300);
    EXPECT_EQ(testing::scripted->connections[playConnections[3]].written.size(), 3 * NETSHIPS_SIZE);
    EXPECT_EQ(testing::scripted->connections[lostHandle].written.size(), writtenBefore);
}

TEST_F(NetworkExchange, AClientNamesEachPilotTheServerNowFliesAsADroneOnce) {
    playerNumber = 2;
    numPlayers = 4;
    resetScoresRequest = 0;
    std::strcpy(playerNames[3], "Vega");
    netshipsstruct fromServer{};
    for (int s = 0; s < SHIP_SLOTS; ++s) fromServer.ship[s].kind = s < 4 ? KIND_HUMAN : KIND_DRONE;
    netshipsstruct lost = fromServer;
    lost.ship[2].kind = KIND_DRONE;  // player 3 left
    lost.ship[1].kind = KIND_DRONE;  // this pilot's own slot says nothing
    testing::Peer server;
    // The replies show all four pilots present, then the loss, then the same loss again. The third
    // frame is there to catch a message repeated for a pilot already reported.
    server.after(MYSHIP_SIZE, bytesOf(fromServer))
        .after(2 * MYSHIP_SIZE, bytesOf(lost))
        .after(3 * MYSHIP_SIZE, bytesOf(lost));
    serverConnection = testing::connectPeer(playerPort(2), server);

    ::testing::internal::CaptureStdout();
    for (int frame = 0; frame < 3; ++frame) exchangeFrame();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nPlayer 3 (Vega) has left the game.\n");
    // Bit 2 is player 3's slot. Bit 1 stays clear although slot 1 also arrived marked as a drone,
    // because that slot is this client's own.
    EXPECT_EQ(takenOverSlots, 1u << 2);
}

}  // namespace
}  // namespace starwake
