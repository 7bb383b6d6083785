// SPDX-License-Identifier: GPL-2.0-or-later
// Game finding: the query and reply datagrams byte by byte, what a server
// answers and what it leaves unanswered, its reply budget, and the line
// --find prints for a game. The server's socket is tried on loopback, with
// datagrams sent to 127.0.0.1 only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_options.h"
#include "host/network/find_games.h"
#include "host/network/finder_messages.h"
#include "host/network/game_finder.h"
#include "host/network/socket_kit.h"
#include "host/system/ticks.h"
#include "integration/port_base.h"

namespace starwake::host {
namespace {

using Bytes = std::vector<uint8_t>;

// Lays s at the start of a field of zeros: "Vega" in 16 bytes is 4 letters and 12 zeros. The text
// must not be longer than the field, since the copy does not check.
Bytes text(const char* s, std::size_t field) {
    Bytes b(field, 0);
    std::memcpy(b.data(), s, std::strlen(s));
    return b;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The 52 bytes are the tag, the format 1, three reserved zeros, the nonce with its low byte first
// (0x12345678 goes out as 78 56 34 12), and 40 bytes of padding that bring the query to the size
// of a reply.
const Bytes QUERY_1234 =
    join({{'S', 'W', 'F', 'Q', 1, 0, 0, 0, 0x78, 0x56, 0x34, 0x12}, Bytes(40, 0)});

FinderReply vegaReply() {
    FinderReply r;
    r.nonce = 0x12345678;
    r.gameId = 0xA1B2C3D4;
    r.playing = true;
    r.pilotsJoined = 2;
    r.playerCount = 3;
    r.gameType = -1;
    r.gameLimit = 300;
    r.version = "Starwake 1.3";
    r.serverPilot = "Vega";
    return r;
}

// By offset: 0 tag, 4 format, 5 playing, 6 pilots joined, 7 player count, 8 nonce, 12 game id, 16
// game type, 18 limit, 20 version, 36 server pilot. Numbers go low byte first: the type -1 is FF
// FF, and the limit 300, which is 0x012C, is 2C 01.
const Bytes VEGA_REPLY = join({{'S',  'W',  'F',  'R',  1,    1,    2,    3,    0x78, 0x56,
                                0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1, 0xFF, 0xFF, 0x2C, 0x01},
                               text("Starwake 1.3", 16),
                               text("Vega", 16)});

// Writer and reader are each held against fixed bytes, not against each other, so a mistake made
// alike in both would still show.
TEST(FinderMessages, QueryLayout) {
    const auto bytes = finderQueryBytes(FinderQuery{0x12345678});
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), QUERY_1234);
    FinderQuery back;
    ASSERT_TRUE(parseFinderQuery(QUERY_1234.data(), QUERY_1234.size(), &back));
    EXPECT_EQ(back.nonce, 0x12345678u);
}

TEST(FinderMessages, ReplyLayout) {
    const auto bytes = finderReplyBytes(vegaReply());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), VEGA_REPLY);
    FinderReply back;
    ASSERT_TRUE(parseFinderReply(VEGA_REPLY.data(), VEGA_REPLY.size(), &back));
    const FinderReply want = vegaReply();
    EXPECT_EQ(back.nonce, want.nonce);
    EXPECT_EQ(back.gameId, want.gameId);
    EXPECT_EQ(back.playing, want.playing);
    EXPECT_EQ(back.pilotsJoined, want.pilotsJoined);
    EXPECT_EQ(back.playerCount, want.playerCount);
    EXPECT_EQ(back.gameType, want.gameType);
    EXPECT_EQ(back.gameLimit, want.gameLimit);
    EXPECT_EQ(back.version, want.version);
    EXPECT_EQ(back.serverPilot, want.serverPilot);
}

// A text field is 16 bytes and needs a zero to end it, so 15 are left for the name: the 18
// characters here lose their "uri".
TEST(FinderMessages, LongTextsAreCutToFifteenBytes) {
    FinderReply r = vegaReply();
    r.serverPilot = "Andromeda-Centauri";
    const auto bytes = finderReplyBytes(r);
    FinderReply back;
    ASSERT_TRUE(parseFinderReply(bytes.data(), bytes.size(), &back));
    EXPECT_EQ(back.serverPilot, "Andromeda-Centa");
}

