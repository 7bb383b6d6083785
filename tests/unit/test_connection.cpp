// SPDX-License-Identifier: GPL-2.0-or-later
// The connection helpers over a scripted kit: start-up, the error drain,
// opens and name lookups with other connections' events in the queue, whole
// texts and blocks, and the read with its time-out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/game.h"
#include "net/connection.h"
#include "net/kit_errors.h"
#include "support/fresh_game.h"
#include "support/scripted_kit.h"

namespace starwake {
namespace {

using testing::ScriptedEvent;
using testing::ScriptedKit;

class Connection : public testing::FreshGame {
protected:
    void SetUp() override {
        FreshGame::SetUp();
        // Comes after the base set-up, so the scripted kit is the one in place when the test body
        // starts.
        testing::installScriptedKit(kit);
    }
    // The scripted kit is a member and dies with the fixture, so the global tcpKit must stop
    // referring to it before then.
    void TearDown() override { tcpKit = noNetworkKit(); }
    // Only queues the report, with the code as the event's data. Nothing is printed until a helper
    // drains the errors.
    void postError(int code) { kit.post(EVENT_CLASS_ERROR, EVENT_ERROR_REPORT, code); }

    ScriptedKit kit;
};

// ---------------------------------------------------------------- errors

TEST(ErrorTexts, EveryCodeOfTheTableAndUnknownOnes) {
    // Besides the listed codes, the rows take gaps between neighbours (402 between 401 and 403), a
    // code just past the end (909) and negative ones. All of these, and 0, must give the fallback
    // text and not a neighbour's.
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "Error unknown"},
        {100, "Network jammed, probable break in wire"},
        {101, "Could not initialize hardware level network driver"},
        {102, "ERROR: The conflicting machine is using the same IP number"},
        {103, "RARP request failed, an IP number is required"},
        {300, "Bad IP checksum"},
        {301, "IP packet not for me"},
        {302, "IP packet with options received"},
        {303, "IP: unknown higher layer protocol"},
        {304, "IP: fragmented packet received, frags not supported"},
        {400, "TCP: bad checksum"},
        {401, "ACK invalid for TCP syn sent"},
        {403, "TCP in unknown state"},
        {404, "Invalid port for TCPsend"},
        {405, "TCP connection reset by other host"},
        {406, "Null port specified for ackandtrans"},
        {407, "Packet received for invalid port -- reset sent"},
        {500, "No internal TCP ports available"},
        {501, "Warning: Event queue filled, probably non-fatal"},
        {504, "Local host or gateway not responding"},
        {505, "Memory allocation error, cannot open port"},
        {506, "Not allowed to connect to broadcast address"},
        {507, "Reset received: syn sent, host is refusing connection"},
        {600, "ICMP:\tEcho reply"},
        {603, "ICMP:\tDestination unreachable"},
        {604, "ICMP:\tSource Quench"},
        {605, "ICMP:\tRedirect, another gateway is more efficient"},
        {608, "ICMP:\tEcho requested (ping requested)"},
        {611, "ICMP:\tTime Exceeded on Packet"},
        {612, "ICMP:\tParameter problem in IP"},
        {613, "ICMP:\tTimestamp request"},
        {614, "ICMP:\tTimestamp reply"},
        {615, "ICMP:\tInformation request"},
        {616, "ICMP:\tInformation reply"},
        {699, "ICMP: Checksum error"},
        {700, "Bad UDP checksum"},
        {800, "Domain: Name request to server failed"},
        {801, "Domain: Using default domain"},
        {802, "Domain: name does not exist"},
        {803, "Domain: UDP name server did not resolve the name"},
        {804, "Domain: name server failed, unknown reason"},
        {805, "Host machine not in configuration file"},
        {806, "Missing IP number, requires domain lookup"},
        {900, "Session: Cannot find or open configuration file"},
        {901, "Session: Cannot allocate memory for processing"},
        {902, "Session: Invalid keyword in configuration file"},
        {903, "Session: Element too long (>200), maybe missing quote"},
        {904, "Session: Probable missing quote marks, a field must be on one line"},
        {905, "Session: 'name' field required before other machine entries"},
        {906, "Session: Syntax error, invalid IP number"},
        {907, "Session: Syntax error, Subnet mask invalid"},
        {908, "Session: Syntax error, IP address for this PC is invalid"},
        // Codes the table does not list.
        {1, "Error unknown"},
        {402, "Error unknown"},
        {502, "Error unknown"},
        {909, "Error unknown"},
        {-1, "Error unknown"},
        {-1000000, "Error unknown"},
    };
    // The texts are compared by content, not by address; the streamed code tells which row failed.
    for (const auto& c : cases) EXPECT_STREQ(kitErrorText(c.code), c.text) << c.code;
}

