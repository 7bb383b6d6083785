// SPDX-License-Identifier: GPL-2.0-or-later
// The once-a-frame exchange. Each client sends its own ship and events to
// the server; the server merges every pilot's events with its own, flies the
// drones and sends all nine ships back to every client. In a game without
// clients the server does the same with no network at all.
//
// The server always waits for every pilot's block of the frame. A client
// waits for the server's answer at once (lock-step), or, far from the
// server, runs ahead of it by a few frames (net/lead.h): it then takes the
// server's blocks as they come, each once and in order, and stops only when
// too many of its own are unanswered. The blocks on the wire are the same.
#include "net/exchange.h"

#include <cstdint>
#include <cstring>

#include "base/state_list.h"
#include "net/connection.h"
#include "net/lead.h"
#include "net/lobby.h"
#include "net/lost_pilots.h"
#include "net/session.h"
#include "sim/drones.h"
#include "sim/lasers.h"
#include "sim/records.h"
#include "sim/world.h"

namespace starwake {

namespace {

void publishDrones() {
    for (int s = 0; s < SHIP_SLOTS; ++s) {
        if (s < numPlayers && !(takenOverSlots & (1u << s))) continue;
        netshipstruct& net = netships.ship[s];
        net.pos = ships[s].pos;
        net.forward = ships[s].forward;
        net.up = ships[s].up;
        net.right = ships[s].right;
    }
}

enum class Gathered { whole, failed, lost, silent, quit, partial };

// Gathers one frame block from a peer, however the transport cuts it. When
// it begins with the peer's score entry (a client's own, or the server's
// at the head of its table), the peer has left play and already sent its
// scoreboard message: those bytes are kept for the final scoreboard (quit).
// A client's game ends here too, as it would when the server's silence ran
// out the time. The server reads its pilots with the read that gives up on
// them instead of ending the game (lost, silent), so that it can tell the
// others who left in one more block.
Gathered gatherFrameBlock(int peer, int handle, uint8_t* block, int length,
                          FrameWait* frame = nullptr) {
    const bool server = playerNumber == 1;
    frameBytesTaken[peer] = 0;
    int got = 0;
    bool looked = false;
    while (got < length) {
        const int n = server && frame != nullptr
                          ? receiveFromPilot(handle, block + got, length - got, *frame)
                          : receive(handle, block + got, length - got);
        if (n == PEER_LOST) return Gathered::lost;
        if (n == PEER_SILENT) return Gathered::silent;
        if (n < 0) {
            frameBytesTaken[peer] = 0;
            return Gathered::failed;  // the connection is gone; nothing more comes on it
        }
        got += n;
        frameBytesTaken[peer] = static_cast<int16_t>(got < length ? got : 0);
        if (!looked && got >= ENTRY_HEAD_SIZE) {
            looked = true;
            if (beginsEntryOf(block, peer)) {
                if (server) notePilotQuitWait();
                if (server && keepPlaying) return Gathered::quit;
                const int kept = got < static_cast<int>(sizeof earlyScores[peer])
                                     ? got
                                     : static_cast<int>(sizeof earlyScores[peer]);
                std::memcpy(earlyScores[peer], block, static_cast<std::size_t>(kept));
                earlyScoreBytes[peer] = static_cast<int16_t>(kept);
                frameBytesTaken[peer] = 0;
                if (server) return Gathered::quit;
                reportServerEnded();
                endNetworkGame();
            }
        }
    }
    frameBytesTaken[peer] = 0;
    return Gathered::whole;
}

void serverExchange() {
    netships.ship[0] = myShip.me;
    flyDrones();
    publishDrones();

    netships.regenBits = myShip.regenBits;
    netships.killBits = myShip.killBits;
    netships.fireBits = myShip.fireBits;
    netships.hitBits = myShip.me.hitBits;

    // The clients in player order: one slow client holds up every other.
    // Their waits are counted together, from the first read.
    FrameWait frame;
    uint16_t leavers = 0;
    for (int p = 2; p <= numPlayers; ++p) {
        if (playConnections[p] < 0 && !(takenOverSlots & (1u << (p - 1)))) {
            // Let go in the lobby as the game began: a drone flies his ship.
            takeOverAbsentPilot(p);
        }
        if (takenOverSlots & (1u << (p - 1))) {
            // A drone flies the lost pilot's ship; the score he left stays.
            if (resetScoresRequest) netships.ship[p - 1].score = 0;
            continue;
        }
        uint8_t block[MYSHIP_SIZE];
        // A read that fails leaves the pilot's slot as it was.
        const Gathered gathered =
            gatherFrameBlock(p, playConnections[p], block, static_cast<int>(MYSHIP_SIZE), &frame);
        if (gathered == Gathered::lost || gathered == Gathered::silent ||
            gathered == Gathered::quit) {
            const LeftHow how = gathered == Gathered::lost     ? LeftHow::lost
                                : gathered == Gathered::silent ? LeftHow::silent
                                                               : LeftHow::quit;
            if (keepPlaying) {
                // His ship stays where it was in this frame's block and
                // moves with the drones from the next frame on.
                takeOverPilot(p, how);
                continue;
            }
            // This block, which marks his ship as a drone, is the game's
            // last: the others learn from it who left. His connection
            // stays for the scoreboard (a pilot who quit is silent while
            // he waits for it).
            reportLostPilot(p, how);
            netships.ship[p - 1].kind = KIND_DRONE;
            leavers = static_cast<uint16_t>(leavers | (1u << (p - 1)));
            continue;
        }
        if (gathered != Gathered::whole) continue;
        myshipstruct client{};
        readMyship(block, client);
        if (keepPlaying) notePilotMove(p - 1, client.me.pos);
        netships.killBits |= client.killBits;
        netships.fireBits |= client.fireBits;
        netships.regenBits |= client.regenBits;
        netships.ship[p - 1] = client.me;
        netships.hitBits |= client.me.hitBits;
        // A score reset travels as a zero score.
        if (resetScoresRequest) netships.ship[p - 1].score = 0;
    }

    // F4 (and the start of a game) zero every pilot's score. The server's
    // own score in slot 0 keeps its old value in this frame's block.
    if (resetScoresRequest) {
        shipHits = 0;
        deaths = 0;
        shotsFired = 0;
        humanKills = 0;
        resetScoresRequest = 0;
    }

    if (numPlayers > 1) {
        uint8_t block[NETSHIPS_SIZE];
        writeNetships(block, netships);
        for (int p = 2; p <= numPlayers; ++p) {
            if ((takenOverSlots | leavers) & (1u << (p - 1))) continue;
            sendBlock(playConnections[p], block, static_cast<int>(NETSHIPS_SIZE));
        }
    }
    startupTimeout = 0;
    if (leavers != 0) endNetworkGame();
}

// Lock-step, as the client has always played: send, then wait for the
// server's block of the same frame.
void lockStepExchange() {
    uint8_t mine[MYSHIP_SIZE];
    writeMyship(mine, myShip);
    sendBlock(serverConnection, mine, static_cast<int>(MYSHIP_SIZE));

    uint8_t block[NETSHIPS_SIZE];
    if (gatherFrameBlock(1, serverConnection, block, static_cast<int>(NETSHIPS_SIZE)) ==
        Gathered::whole) {
        readNetships(block, netships);
        noteTakenOverPilots();
    }
    // A zero score is the server's reset (or a score that happens to be 0):
    // the counters start again.
    takeReturnedScore(netships.ship[playerNumber - 1].score);
    startupTimeout = 0;
}

// Running ahead: the server's block under way, gathered across frames.
uint8_t serverBlock[NETSHIPS_SIZE] = {};
int16_t serverBlockBytes = 0;
// A server block has been read into netships whose events the frame loop
// has not applied yet.
int16_t eventsPending = 0;

const statelist stateList{{STATE(serverBlock), STATE(serverBlockBytes), STATE(eventsPending)}};

// Goes on gathering the server's block under way: only what has come
// already, or (wait) until it is whole, the time-out counted from the
// oldest unanswered block. Its first bytes may be the server's table
// instead: the server has left play, and so does this machine.
Gathered continueServerBlock(bool wait) {
    const int length = static_cast<int>(NETSHIPS_SIZE);
    while (serverBlockBytes < length) {
        uint8_t* at = serverBlock + serverBlockBytes;
        const int rest = length - serverBlockBytes;
        int n = 0;
        if (wait) {
            n = receiveSince(serverConnection, at, rest, oldestUnansweredTicks());
        } else {
            n = tcpKit.read(serverConnection, at, rest);
            if (n == 0) return Gathered::partial;
            if (n < 0) {
                // The waiting read tells what became of the connection.
                wait = true;
                continue;
            }
        }
        if (n < 0) {
            serverBlockBytes = 0;
            frameBytesTaken[1] = 0;
            return Gathered::failed;
        }
        const bool looked = serverBlockBytes >= ENTRY_HEAD_SIZE;
        serverBlockBytes = static_cast<int16_t>(serverBlockBytes + n);
        frameBytesTaken[1] = serverBlockBytes < length ? serverBlockBytes : 0;
        if (!looked && serverBlockBytes >= ENTRY_HEAD_SIZE && beginsEntryOf(serverBlock, 1)) {
            std::memcpy(earlyScores[1], serverBlock, static_cast<std::size_t>(serverBlockBytes));
            earlyScoreBytes[1] = serverBlockBytes;
            frameBytesTaken[1] = 0;
            serverBlockBytes = 0;
            reportServerEnded();
            endNetworkGame();
        }
    }
    serverBlockBytes = 0;
    frameBytesTaken[1] = 0;
    return Gathered::whole;
}

// One whole server block, in its turn: the one before it gets the rest of
// its frame first (its events, then the drones it destroyed put back, as a
// frame would do), then this one comes into netships for the frame loop.
void takeServerBlock(bool waited) {
    if (eventsPending) {
        applyShipEvents();
        respawnDrones();
    }
    readNetships(serverBlock, netships);
    noteTakenOverPilots();
    noteBlockAnswered(netships.ship[playerNumber - 1].score, waited);
    eventsPending = 1;
    startupTimeout = 0;
}

// Up to leadFrames blocks may stay unanswered; every server block that has
// arrived is taken now, in order.
void runAheadExchange() {
    uint8_t mine[MYSHIP_SIZE];
    writeMyship(mine, myShip);
    sendBlock(serverConnection, mine, static_cast<int>(MYSHIP_SIZE));
    noteBlockSent();

    bool taken = false;
    // What has come already, without waiting (in lock-step nothing can).
    while (leadFrames > 0 && unansweredBlocks() > 0) {
        const Gathered g = continueServerBlock(false);
        if (g != Gathered::whole) break;
        takeServerBlock(false);
        taken = true;
    }
    // Then as many as keep the lead.
    while (unansweredBlocks() > leadFrames) {
        if (continueServerBlock(true) != Gathered::whole) {
            // The connection is gone; nothing more comes on it.
            noteBlockAnswered(1, true);
            continue;
        }
        takeServerBlock(true);
        taken = true;
    }
    if (!taken) {
        // No news from the server this frame: its last block's events are
        // not applied twice.
        netships.regenBits = 0;
        netships.hitBits = 0;
        netships.killBits = 0;
        netships.fireBits = 0;
    }
    eventsPending = 0;  // the frame loop applies them next
}

void clientExchange() {
    leadInForce();
    if (leadSetting == 0) {
        lockStepExchange();
    } else {
        runAheadExchange();
    }
}

}  // namespace

bool beginsEntryOf(const uint8_t* bytes, int player) {
    return bytes[0] == SCORE_MARKER && bytes[1] == 0 &&
           std::memcmp(bytes + ENTRY_NAME_OFFSET, playerNames[player], NAME_SENT_MAX) == 0;
}

void exchangeFrame() {
    if (playerNumber == 1) {
        serverExchange();
    } else {
        clientExchange();
    }
}

}  // namespace starwake
