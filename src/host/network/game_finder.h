// A server's side of game finding: a UDP socket on the port of the same
// number as its lobby's TCP port (port 300 under the port base), open from
// the lobby to the end of the game, that answers the finders of the LAN
// with the facts of this game. Only well-formed queries get an answer, an
// answer is never longer than its query, and answers go out at a bounded
// rate to each address, so the socket cannot be used to flood a third
// machine, and a flood of queries from one machine hides the game from no
// other; everything
// else that arrives is read and dropped.
//
// The kit owns the socket's life: it opens it when the machine becomes a
// server, watches finderFd() in its poll set beside its own sockets, calls
// answerFinderQueries() when it is readable (a call with nothing waiting
// costs one system call and sends nothing), and closes it at shutdown.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/network/finder_messages.h"

namespace starwake::host {

// What a finder is told about this game, as the game holds it now.
struct FinderFacts {
    char serverPilot[FINDER_TEXT_SIZE] = {};  // the server pilot's name, zero-terminated
    int16_t pilotsJoined = 1;                 // the server's own pilot included
    int16_t playerCount = 1;                  // the count the server was started with
    int16_t gameType = 0;
    int16_t gameLimit = 0;
    bool playing = false;  // false: the lobby still waits for pilots
};

// Fills facts with the game as it stands; false while there is nothing to
// tell (no answer is sent then).
using FinderFactsSource = bool (*)(FinderFacts* facts);

// Where the facts come from; nullptr: nowhere (queries go unanswered).
void setFinderFacts(FinderFactsSource source);

// Opens the finder's socket on UDP port tcpPortOf(GAME_PORT_BASE) and draws
// this game's id. False with a message when the port cannot be had (another
// game on this machine under the same port base holds it, or it needs root);
// the game can go on without being found.
bool openGameFinder(std::string* error);
void closeGameFinder();

// The socket to watch for POLLIN; -1 while closed.
int finderFd();

// Reads the datagrams waiting (at most FINDER_READS_PER_CALL, so that a
// flood cannot hold up the game) and answers the well-formed queries among
// them while the reply budget of the asking address lasts. Returns the number of answers sent.
int answerFinderQueries();

constexpr int FINDER_READS_PER_CALL = 64;
constexpr uint32_t FINDER_REPLY_BURST = 16;         // answers that may go out at once
constexpr uint32_t FINDER_REPLIES_PER_SECOND = 16;  // and then, on average, a second
// Each asking address has a budget of its own; this many are kept.
constexpr int FINDER_ADDRESSES = 64;

// A token bucket: up to FINDER_REPLY_BURST tokens, one more every
// 1/FINDER_REPLIES_PER_SECOND second; each answer takes one.
struct ReplyBudget {
    uint32_t tokens = FINDER_REPLY_BURST;
    uint64_t lastNs = 0;  // when the last token was added (or the bucket started)
    bool started = false;

    // Takes one token at time nowNs (monotonic nanoseconds); false when
    // none is left.
    bool take(uint64_t nowNs);
};

// The answer to one datagram: true with the reply bytes when it is a
// well-formed query that the facts can answer without exceeding its size.
bool finderAnswer(const uint8_t* datagram, std::size_t size, const FinderFacts& facts,
                  uint32_t gameId, std::array<uint8_t, FINDER_REPLY_SIZE>* reply);

}  // namespace starwake::host