// Which reports a player sees: the routine ones only with -X.
TEST_F(Connection, DrainHidesTheRoutineCodesUnlessDebugging) {
    // The rows sit on both sides of each border: 299 is shown and 300 hidden, 499 hidden and 500
    // shown, 599 shown and 600 hidden, 699 hidden and 700 shown. In the 800s the hidden codes are
    // single ones: 801, 805 and 806 are hidden while 800, 802, 804 and 807 are shown.
    const struct {
        int code;
        bool hidden;
    } cases[] = {
        {100, false}, {299, false}, {300, true},  {304, true},  {399, true},  {400, true},
        {405, true},  {499, true},  {500, false}, {507, false}, {599, false}, {600, true},
        {603, true},  {699, true},  {700, false}, {800, false}, {801, true},  {802, false},
        {804, false}, {805, true},  {806, true},  {807, false}, {900, false}, {902, false},
    };
    for (int debug = 0; debug <= 1; ++debug) {
        for (const auto& c : cases) {
            netDebug = static_cast<int16_t>(debug);
            postError(c.code);
            ::testing::internal::CaptureStdout();
            ::testing::internal::CaptureStderr();
            drainErrors();
            const std::string out = ::testing::internal::GetCapturedStdout();
            const std::string err = ::testing::internal::GetCapturedStderr();
            // Code 300, for example, must print nothing with debug 0 and "Bad IP checksum" with
            // debug 1. Codes without a text of their own, such as 299, are still shown, as "Error
            // unknown".
            const bool shown = debug == 1 || !c.hidden;
            EXPECT_EQ(err, shown ? std::string(kitErrorText(c.code)) + "\n" : "")
                << c.code << " debug " << debug;
            EXPECT_EQ(out, "");
            // A hidden report is taken off the queue as well; otherwise it would turn up later,
            // once debugging is switched on.
            EXPECT_TRUE(kit.queue.empty());
        }
    }
}

TEST_F(Connection, DrainPrintsEveryQueuedReportInOrderAndLeavesOtherEvents) {
    // A negative code stands for a text the kit has composed itself. kitErrorText knows only
    // "Error unknown" for negative codes, so the expected line shows that the drain uses the kit's
    // text here.
    const int line = -3;
    kit.composed[line] = "Config file: error at line    7";
    kit.post(EVENT_CLASS_CONNECTION, CONDATA, 2);
    // 405 is one of the routine codes and debugging is off, so it is consumed without a line in
    // the expected output.
    postError(405);
    postError(line);
    kit.post(EVENT_CLASS_LOOKUP, EVENT_LOOKUP_DONE, 0);
    postError(902);
    postError(507);
    ::testing::internal::CaptureStderr();
    drainErrors();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Config file: error at line    7\n"
              "Session: Invalid keyword in configuration file\n"
              "Reset received: syn sent, host is refusing connection\n");
    // The drain asks for the error class alone: the connection and lookup events that lay between
    // the reports stay queued in their old order.
    EXPECT_EQ(kit.queue, (std::deque<ScriptedEvent>{{EVENT_CLASS_CONNECTION, CONDATA, 2},
                                                    {EVENT_CLASS_LOOKUP, EVENT_LOOKUP_DONE, 0}}));
}

TEST_F(Connection, NextEventDrainsTheErrorsFirst) {
    postError(507);
    kit.post(EVENT_CLASS_CONNECTION, CONOPEN, 4);
    int eventClass = 0;
    int data = 0;
    ::testing::internal::CaptureStderr();
    // The return value is the event itself, while its class and data come back through the
    // pointers. The report posted earlier is printed on the way and never returned as an event.
    EXPECT_EQ(nextEvent(EVENT_CLASS_CONNECTION, &eventClass, &data), CONOPEN);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Reset received: syn sent, host is refusing connection\n");
    EXPECT_EQ(eventClass, EVENT_CLASS_CONNECTION);
    EXPECT_EQ(data, 4);
    // With the queue empty the answer is 0, which callers can take as "no event".
    EXPECT_EQ(nextEvent(EVENT_CLASS_CONNECTION, &eventClass, &data), 0);
}