// One byte of a good datagram changed (or its size), and whether it is
// still taken.
struct Change {
    const char* what;
    // Offset in the whole datagram. The byte is written before the cut to size, so the offset must
    // lie inside the full 52 bytes even for a case with size 0.
    std::size_t at;
    uint8_t value;
    std::size_t size;  // bytes kept of it
    bool taken;
};

// Serves the reply cases too, since both datagrams are 52 bytes long.
constexpr std::size_t ALL = FINDER_QUERY_SIZE;

TEST(FinderMessages, QueriesTakenAndRefused) {
    const Change cases[] = {
        {"as sent", 0, 'S', ALL, true},
        {"another nonce", 11, 0xFF, ALL, true},
        {"wrong tag", 3, 'R', ALL, false},
        {"another format", 4, 2, ALL, false},
        {"reserved byte set", 5, 1, ALL, false},
        {"last reserved byte set", 7, 1, ALL, false},
        {"padding set", 12, 1, ALL, false},
        {"last padding byte set", 51, 1, ALL, false},
        {"one byte short", 0, 'S', 51, false},
        {"the header only", 0, 'S', 12, false},
        {"empty", 0, 'S', 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes q = QUERY_1234;
        q[c.at] = c.value;
        q.resize(c.size);
        FinderQuery parsed;
        EXPECT_EQ(parseFinderQuery(q.data(), q.size(), &parsed), c.taken);
    }
    Bytes longer = QUERY_1234;
    longer.push_back(0);
    FinderQuery parsed;
    EXPECT_FALSE(parseFinderQuery(longer.data(), longer.size(), &parsed));
}

TEST(FinderMessages, RepliesTakenAndRefused) {
    // The reply changed here has 2 of 3 pilots joined, so 3 joined is still taken and 4 is
    // refused; a player count of 0 or above 9 is refused as well. Byte 45 lies in the pilot field,
    // which begins at 36, past the zero at 40 that ends "Vega", so it does not matter.
    const Change cases[] = {
        {"as sent", 0, 'S', ALL, true},
        {"waiting", 5, 0, ALL, true},
        {"all joined", 6, 3, ALL, true},
        {"nine pilots", 7, 9, ALL, true},
        {"junk after the name's zero", 45, 'x', ALL, true},
        {"a query's tag", 3, 'Q', ALL, false},
        {"another format", 4, 0, ALL, false},
        {"unknown state", 5, 2, ALL, false},
        {"nobody joined", 6, 0, ALL, false},
        {"more joined than the count", 6, 4, ALL, false},
        {"no pilots", 7, 0, ALL, false},
        {"ten pilots", 7, 10, ALL, false},
        {"one byte short", 0, 'S', 51, false},
        {"a query's size plus one", 0, 'S', 53, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes r = VEGA_REPLY;
        r[c.at] = c.value;
        r.resize(c.size);
        FinderReply parsed;
        EXPECT_EQ(parseFinderReply(r.data(), r.size(), &parsed), c.taken);
        if (c.taken) {
            EXPECT_EQ(parsed.serverPilot, "Vega");
        }
    }
    // The version begins at 20 and the pilot at 36. With all 16 bytes filled a field has no end,
    // and the reader refuses the reply rather than cut the text.
    for (const std::size_t field : {std::size_t{20}, std::size_t{36}}) {
        Bytes r = VEGA_REPLY;
        std::memset(r.data() + field, 'A', 16);  // no zero in the field
        FinderReply parsed;
        EXPECT_FALSE(parseFinderReply(r.data(), r.size(), &parsed)) << "field at " << field;
    }
}

FinderFacts threePilotFacts() {
    FinderFacts f;
    std::strcpy(f.serverPilot, "Vega");
    f.pilotsJoined = 2;
    f.playerCount = 3;
    f.gameType = 2;
    f.gameLimit = 5;
    return f;
}

TEST(GameFinder, AnswerEchoesTheQueryAndNeverOutweighsIt) {
    std::array<uint8_t, FINDER_REPLY_SIZE> reply{};
    ASSERT_TRUE(finderAnswer(QUERY_1234.data(), QUERY_1234.size(), threePilotFacts(), 77, &reply));
    EXPECT_LE(reply.size(), QUERY_1234.size());
    FinderReply parsed;
    ASSERT_TRUE(parseFinderReply(reply.data(), reply.size(), &parsed));
    EXPECT_EQ(parsed.nonce, 0x12345678u);
    EXPECT_EQ(parsed.gameId, 77u);
    EXPECT_EQ(parsed.version, HOST_VERSION_TEXT);
    EXPECT_EQ(parsed.serverPilot, "Vega");
    EXPECT_FALSE(parsed.playing);
    EXPECT_EQ(parsed.pilotsJoined, 2);
    EXPECT_EQ(parsed.playerCount, 3);
    EXPECT_EQ(parsed.gameType, 2);
    EXPECT_EQ(parsed.gameLimit, 5);
}

TEST(GameFinder, FactsOutsideTheGamesRangeGetNoAnswer) {
    // In order: no player count, nobody joined, more joined than the count, a count above 9, and a
    // negative number. The facts are signed 16-bit while the reply has one byte for each, so -1
    // has to be caught before it is narrowed to 255.
    const struct { int16_t joined, count; } cases[] = {{1, 0}, {0, 2}, {3, 2}, {1, 10}, {-1, 3}};
    for (const auto& c : cases) {
        FinderFacts f = threePilotFacts();
        f.pilotsJoined = c.joined;
        f.playerCount = c.count;
        std::array<uint8_t, FINDER_REPLY_SIZE> reply{};
        EXPECT_FALSE(finderAnswer(QUERY_1234.data(), QUERY_1234.size(), f, 1, &reply))
            << c.joined << " of " << c.count;
    }
}

TEST(GameFinder, ReplyBudgetIsATokenBucket) {
    constexpr uint64_t T0 = 5'000'000'000;
    constexpr uint64_t TOKEN_NS = NS_PER_SECOND / FINDER_REPLIES_PER_SECOND;
    // Moments, and how many answers are allowed at each when asked for many.
    const struct {
        uint64_t at;
        uint32_t allowed;
    } steps[] = {
        {T0, FINDER_REPLY_BURST},                         // a full bucket at the start
        {T0 + TOKEN_NS - 1, 0},                           // not yet a token's worth
        {T0 + TOKEN_NS, 1},                               // one token earned
        {T0 + TOKEN_NS + 3 * TOKEN_NS, 3},                // three more
        {T0 + TOKEN_NS, 0},                               // the clock going back earns nothing
        {T0 + 3600 * NS_PER_SECOND, FINDER_REPLY_BURST},  // a long rest fills it, no more
    };
    // One budget runs through the steps, so their order matters. The refused calls at TOKEN_NS - 1
    // must not restart the wait, or the token due 1 ns later would not come. The moments are
    // unsigned, so on the step back in time a plain subtraction would wrap round to a huge rest
    // and fill the bucket.
    ReplyBudget budget;
    for (const auto& s : steps) {
        uint32_t given = 0;
        // Asking 100 times at one moment empties the bucket, so the next step starts from nothing.
        for (int i = 0; i < 100; ++i) given += budget.take(s.at) ? 1 : 0;
        EXPECT_EQ(given, s.allowed) << "at " << s.at - T0 << " ns";
    }
}

// What --find prints for a game: the address, the server pilot, the state,
// the game type's end rule and the version.
TEST(FoundGames, OneLineAGame) {
    struct Case {
        // What limit counts depends on type: kills of one pilot for 2, kills in all for 3, minutes
        // for 4. Types 0 and 1 leave it out of the line, and 7 has no rule to print, so its number
        // and limit appear bare.
        int16_t type, limit;
        bool playing;
        std::string pilot;
        std::string line;
    };
    // The last pilot name holds terminal control bytes, which must come out as visible escapes;
    // both bytes of the pair C2 9B are escaped too. Its literal is split after 9b because the 1
    // that follows would be read as a further hex digit.
    const Case cases[] = {
        {0, 0, false, "Vega",
         "10.0.0.7  \"Vega\"  waiting, 2 of 3 pilots  game type 0: anyone may end it with Esc  "
         "Starwake 1.3"},
        {1, 0, true, "Vega",
         "10.0.0.7  \"Vega\"  playing, 2 of 3 pilots  game type 1: only the server ends it  "
         "Starwake 1.3"},
        {2, 5, false, "Vega",
         "10.0.0.7  \"Vega\"  waiting, 2 of 3 pilots  game type 2: until one pilot has 5 kills  "
         "Starwake 1.3"},
        {3, 20, false, "Vega",
         "10.0.0.7  \"Vega\"  waiting, 2 of 3 pilots  game type 3: until 20 kills in all  "
         "Starwake 1.3"},
        {4, 10, false, "Vega",
         "10.0.0.7  \"Vega\"  waiting, 2 of 3 pilots  game type 4: 10 minutes  Starwake 1.3"},
        {7, -2, false, "Vega",
         "10.0.0.7  \"Vega\"  waiting, 2 of 3 pilots  game type 7, limit -2  Starwake 1.3"},
        {0, 0, false,
         "\x1b[2J\x9b"
         "1;1H\xc2\x9b",
         "10.0.0.7  \"\\x1B[2J\\x9B1;1H\\xC2\\x9B\"  waiting, 2 of 3 pilots  game type 0: "
         "anyone may end it with Esc  Starwake 1.3"},
    };
    for (const auto& c : cases) {
        FoundGame g{"10.0.0.7", vegaReply()};
        g.facts.gameType = c.type;
        g.facts.gameLimit = c.limit;
        g.facts.playing = c.playing;
        g.facts.serverPilot = c.pilot;
        EXPECT_EQ(describeFoundGame(g), c.line);
    }
}

// The server's socket on loopback: datagrams from a finder's socket of the
// test, answered by explicit calls.
bool giveThreePilots(FinderFacts* f) {
    *f = threePilotFacts();
    return true;
}
bool giveNothing(FinderFacts*) { return false; }

// Nothing is answered until a test calls answerFinderQueries, so queries can be lined up first and
// the answers of each call counted.
class FinderSocket : public ::testing::Test {
protected:
    void SetUp() override {
        const int base = starwake::testing::freePortBase();
        ASSERT_GT(base, 0);
        SocketKitSettings s;
        s.portBase = base;
        // The kit gets its port base before a port is asked for and the finder is opened. The
        // finder listens on the UDP port with the same number that tcpPortOf gives.
        installSocketKit(s);
        port = tcpPortOf(GAME_PORT_BASE);
        setFinderFacts(giveThreePilots);
        std::string error;
        ASSERT_TRUE(openGameFinder(&error)) << error;
        finder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(finder, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    }
    // Runs after a failed SetUp too, so finder may still be -1. After the test of a taken port,
    // closeGameFinder is called with no socket open.
    void TearDown() override {
        closeGameFinder();
        setFinderFacts(nullptr);
        if (finder >= 0) ::close(finder);
    }

    // An empty datagram is a real one in UDP, so it is sent like the others. A failed assertion
    // ends this helper only, not the test that called it.
    void send(const Bytes& datagram) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::sendto(finder, datagram.data(), datagram.size(), 0,
                           reinterpret_cast<sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(datagram.size()));
    }

    static Bytes query(uint32_t nonce) {
        const auto q = finderQueryBytes(FinderQuery{nonce});
        return Bytes(q.begin(), q.end());
    }

    // The datagrams that have come back so far (on loopback an answer is
    // there as soon as answerFinderQueries returns).
    std::vector<Bytes> replies() const {
        std::vector<Bytes> got;
        for (;;) {
            uint8_t buffer[2048];
            // With MSG_DONTWAIT an empty queue ends the loop with -1 instead of blocking. A result
            // of 0 is an empty datagram and is kept. The buffer is far larger than a reply, so one
            // that grew too long would show.
            const ssize_t n = ::recv(finder, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0) return got;
            got.emplace_back(buffer, buffer + n);
        }
    }

    // Gives 0 for a reply that does not parse, so the tests compare with nonces above 0.
    static uint32_t nonceOf(const Bytes& reply) {
        FinderReply r;
        return parseFinderReply(reply.data(), reply.size(), &r) ? r.nonce : 0;
    }

    int port = 0;
    int finder = -1;
};

TEST_F(FinderSocket, AnswersOnlyWellFormedQueriesWithNoMoreThanTheyCarried) {
    Bytes padded = query(1);
    padded.push_back(0);
    Bytes short_ = query(3);
    short_.pop_back();
    Bytes otherFormat = query(2);
    otherFormat[4] = 2;
    const auto reply = finderReplyBytes(vegaReply());
    const struct {
        const char* what;
        Bytes datagram;
    } ignored[] = {
        {"empty", {}},
        {"one byte short", short_},
        {"one byte over", padded},
        {"a large datagram", Bytes(1400, 0x41)},
        {"another format", otherFormat},
        {"a reply", Bytes(reply.begin(), reply.end())},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
    };
    uint32_t nonce = 100;
    // Each bad datagram is followed by a good query before the call. One answer with that query's
    // nonce shows that the bad one got none and did not stop the reading. The nonce goes up each
    // round, so an answer left from an earlier one would not match.
    for (const auto& c : ignored) {
        SCOPED_TRACE(c.what);
        send(c.datagram);
        send(query(++nonce));  // the answer that must be the only one
        EXPECT_EQ(answerFinderQueries(), 1);
        const auto got = replies();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].size(), FINDER_QUERY_SIZE);
        EXPECT_EQ(nonceOf(got[0]), nonce);
    }
}

