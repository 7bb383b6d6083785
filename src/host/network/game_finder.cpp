/*
 * Answers the queries of game finders on a UDP socket, so that this game can be listed by them.
 * The socket, the game id, the facts source and the reply budgets are shared variables without a
 * lock, so calls must not overlap. openGameFinder binds the socket and resets the id and budgets;
 * answerFinderQueries then has to be called again and again, as it never waits for a datagram. A
 * query passes through finderAnswer, which builds the reply, and then the asker's budget, which
 * decides whether it is sent.
 */
#include "host/network/game_finder.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "host/network/socket_kit.h"
#include "host/system/ticks.h"
#include "host/system/version.h"

namespace starwake::host {

namespace {

constexpr uint64_t NS_PER_TOKEN = NS_PER_SECOND / FINDER_REPLIES_PER_SECOND;

int finderSocket = -1;
uint32_t gameId = 0;
FinderFactsSource factsSource = nullptr;

// The reply budgets, one per asking address: a flood from one machine
// spends its own budget and hides the game from nobody else. A new address
// takes the place of the one heard from least recently.
struct AddressBudget {
    bool used = false;
    uint32_t address = 0;  // IPv4, network byte order
    uint64_t lastAskedNs = 0;
    ReplyBudget budget;
};
std::array<AddressBudget, FINDER_ADDRESSES> budgets;

// Looks through the whole table for the address, noting on the way the slot to use if it is
// missing: the first free one, or else the one with the oldest lastAskedNs. With slots last asked
// at 50, 20 and 70, the second is replaced. The newcomer gets a fresh budget, not what the
// previous address had left.
ReplyBudget& budgetOf(uint32_t address, uint64_t nowNs) {
    AddressBudget* place = &budgets[0];
    for (AddressBudget& b : budgets) {
        if (b.used && b.address == address) {
            // Updated even if take then refuses, so an address that keeps asking holds on to its
            // spent budget.
            b.lastAskedNs = nowNs;
            return b.budget;
        }
        if (!b.used) {
            if (place->used) place = &b;
        } else if (place->used && b.lastAskedNs < place->lastAskedNs) {
            place = &b;
        }
    }
    *place = AddressBudget{};
    place->used = true;
    place->address = address;
    place->lastAskedNs = nowNs;
    return place->budget;
}

}  // namespace

bool ReplyBudget::take(uint64_t nowNs) {
    if (!started) {
        started = true;
        lastNs = nowNs;
    }
    if (nowNs > lastNs) {
        const uint64_t earned = (nowNs - lastNs) / NS_PER_TOKEN;
        // Compared before earned is narrowed to 32 bits. At the cap, the surplus time is
        // forfeited.
        if (tokens + earned >= FINDER_REPLY_BURST) {
            tokens = FINDER_REPLY_BURST;
            lastNs = nowNs;
        } else {
            tokens += static_cast<uint32_t>(earned);
            // Moves on only by the time paid out, so the remainder counts towards the next token.
            // If a token cost 100 ns, 250 ns would earn two and leave 50; setting lastNs to nowNs
            // would starve a frequent asker.
            lastNs += earned * NS_PER_TOKEN;
        }
    }
    if (tokens == 0) return false;
    --tokens;
    return true;
}

bool finderAnswer(const uint8_t* datagram, std::size_t size, const FinderFacts& facts, uint32_t id,
                  std::array<uint8_t, FINDER_REPLY_SIZE>* reply) {
    FinderQuery query;
    if (!parseFinderQuery(datagram, size, &query)) return false;
    if (FINDER_REPLY_SIZE > size) return false;  // never more than was asked with
    // Checked before the counts are narrowed to one byte, where 257 would turn into 1.
    if (facts.playerCount < 1 || facts.playerCount > FINDER_MAX_PILOTS || facts.pilotsJoined < 1 ||
        facts.pilotsJoined > facts.playerCount) {
        return false;  // a game in no state to be described
    }
    FinderReply r;
    r.nonce = query.nonce;
    r.gameId = id;
    r.playing = facts.playing;
    r.pilotsJoined = static_cast<uint8_t>(facts.pilotsJoined);
    r.playerCount = static_cast<uint8_t>(facts.playerCount);
    r.gameType = facts.gameType;
    r.gameLimit = facts.gameLimit;
    r.version = HOST_VERSION_TEXT;
    // strnlen stops at the array's end, so a name that fills it without a zero is still read
    // within bounds.
    r.serverPilot.assign(facts.serverPilot, strnlen(facts.serverPilot, sizeof facts.serverPilot));
    *reply = finderReplyBytes(r);
    return true;
}

void setFinderFacts(FinderFactsSource source) { factsSource = source; }

bool openGameFinder(std::string* error) {
    closeGameFinder();
    const int port = tcpPortOf(GAME_PORT_BASE);
    if (port <= 0) {
        *error = "the port base leaves no port for game finding";
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = std::string("no UDP socket for game finding: ") + std::strerror(errno);
        return false;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        // Saved at once, since close may change errno.
        const int why = errno;
        ::close(fd);
        *error = "UDP port " + std::to_string(port) +
                 (why == EACCES ? " needs root" : " is taken by another program") +
                 ": this game cannot be found with --find";
        return false;
    }
    // Set only after bind has succeeded, so a failed opening leaves the finder closed.
    finderSocket = fd;
    gameId = std::random_device{}();
    budgets.fill(AddressBudget{});
    return true;
}

void closeGameFinder() {
    if (finderSocket >= 0) ::close(finderSocket);
    finderSocket = -1;
}

int finderFd() { return finderSocket; }

int answerFinderQueries() {
    if (finderSocket < 0) return 0;
    int answers = 0;
    int facts = 0;  // 1: current holds them, -1: the game has none to give
    FinderFacts current;
    // The limit counts dropped datagrams too, so a flood cannot hold the caller here; the rest
    // wait for the next call.
    for (int i = 0; i < FINDER_READS_PER_CALL; ++i) {
        // One byte more than a query: a longer datagram shows as longer
        // (MSG_TRUNC gives its real size) and is dropped.
        uint8_t datagram[FINDER_QUERY_SIZE + 1];
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t n =
            ::recvfrom(finderSocket, datagram, sizeof datagram, MSG_DONTWAIT | MSG_TRUNC,
                       reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // nothing more waits (or the socket failed: nothing to answer)
        }
        const auto size = static_cast<std::size_t>(n);
        FinderQuery query;
        // Malformed datagrams are dropped here, before they can cost a call to the facts source or
        // a token.
        if (size > FINDER_QUERY_SIZE || !parseFinderQuery(datagram, size, &query)) continue;
        if (fromSize != sizeof from || from.sin_family != AF_INET || from.sin_port == 0) continue;
        // The game is asked once per call, and only when someone asks.
        if (facts == 0) facts = factsSource != nullptr && factsSource(&current) ? 1 : -1;
        std::array<uint8_t, FINDER_REPLY_SIZE> reply;
        if (facts < 0 || !finderAnswer(datagram, size, current, gameId, &reply)) continue;
        const uint64_t now = monotonicNs();
        // Charged last, so only a query with a reply ready spends a token; a failed send still
        // costs it. The port is not part of the key, so finders at one address share a budget.
        if (!budgetOf(from.sin_addr.s_addr, now).take(now)) continue;
        if (::sendto(finderSocket, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&from),
                     sizeof from) == static_cast<ssize_t>(reply.size())) {
            ++answers;
        }
    }
    return answers;
}

}  // namespace starwake::host