TEST_F(Connection, DebugPrintWritesTheTextUnchangedOnlyWhileDebugging) {
    ::testing::internal::CaptureStderr();
    debugPrint("ICMP: source quench received");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    netDebug = 1;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    debugPrint("memory allocation error.\r\n");
    // The percent sign must come out as it is: the text is not used as a format. No line end is
    // added either, so the two texts run on directly after the first one's own "\r\n".
    debugPrint("100%d");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "memory allocation error.\r\n100%d");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// ---------------------------------------------------------------- start-up

TEST_F(Connection, StartNetworkHandsTheVariableToTheKit) {
    ::setenv("CONFIG.TEL", "/games/starwake/lan.tel", 1);
    startNetwork();
    ::unsetenv("CONFIG.TEL");
    EXPECT_EQ(kit.configFile, "/games/starwake/lan.tel");
    EXPECT_EQ(kit.calls, std::vector<std::string>{"init"});

    // Both records are wiped so that the second start-up, now without the variable, is judged by
    // its own single "init" and not by what the first one left.
    kit.configFile.clear();
    kit.calls.clear();
    startNetwork();
    EXPECT_EQ(kit.configFile, "");
    EXPECT_EQ(kit.calls, std::vector<std::string>{"init"});
}

// Each failure stops the program with the same words; the queued reports of
// a bad configuration file are not printed. A failed RARP, which leaves the
// kit running, shuts it down before the fatal end shuts it down again.
TEST_F(Connection, StartNetworkFailuresAreFatal) {
    for (int result : {-1, -2, -3, -5}) {
        kit.initResult = result;
        // Queued to show that it stays silent: the pattern below is anchored at both ends, so a
        // printed report would make it fail. The exits happen in child processes, so this kit's
        // own queue is never drained and gains one report per round.
        postError(902);
        // An exit code can carry the count because the atexit handler leaves through _Exit with 40
        // plus the number of shutdowns: 42 for result -2 and 41 for the others. The handler has to
        // be a plain function without captures, so it reaches the kit through
        // testing::scriptedKit.
        const int expectedShutdowns = result == -2 ? 2 : 1;
        // The statement runs in a child process. The exit with 99 is reached only if startNetwork
        // returns, which the check for status 1 then reports as a failure.
        EXPECT_EXIT(
            {
                startNetwork();
                std::exit(99);
            },
            [&](int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 1; },
            "^\nError: network initialization failed.\n$")
            << result;
        // The shutdown count is seen from the child through its exit code.
        EXPECT_EXIT(
            {
                std::atexit([] { std::_Exit(40 + testing::scriptedKit->shutdownCalls); });
                startNetwork();
            },
            ::testing::ExitedWithCode(40 + expectedShutdowns), "")
            << result;
    }
}

TEST_F(Connection, FatalErrorFormatsAndShutsTheKitDown) {
    // The caller passes only the bare message; the leading line end, the "Error: " and the closing
    // line end are added by fatalError.
    EXPECT_EXIT(fatalError("domain lookup failed for %s.", "vega"), ::testing::ExitedWithCode(1),
                "^\nError: domain lookup failed for vega.\n$");
}

// ---------------------------------------------------------------- names

TEST_F(Connection, ResolveHostFromTheConfigurationNeedsNoLookup) {
    netDebug = 1;
    ::testing::internal::CaptureStdout();
    // The kit's own record is handed back, not a copy. The call log below proves that no name
    // lookup was started for a host the configuration knows.
    EXPECT_EQ(resolveHost("server"), &kit.knownHost);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(kit.calls, std::vector<std::string>{"lookupHost server"});
}