TEST_F(FinderSocket, NoFactsNoAnswer) {
    for (const FinderFactsSource source : {FinderFactsSource{nullptr}, &giveNothing}) {
        setFinderFacts(source);
        send(query(5));
        EXPECT_EQ(answerFinderQueries(), 0);
        EXPECT_TRUE(replies().empty());
    }
    // The two queries sent without facts were read and dropped, so just the new one is answered
    // now.
    setFinderFacts(giveThreePilots);
    send(query(6));
    EXPECT_EQ(answerFinderQueries(), 1);
    EXPECT_EQ(replies().size(), 1u);
}

TEST_F(FinderSocket, AnswersAtABoundedRate) {
    constexpr int ASKED = 48;
    // Fewer queries than one call reads, so it is the reply budget that stops the answers and not
    // the read limit.
    static_assert(ASKED < FINDER_READS_PER_CALL);
    for (int i = 0; i < ASKED; ++i) send(query(static_cast<uint32_t>(1000 + i)));
    // The clock starts after the sending: the bucket is full by then and holds no more than its
    // burst, so only the time spent answering can add tokens. The + 1 in the bound below allows
    // for rounding down.
    const auto start = std::chrono::steady_clock::now();
    const int answered = answerFinderQueries();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A full bucket, plus whatever the time spent answering earned.
    EXPECT_GE(answered, static_cast<int>(FINDER_REPLY_BURST));
    EXPECT_LE(answered,
              static_cast<int>(FINDER_REPLY_BURST + seconds * FINDER_REPLIES_PER_SECOND) + 1);
    const auto got = replies();
    EXPECT_EQ(static_cast<int>(got.size()), answered);
    // The first come are the ones answered.
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(nonceOf(got[i]), 1000 + i);
}

TEST_F(FinderSocket, AFloodIsReadAFewDatagramsAtATime) {
    // The limit counts datagrams read, not answers given, so one-byte junk uses it up as well. The
    // good query is last and stays in the socket's buffer until the second call.
    for (int i = 0; i < FINDER_READS_PER_CALL; ++i) send({'x'});
    send(query(9));
    EXPECT_EQ(answerFinderQueries(), 0);  // the flood fills this call's reads
    EXPECT_EQ(answerFinderQueries(), 1);  // the query waits for the next
    const auto got = replies();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(nonceOf(got[0]), 9u);
}

TEST_F(FinderSocket, APortTakenIsReported) {
    // SetUp has opened the server on this port, so it must be closed before the test's own socket
    // can bind there.
    closeGameFinder();
    const int holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The address stays 0, the wildcard, so the port is taken on each local IPv4 address, loopback
    // included.
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    std::string error;
    EXPECT_FALSE(openGameFinder(&error));
    EXPECT_EQ(finderFd(), -1);
    EXPECT_EQ(error, "UDP port " + std::to_string(port) +
                         " is taken by another program: this game cannot be found with --find");
    ::close(holder);
}

}  // namespace
}  // namespace starwake::host
