/*
 * Asks the local network which games are there and turns the answers into lines of text. findGames
 * sends one query, with a random nonce, to each destination and then reads replies on the same
 * socket until a deadline, keeping those that parse, carry the nonce and come from the port asked.
 * noteReply folds them into one entry per game id, and the sorted entries become the caller's
 * list. runFind wraps this for the command line and maps the outcome to an exit status.
 */
#include "host/network/find_games.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "base/printable.h"
#include "host/system/ticks.h"

namespace starwake::host {

namespace {

// Where the query goes: 127.0.0.1 and the broadcast address of every IPv4
// interface that is up, each once.
std::vector<in_addr_t> queryDestinations() {
    // Loopback goes in first, so a server on this machine is still asked when the interfaces
    // cannot be listed.
    std::vector<in_addr_t> to = {htonl(INADDR_LOOPBACK)};
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return to;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        // IFF_BROADCAST has to be checked before ifa_broadaddr is read: on Linux that field shares
        // its storage with a point-to-point link's peer address.
        if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_BROADCAST) == 0) continue;
        if (i->ifa_broadaddr == nullptr || i->ifa_broadaddr->sa_family != AF_INET) continue;
        const in_addr_t b = reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr;
        // Two interfaces on the same network share a broadcast address, which would otherwise get
        // the query twice.
        if (std::find(to.begin(), to.end(), b) == to.end()) to.push_back(b);
    }
    ::freeifaddrs(list);
    return to;
}

std::string dotted(in_addr_t address) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = address;
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// Addresses are kept in network byte order; ntohl brings the first octet to the top, so 0x7F000001
// shifts down to 127.
bool isLoopback(in_addr_t address) { return (ntohl(address) >> 24) == 127; }

struct Heard {
    in_addr_t from;
    FinderReply facts;
};

// The one reply of each game: a LAN address wins over loopback, since the
// others on the LAN can use it too.
void noteReply(std::vector<Heard>* heard, in_addr_t from, const FinderReply& facts) {
    for (auto& h : *heard) {
        if (h.facts.gameId != facts.gameId) continue;
        // Only loopback gives way. Between two LAN addresses of one game the first heard stays,
        // and later replies are dropped.
        if (isLoopback(h.from) && !isLoopback(from)) h = {from, facts};
        return;
    }
    heard->push_back({from, facts});
}

// The end rule of a game type in a few words, as the game's usage text says it.
std::string gameTypeText(int16_t type, int16_t limit) {
    const std::string y = std::to_string(limit);
    switch (type) {
        case 0: return "game type 0: anyone may end it with Esc";
        case 1: return "game type 1: only the server ends it";
        case 2: return "game type 2: until one pilot has " + y + " kills";
        case 3: return "game type 3: until " + y + " kills in all";
        case 4: return "game type 4: " + y + " minutes";
        // parseFinderReply does not limit the type, so an unknown one is shown by its number.
        default: return "game type " + std::to_string(type) + ", limit " + y;
    }
}

}  // namespace

bool findGames(int port, int waitMs, std::vector<FoundGame>* games, std::string* error) {
    games->clear();
    if (port < 1 || port > 65535) {
        *error = "no UDP port " + std::to_string(port) + " to ask on";
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = std::string("no UDP socket: ") + std::strerror(errno);
        return false;
    }
    // Without SO_BROADCAST, Linux refuses a send to a broadcast address.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    FinderQuery query;
    query.nonce = std::random_device{}();
    const auto bytes = finderQueryBytes(query);
    int sent = 0;
    int lastError = 0;
    // All destinations get the same nonce, so one server may answer several times; noteReply
    // merges those answers by game id.
    for (const in_addr_t to : queryDestinations()) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = to;
        if (::sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a),
                     sizeof a) == static_cast<ssize_t>(bytes.size())) {
            ++sent;
        } else {
            lastError = errno;  // an interface that cannot broadcast: the others may
        }
    }
    // One successful send is enough to go on; lastError matters only when every send failed.
    if (sent == 0) {
        ::close(fd);
        *error = std::string("no query could be sent: ") + std::strerror(lastError);
        return false;
    }
    std::vector<Heard> heard;
    const uint64_t deadline = monotonicNs() + static_cast<uint64_t>(waitMs) * 1000000u;
    for (;;) {
        const uint64_t now = monotonicNs();
        if (now >= deadline) break;
        pollfd p{fd, POLLIN, 0};
        // Rounded up to whole milliseconds: with 1 ns left this gives 1. Rounding down would give
        // 0, and the loop would spin without sleeping through the last millisecond.
        const int left = static_cast<int>((deadline - now + 999999u) / 1000000u);
        if (::poll(&p, 1, left) <= 0) continue;  // the deadline, or a signal: look at the clock
        uint8_t datagram[FINDER_REPLY_SIZE + 1];
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        // MSG_TRUNC makes the call return the datagram's real length, so an oversized one fails
        // the size test below instead of being parsed by its first bytes.
        const ssize_t n = ::recvfrom(fd, datagram, sizeof datagram, MSG_DONTWAIT | MSG_TRUNC,
                                     reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (n < 0 || static_cast<std::size_t>(n) > FINDER_REPLY_SIZE) continue;
        FinderReply facts;
        if (!parseFinderReply(datagram, static_cast<std::size_t>(n), &facts)) continue;
        if (facts.nonce != query.nonce || fromSize != sizeof from || from.sin_family != AF_INET ||
            ntohs(from.sin_port) != port) {
            continue;  // not an answer to this query
        }
        noteReply(&heard, from.sin_addr.s_addr, facts);
    }
    ::close(fd);
    // Compared in host byte order, so that addresses sort by their first octet, then the second
    // and so on.
    std::sort(heard.begin(), heard.end(),
              [](const Heard& a, const Heard& b) { return ntohl(a.from) < ntohl(b.from); });
    for (const auto& h : heard) games->push_back({dotted(h.from), h.facts});
    // An empty list still counts as success; runFind tells the two cases apart.
    return true;
}

std::string describeFoundGame(const FoundGame& game) {
    const FinderReply& f = game.facts;
    const std::string pilots =
        std::to_string(f.pilotsJoined) + " of " + std::to_string(f.playerCount) + " pilots";
    return game.address + "  \"" + printable(f.serverPilot) + "\"  " +
           (f.playing ? "playing, " : "waiting, ") + pilots + "  " +
           gameTypeText(f.gameType, f.gameLimit) + "  " + printable(f.version);
}

int runFind(int lobbyPort, std::FILE* out) {
    std::vector<FoundGame> games;
    std::string error;
    if (!findGames(lobbyPort, FIND_WAIT_MS, &games, &error)) {
        std::fprintf(stderr, "starwake: --find: %s\n", error.c_str());
        return 2;
    }
    for (const auto& game : games) std::fprintf(out, "%s\n", describeFoundGame(game).c_str());
    if (games.empty()) {
        std::fprintf(out, "No game found on the local network (UDP port %d).\n", lobbyPort);
        return 1;
    }
    return 0;
}

}  // namespace starwake::host