TEST_F(Connection, ResolveHostAsksTheNameServerAndWaitsForItsAnswer) {
    // The test compares this record by address, so its contents play no part in the result.
    hostrecord found{6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 20};
    kit.lookupAnswer = nullptr;
    // A lookup event with nothing behind it yet is waited past; the event's
    // data is never compared with the lookup's id.
    kit.onGetEvent = [&](ScriptedKit& k) {
        // The hook runs as events are fetched, and getEventCalls tells how far the wait has come.
        // The first lookup event arrives while lookupAnswer is still null, so the wait has to go
        // on; the answer is in place from call 9.
        if (k.getEventCalls == 3) {
            k.post(EVENT_CLASS_CONNECTION, CONDATA, 5);  // not for a lookup wait
            k.post(EVENT_CLASS_LOOKUP, EVENT_LOOKUP_DONE, 99);
        }
        if (k.getEventCalls == 9) {
            k.lookupAnswer = &found;
            k.post(EVENT_CLASS_LOOKUP, EVENT_LOOKUP_DONE, 12345);
        }
    };
    netDebug = 1;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(resolveHost("vega.example"), &found);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Domain lookup worked\n");
    // One result query follows each of the two lookup events. Both use id 7, the one the kit gave
    // out, and not the 99 or 12345 carried by the events.
    EXPECT_EQ(kit.calls,
              (std::vector<std::string>{"lookupHost vega.example", "startNameLookup vega.example",
                                        "nameLookupResult 7", "nameLookupResult 7"}));
    // The wait asks for lookup events only, so the connection event is neither consumed nor moved.
    EXPECT_EQ(kit.queue, (std::deque<ScriptedEvent>{{EVENT_CLASS_CONNECTION, CONDATA, 5}}));
}

TEST_F(Connection, ResolveHostFails) {
    // A negative id means the lookup could not be started. No event is scripted for this case, so
    // resolveHost has to give up at once; waiting would hang the test.
    kit.nameLookupId = -1;
    EXPECT_EQ(resolveHost("nowhere"), nullptr);

    // Now the lookup does start, and it is the failure event that ends the wait.
    kit.nameLookupId = 2;
    kit.onGetEvent = [](ScriptedKit& k) {
        if (k.getEventCalls == 4) k.post(EVENT_CLASS_LOOKUP, EVENT_LOOKUP_FAILED, 2);
    };
    netDebug = 1;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(resolveHost("nowhere"), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// ---------------------------------------------------------------- opens

TEST_F(Connection, OpenWaitsForItsOwnEventAndPutsOthersBack) {
    kit.nextHandle = 3;
    // Already queued before the open, so the wait meets another connection's event first.
    kit.post(EVENT_CLASS_CONNECTION, CONDATA, 1);
    kit.onGetEvent = [](ScriptedKit& k) {
        // The open must not mistake this close for its own: the kind of event would mean failure,
        // but its data names handle 2 and not 3.
        if (k.getEventCalls == 4) k.post(EVENT_CLASS_CONNECTION, CONCLOSE, 2);
        if (k.getEventCalls == 6) k.post(EVENT_CLASS_CONNECTION, CONOPEN, 3);
    };
    netDebug = 1;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(openConnection(&kit.knownHost, 302, 302), 3);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(kit.calls.front(), "open 302 302");
    EXPECT_EQ(kit.calls[1], "poll 0");
    // Both foreign events are still queued, each once, after going round.
    EXPECT_EQ(kit.queue, (std::deque<ScriptedEvent>{{EVENT_CLASS_CONNECTION, CONCLOSE, 2},
                                                    {EVENT_CLASS_CONNECTION, CONDATA, 1}}));
    EXPECT_EQ(out.substr(0, 12), "snetopen ok\n");
    // Foreign events are seen anew on every round, so how often these lines appear is left open;
    // only the first and last lines of the output are fixed.
    EXPECT_NE(out.find("Open Conn: ev= 2 dat=1 conid=3 \n"), std::string::npos);
    EXPECT_NE(out.find("Open Conn: ev= 3 dat=2 conid=3 \n"), std::string::npos);
    const std::string tail = "Open Conn: ev= 1 dat=3 conid=3 \nConopen\n";
    // Guards the subtraction below, which is unsigned and would wrap if the output were shorter
    // than the tail.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST_F(Connection, OpenFailures) {
    // An open can fail in two ways: the kit gives a negative handle and there is nothing to wait
    // for, or it gives a handle and a close or time-out event follows. Every failure comes back as
    // -1, even when the kit said -5.
    const struct {
        int handle;  // what the kit's open gives
        int event;   // the outcome event for it
    } cases[] = {{-1, 0}, {-5, 0}, {4, CONCLOSE}, {4, CONTIMEOUT}};
    for (const auto& c : cases) {
        // Keeps an event of the previous row from deciding this one, as two rows share handle 4.
        kit.queue.clear();
        kit.nextHandle = c.handle;
        // The outcome is queued before the open is called, so it must still be there when the wait
        // begins.
        if (c.event != 0) kit.post(EVENT_CLASS_CONNECTION, c.event, c.handle);
        netDebug = 1;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(openConnection(&kit.knownHost, 300, 300), -1) << c.handle << " " << c.event;
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("Conopen"), std::string::npos);
        if (c.handle < 0) {
            EXPECT_EQ(out, "");
        }
    }
}

TEST_F(Connection, OpenWithoutDebuggingPrintsNothing) {
    // Handle 3 is what the kit gives when the test sets none, so this event belongs to the open
    // below.
    kit.post(EVENT_CLASS_CONNECTION, CONOPEN, 3);
    kit.post(EVENT_CLASS_CONNECTION, CONDATA, 8);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(openConnection(&kit.knownHost, 300, 300), 3);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// ---------------------------------------------------------------- writes

TEST_F(Connection, TextsUpTo1022CharactersAreSentWhole) {
    // Indexing the map creates the connection. Without an entry the kit does not know the handle
    // and every write to it fails.
    kit.connections[2];
    const std::string longest(1022, 'x');
    EXPECT_EQ(sendText(2, "%s", longest.c_str()), 1022);
    EXPECT_EQ(kit.connections[2].sent, longest);

    kit.connections[2].sent.clear();
    kit.calls.clear();
    const std::string tooLong(1023, 'y');
    // One character over the limit and the whole text is refused. It is never cut short, and the
    // empty call log shows that no write was even tried.
    EXPECT_EQ(sendText(2, "%s", tooLong.c_str()), -1);
    // The formatted length counts, not that of any argument: 1022 + 2 = 1024 is too long, although
    // each part would fit.
    EXPECT_EQ(sendText(2, "%s%s", longest.c_str(), "ab"), -1);
    EXPECT_EQ(kit.connections[2].sent, "");
    EXPECT_TRUE(kit.calls.empty());
}

TEST_F(Connection, TextGoesOutInAsManyWritesAsTheKitNeeds) {
    auto& c = kit.connections[2];
    // Each entry is the number of bytes one write accepts; once the script is used up, a write
    // takes everything. Of 13 bytes, 5 go and 8 are left, two writes take nothing, 3 go and 5 are
    // left, and the fifth write takes those. A write of 0 is a reason to try again, not a failure.
    c.writeScript = {5, 0, 0, 3};
    // Shows that queued error reports are printed while a text is being sent.
    postError(507);
    netDebug = 1;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(sendText(2, "Player Num= %d", 2), 13);
    // The text is echoed once, however many writes it takes. The line end belongs to the echo and
    // is not sent to the peer.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Player Num= 2\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Reset received: syn sent, host is refusing connection\n");
    EXPECT_EQ(c.sent, "Player Num= 2");  // no terminating zero
    // A tick follows every write, also the ones that took nothing, so the kit can make room before
    // the next try.
    EXPECT_EQ(kit.calls,
              (std::vector<std::string>{"write 2 13", "tick", "write 2 8", "tick", "write 2 8",
                                        "tick", "write 2 8", "tick", "write 2 5", "tick"}));
}

TEST_F(Connection, AFailedWriteEndsTheSend) {
    auto& c = kit.connections[2];
    // Four bytes are out when the second write fails. They are not taken back, so after -1 the
    // peer may hold the beginning of a text.
    c.writeScript = {4, -1};
    EXPECT_EQ(sendText(2, "ACKNAME"), -1);
    EXPECT_EQ(c.sent, "ACKN");

    // Any negative result of the kit ends the send, and the caller sees -1 whatever the kit's
    // number was.
    c.writeScript = {-2};
    const uint8_t block[60] = {1, 2, 3};
    EXPECT_EQ(sendBlock(2, block, 60), -1);
    EXPECT_EQ(sendBlock(9, block, 60), -1);  // a handle the kit does not know
    EXPECT_EQ(sendText(9, "%d", 3), -1);
}

TEST_F(Connection, BlocksAreSentWholeWithATickAfterEveryWrite) {
    auto& c = kit.connections[4];
    // The remainder goes 494, 394, 394, 100, 100 and then 0, so both the position in the block and
    // the length must move by what was accepted.
    c.writeScript = {100, 0, 294, 0};
    uint8_t block[494];
    // The bytes run through all 256 values before they repeat, so a piece sent from a wrong
    // position shows up. Zero bytes are among them and must not end the block.
    for (int i = 0; i < 494; ++i) block[i] = static_cast<uint8_t>(i * 7);
    netDebug = 1;
    ::testing::internal::CaptureStdout();
    // Success is 1 here, not the number of bytes as with sendText.
    EXPECT_EQ(sendBlock(4, block, 494), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // blocks are never echoed
    EXPECT_EQ(c.sent, std::string(reinterpret_cast<const char*>(block), 494));
    EXPECT_EQ(kit.calls,
              (std::vector<std::string>{"write 4 494", "tick", "write 4 394", "tick", "write 4 394",
                                        "tick", "write 4 100", "tick", "write 4 100", "tick"}));
}

// ---------------------------------------------------------------- reads

TEST_F(Connection, ReceiveReturnsWhatArrived) {
    kit.connections[2];
    kit.onGetEvent = [](ScriptedKit& k) {
        // Stores the bytes and queues the data event for the handle, which is what the waiting
        // read reacts to.
        if (k.getEventCalls == 3) k.arrive(2, "Player Num= 2");
    };
    uint8_t buffer[100] = {};
    EXPECT_EQ(receive(2, buffer, 100), 13);
    // The string is built from the count because nothing promises a zero after the received bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 13), "Player Num= 2");
    // Whatever is still waiting to go out is pushed before the wait begins; the peer may need it
    // in order to answer.
    EXPECT_EQ(kit.calls.front(), "push 2");
}

TEST_F(Connection, ReceiveDebuggingLines) {
    kit.connections[2];
    // Queued ahead of the connection's own data, so the trace shows the foreign event first and
    // then the one that is read.
    kit.post(EVENT_CLASS_CONNECTION, CONDATA, 6);
    kit.arrive(2, "ACKNAME");
    netDebug = 1;
    ::testing::internal::CaptureStdout();
    uint8_t buffer[100] = {};
    EXPECT_EQ(receive(2, buffer, 100), 7);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "nread: class=16 ev=2 dat=6\n"
              "nread: class=16 ev=2 dat=2\n"
              "received ACKNAME\n");
}

// What a peer sent never reaches the terminal as an escape sequence; the
// line stops at a zero byte, as the plain text would.
TEST_F(Connection, ReceiveDebuggingLineReplacesControlCharacters) {
    kit.connections[2];
    // The 9 takes in the literal's own terminating zero, so the peer's bytes are 9 + 1 + 4 = 14.
    // All of them reach the buffer, but the line stops at the first zero and "rest" is not
    // printed.
    kit.arrive(2, std::string("Bob\x1b[2J\x07", 9) + std::string(1, '\0') + "rest");
    netDebug = 1;
    ::testing::internal::CaptureStdout();
    uint8_t buffer[100] = {};
    EXPECT_EQ(receive(2, buffer, 100), 14);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "nread: class=16 ev=2 dat=2\n"
              "received Bob?[2J?\n");
}

// Another connection's news is put back behind what was queued, never lost,
// and never handed out twice.
TEST_F(Connection, ReceivePutsOtherConnectionsEventsBackInOrder) {
    kit.connections[2];
    kit.post(EVENT_CLASS_CONNECTION, CONDATA, 5);
    kit.post(EVENT_CLASS_CONNECTION, CONCLOSE, 6);
    kit.onGetEvent = [](ScriptedKit& k) {
        if (k.getEventCalls == 2) k.post(EVENT_CLASS_CONNECTION, CONOPEN, 7);
        // The same event a second time while the first is still queued: the final queue holds it
        // once.
        if (k.getEventCalls == 3) k.post(EVENT_CLASS_CONNECTION, CONDATA, 5);  // already queued
        if (k.getEventCalls == 6) k.arrive(2, "ACKCON");
    };
    uint8_t buffer[100];
    EXPECT_EQ(receive(2, buffer, 100), 6);
    // The events keep their circular order 5, 6, 7. The queue starts at 7 because 5 and 6 were put
    // back behind it before the read found its data.
    EXPECT_EQ(kit.queue, (std::deque<ScriptedEvent>{{EVENT_CLASS_CONNECTION, CONOPEN, 7},
                                                    {EVENT_CLASS_CONNECTION, CONDATA, 5},
                                                    {EVENT_CLASS_CONNECTION, CONCLOSE, 6}}));
}

TEST_F(Connection, ReceiveGoesOnPastEmptyReadsAndItsOwnCloseAndReportsAFailedRead) {
    auto& c = kit.connections[2];
    kit.post(EVENT_CLASS_CONNECTION, CONDATA, 2);  // nothing behind it: read gives 0
    // Neither a close nor a time-out event for the read's own handle ends the wait; the data that
    // comes after them is still delivered.
    kit.post(EVENT_CLASS_CONNECTION, CONCLOSE, 2);
    kit.post(EVENT_CLASS_CONNECTION, CONTIMEOUT, 2);
    kit.onGetEvent = [](ScriptedKit& k) {
        if (k.getEventCalls == 5) k.arrive(2, "7");
    };
    uint8_t buffer[10];
    EXPECT_EQ(receive(2, buffer, 10), 1);
    EXPECT_EQ(buffer[0], '7');

    // A connection that is no longer established: the read's -1 comes back
    // and the buffer is left alone.
    c.established = false;
    kit.post(EVENT_CLASS_CONNECTION, CONDATA, 2);
    // A marker value, so that a write into the buffer by the failed read would be noticed.
    buffer[0] = 0x55;
    netDebug = 1;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(receive(2, buffer, 10), -1);
    // The event is traced, but no "received" line follows, as there is nothing to show.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "nread: class=16 ev=2 dat=2\n");
    EXPECT_EQ(buffer[0], 0x55);
}

TEST_F(Connection, ReceiveTakesNoMoreThanItsRoomAndLeavesTheRestQueued) {
    kit.connections[3];
    kit.arrive(3, "0123456789");
    uint8_t buffer[4];
    EXPECT_EQ(receive(3, buffer, 4), 4);
    EXPECT_EQ(std::memcmp(buffer, "0123", 4), 0);
    // Six bytes are still unread, so a data event for the handle is queued again. Without it the
    // next receive would wait although data is there.
    EXPECT_EQ(kit.queue, (std::deque<ScriptedEvent>{{EVENT_CLASS_CONNECTION, CONDATA, 3}}));
    uint8_t rest[20];
    EXPECT_EQ(receive(3, rest, 20), 6);
    EXPECT_EQ(std::memcmp(rest, "456789", 6), 0);
}

// The clock of the read time-out advances one tick at every reading here; a
// block that arrives on the last tick inside the time-out is read, one tick
// later the game ends (exit status 0 from endGame).
TEST_F(Connection, ReadTimeOutsDuringPlay) {
    // startupTimeout selects the limit: 2184 ticks while it is set, 55 when it is 0.
    const struct {
        int16_t startup;
        uint32_t limit;
    } cases[] = {{1, 2184}, {0, 55}};
    for (const auto& c : cases) {
        for (uint32_t arrival : {c.limit - 1, c.limit}) {
            startupTimeout = c.startup;
            kit.queue.clear();
            // With the limit of 2184 the clock passes zero 255 ticks after the first reading at
            // 0xFFFFFF01, so the elapsed time comes out right only as an unsigned difference.
            kit.clock = 0xFFFFFF00u;  // the difference is taken across the wrap
            kit.clockStep = 1;
            kit.connections[2];
            // The first reading, at base + 1, is the start of the wait.
            kit.onGetEvent = [arrival, sent = false](ScriptedKit& k) mutable {
                // Events may be fetched more than once at the same clock value; the flag, kept
                // inside the mutable lambda, makes the block arrive a single time.
                if (k.clock - 0xFFFFFF01u == arrival && !sent) k.arrive(2, "x");
                if (k.clock - 0xFFFFFF01u == arrival) sent = true;
            };
            uint8_t buffer[60];
            if (arrival < c.limit) {
                EXPECT_EQ(receive(2, buffer, 60), 1) << c.limit;
                // The read returned on the very tick the block came, without taking another
                // reading of the clock.
                EXPECT_EQ(kit.clock - 0xFFFFFF01u, arrival);
            } else {
                // The game ends in a child process, so the loop goes on here with its own kit.
                EXPECT_EXIT(receive(2, buffer, 60), ::testing::ExitedWithCode(0), "") << c.limit;
            }
        }
    }
}

// Before play and after the end the clock stands still: a read waits for as
// long as the peer takes.
TEST_F(Connection, ReadsOutsidePlayNeverTimeOut) {
    for (int16_t startup : {1, 0}) {
        startupTimeout = startup;
        kit.queue.clear();
        kit.clockStep = 0;
        // The hook compares the total number of calls, so the second round has to count from zero
        // again.
        kit.getEventCalls = 0;
        kit.connections[2];
        kit.onGetEvent = [](ScriptedKit& k) {
            if (k.getEventCalls == 100000) k.arrive(2, "ACKCON");
        };
        uint8_t buffer[100];
        EXPECT_EQ(receive(2, buffer, 100), 6);
    }
}

// On a time-out every queued lookup and connection event is dropped before
// the game ends; error reports are printed, not dropped.
TEST_F(Connection, TimeOutEmptiesTheQueueAndEndsTheGame) {
    startupTimeout = 0;
    kit.clockStep = 1;
    kit.connections[2];
    // Events of two classes and of other connections; all of them must be gone at the end, not
    // just those the read was waiting for.
    kit.post(EVENT_CLASS_CONNECTION, CONDATA, 5);
    kit.post(EVENT_CLASS_LOOKUP, EVENT_LOOKUP_DONE, 1);
    kit.post(EVENT_CLASS_CONNECTION, CONCLOSE, 6);
    kit.onGetEvent = [posted = false](ScriptedKit& k) mutable {
        // Arrives in the middle of the wait, at tick 30 of the 55, and so has to be printed before
        // the game ends.
        if (k.clock == 30 && !posted) k.post(EVENT_CLASS_ERROR, EVENT_ERROR_REPORT, 507);
        if (k.clock == 30) posted = true;
    };
    // The queue can be examined only inside the child, so an exit handler writes its size to
    // stderr, where the pattern expects it after the error report.
    EXPECT_EXIT(
        {
            std::atexit([] {
                std::fprintf(stderr, "left in queue: %zu\n", testing::scriptedKit->queue.size());
            });
            uint8_t buffer[60];
            receive(2, buffer, 60);
        },
        ::testing::ExitedWithCode(0),
        "Reset received: syn sent, host is refusing connection\nleft in queue: 0\n");
}

TEST_F(Connection, ReceiveBlockGathersPieces) {
    auto& c = kit.connections[2];
    // No read gives more than 7 bytes, so even the 25 that are there at first have to be gathered
    // in several reads.
    c.maxPerRead = 7;
    std::string block(60, '\0');
    // The values 1 to 60 are all different, so a lost, repeated or misplaced piece changes the
    // result.
    for (int i = 0; i < 60; ++i) block[i] = static_cast<char>(i + 1);
    kit.arrive(2, block.substr(0, 25));
    kit.onGetEvent = [&](ScriptedKit& k) {
        if (k.getEventCalls == 12) k.arrive(2, block.substr(25));
    };
    uint8_t buffer[60] = {};
    EXPECT_EQ(receiveBlock(2, buffer, 60), 60);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 60), block);

    // A failed read ends the gathering with its result.
    kit.onGetEvent = nullptr;
    // The count goes on from the first part, so it is reset for the "over 40" test below to leave
    // time for the three bytes to be read.
    kit.getEventCalls = 0;
    kit.arrive(2, "abc");
    c.maxPerRead = 3;
    kit.onGetEvent = [](ScriptedKit& k) {
        if (k.getEventCalls > 40) {
            k.connections[2].established = false;
            k.post(EVENT_CLASS_CONNECTION, CONDATA, 2);
        }
    };
    // The result is -1 and not the 3 bytes gathered so far. Those stay in the buffer, so a caller
    // must not take its contents for a whole block.
    EXPECT_EQ(receiveBlock(2, buffer, 22), -1);
    EXPECT_EQ(std::memcmp(buffer, "abc", 3), 0);
}

}  // namespace
}  // namespace starwake
