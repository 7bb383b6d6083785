// SPDX-License-Identifier: GPL-2.0-or-later
// The demo file's text: what a recording writes reads back the same, texts
// of any bytes survive their quoting, and the reader's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "host/demo/demo_file.h"

namespace starwake::host {
namespace {

// Puts the settings at the edges of their ranges, so a field written or read with the wrong width
// or sign comes back changed: -32768 and 32767 are the ends of a signed 16-bit number, 0 and 255
// those of a byte. Fields not named here stay zero from the braces.
GameSettings someSettings() {
    GameSettings s{};
    s.playerCount = 3;
    s.randomSeed = 4000000000u;  // above the signed range
    s.laserOverheat = 0;
    s.humanShield = -2;
    s.droneShield = 32767;
    s.gameType = 4;
    s.gameLimit = -32768;
    s.frameTestCount = -1;
    s.asteroidShading = 1;
    s.shipColours[0] = 159;
    s.shipColours[1] = 0;
    s.shipColours[2] = 255;
    s.shipType = 7;
    s.midiState = -1;
    s.netDebug = 1;
    s.playerNumber = -1;
    s.networkGame = 1;
    // Quotes and backslashes have a meaning in a quoted text, and 0x01 and 0xFF are not printable
    // ASCII, so the host name survives only if its escapes are both written and read.
    std::strcpy(s.serverHost, "host \"with\" odd\\chars\x01\xff");
    return s;
}

DemoEntry entry(DemoKind kind, int64_t number = 0) {
    DemoEntry e;
    e.kind = kind;
    e.number = number;
    return e;
}

TEST(DemoFile, WhatIsWrittenReadsBackTheSame) {
    const GameSettings settings = someSettings();
    std::vector<DemoEntry> entries;
    DemoEntry name = entry(DemoKind::line);
    name.text = "Ace \"the\" Pilot";
    entries.push_back(name);
    DemoEntry eof = entry(DemoKind::line);
    // The text is empty here as well; the none mark alone tells an absent line from an empty one.
    eof.none = true;
    entries.push_back(eof);
    entries.push_back(entry(DemoKind::key, -1));
    entries.push_back(entry(DemoKind::key, 255));
    entries.push_back(entry(DemoKind::show));
    entries.push_back(entry(DemoKind::frame, 1));
    DemoEntry keys = entry(DemoKind::keys);
    keys.bytes = {0xE0, 0x48, 0x00, 0xFF};
    entries.push_back(keys);
    entries.push_back(entry(DemoKind::ticks, DEMO_TICKS_MAX));
    entries.push_back(entry(DemoKind::frame, 2));
    // The network kit's answers.
    DemoEntry event = entry(DemoKind::net);
    event.op = "event";
    event.args = {16};
    event.results = {2, 16, 3};
    event.times = 3;  // written as "again 2"
    entries.push_back(event);
    DemoEntry read = entry(DemoKind::net);
    read.op = "read";
    read.args = {3};
    // The one result is the count of bytes. The reader refuses a line whose count and hex data
    // differ, so 4 must go with the four bytes below.
    read.results = {4};
    read.bytes = {0x00, 0x7F, 0x80, 0xFF};
    entries.push_back(read);
    DemoEntry lookup = entry(DemoKind::net);
    lookup.op = "lookup";
    // Family and time-out are the results, while the address goes into bytes; the line puts it
    // between the two. Family 6 takes 16 address bytes.
    lookup.results = {6, 1092};
    lookup.bytes.assign(16, 0);
    lookup.bytes[15] = 1;  // ::1
    entries.push_back(lookup);
    DemoEntry none = entry(DemoKind::net);
    none.op = "lookupresult";
    none.args = {7};
    none.none = true;
    entries.push_back(none);
    DemoEntry report = entry(DemoKind::net);
    report.op = "errortext";
    report.args = {-3};
    report.text = "ICMP:\tSource Quench";
    entries.push_back(report);
    DemoEntry clock = entry(DemoKind::net);
    clock.op = "clock";
    // 2^32 - 1 does not fit a signed 32-bit number, so the results need a wider type.
    clock.results = {4294967295};
    entries.push_back(clock);
    DemoEntry wait = entry(DemoKind::net);
    wait.op = "wait";
    entries.push_back(wait);
    entries.push_back(entry(DemoKind::quit));
    entries.push_back(entry(DemoKind::end));

    const DemoLead lead{true, NETWORK_LEAD_MAX, DEMO_FRAME_PERIOD_MAX};
    std::string text = demoHeaderText(settings, lead);
    for (const auto& e : entries) text += demoEntryText(e);
    Demo demo;
    std::string error;
    ASSERT_TRUE(parseDemo(text, &demo, &error)) << error << "\n" << text;
    EXPECT_TRUE(demo.lead.given);
    EXPECT_EQ(demo.lead.frames, NETWORK_LEAD_MAX);
    EXPECT_EQ(demo.lead.framePeriodMicros, DEMO_FRAME_PERIOD_MAX);
    EXPECT_EQ(std::memcmp(&demo.settings.shipColours, settings.shipColours, 3), 0);
    EXPECT_EQ(demo.settings.randomSeed, settings.randomSeed);
    EXPECT_EQ(demo.settings.humanShield, -2);
    EXPECT_EQ(demo.settings.gameLimit, -32768);
    EXPECT_EQ(demo.settings.playerNumber, -1);
    EXPECT_STREQ(demo.settings.serverHost, settings.serverHost);
    ASSERT_EQ(demo.entries.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(demo.entries[i].kind, entries[i].kind);
        EXPECT_EQ(demo.entries[i].number, entries[i].number);
        EXPECT_EQ(demo.entries[i].bytes, entries[i].bytes);
        EXPECT_EQ(demo.entries[i].text, entries[i].text);
        EXPECT_EQ(demo.entries[i].none, entries[i].none);
        EXPECT_EQ(demo.entries[i].op, entries[i].op);
        EXPECT_EQ(demo.entries[i].args, entries[i].args);
        EXPECT_EQ(demo.entries[i].results, entries[i].results);
        EXPECT_EQ(demo.entries[i].times, entries[i].times);
        EXPECT_GT(demo.entries[i].line, 18);
    }
    EXPECT_EQ(demoEntryText(keys), "keys 0xe0 0x48 0x00 0xff\n");
    // The count in times includes the first answer: 3 gives the line itself and 2 repeats after
    // it.
    EXPECT_EQ(demoEntryText(event), "net event 16 = 2 16 3\nagain 2\n");
    EXPECT_EQ(demoEntryText(read), "net read 3 = 4 007f80ff\n");
    EXPECT_EQ(demoEntryText(none), "net lookupresult 7 = none\n");
    // An automatic lead, and a demo recorded before the lead was kept.
    ASSERT_TRUE(
        parseDemo(demoHeaderText(settings, DemoLead{true, -1, 33333}) + "end\n", &demo, &error))
        << error;
    EXPECT_TRUE(demo.lead.given);
    EXPECT_EQ(demo.lead.frames, -1);
    EXPECT_EQ(demo.lead.framePeriodMicros, 33333u);
    EXPECT_NE(demoHeaderText(settings, demo.lead).find("\nlead auto 33333\n"), std::string::npos);
    // Without a lead argument the header has no lead. The demo still holds given = true from the
    // parse before, so the reader has to reset it.
    ASSERT_TRUE(parseDemo(demoHeaderText(settings) + "end\n", &demo, &error)) << error;
    EXPECT_FALSE(demo.lead.given);
}

TEST(DemoFile, MalformedAnswersOfTheKitAreRefusedByLine) {
    const std::string head = demoHeaderText(someSettings()) + "frame 1\n";
    const int first = 1 + static_cast<int>(std::count(head.begin(), head.end(), '\n'));
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"again 2", "again follows an answer of the network kit"},
        {"net", "net without an operation of the kit"},
        {"net send 3 = 1", "\"send\" is not an operation of the kit"},
        {"net event = 1 2 3", "net event takes 1 argument(s)"},
        {"net event 16", "net event needs \"= result\""},
        {"net event 16 = 1 2", "net event has 3 result(s)"},
        {"net wait = 1", "net wait has no result"},
        {"net read 3 = 2 00", "a read of 2 bytes needs their 2 bytes in hex"},
        {"net read 3 = 1 0g", "a read of 1 bytes needs their 1 bytes in hex"},
        {"net read 3 = 0 00", "a read of no bytes has no data"},
        {"net read 3 = 70000 00", "\"70000\" is not a read's count"},
        {"net lookup = 5 00000000000000000000000000000000 1", "an address family is 4 or 6"},
        {"net lookup = 4 0000 1", "a host record is none, or FAMILY ADDRESS TIMEOUT"},
        {"net errortext 3 = text", "an error text is a quoted text"},
        {"net clock = -1", "\"-1\" is not a result"},
    };
    // Each case puts one bad line after a valid header and frame and before a proper end, so that
    // line alone can cause the refusal. For "again 2" the line before is a frame, which cannot be
    // repeated.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Demo demo;
        std::string error;
        EXPECT_FALSE(parseDemo(head + c.line + "\nend\n", &demo, &error));
        // Searching with rfind from position 0 matches at the start only, so the message has to
        // open with the line number; the wording may stand anywhere after it.
        EXPECT_EQ(error.rfind("line " + std::to_string(first) + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(DemoFile, QuotedTextsKeepEveryByte) {
    std::string all;
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    const std::string quoted = quoteText(all);
    // Where char is signed, bytes from 0x80 up are negative and fail the lower bound; where it is
    // unsigned, they fail the upper one.
    for (char c : quoted) EXPECT_TRUE(c >= 0x20 && c < 0x7F);  // plain text
    std::string back;
    ASSERT_TRUE(unquoteText(quoted, &back));
    EXPECT_EQ(back, all);
    // In order: nothing at all, a lone quote, no quotes, a bare quote inside, an escaped closing
    // quote, an unknown escape, a hex escape one digit short, and one whose letters are not hex
    // digits.
    for (const char* bad :
         {"", "\"", "abc", "\"a\"b\"", "\"\\\"", "\"\\q\"", "\"\\x4\"", "\"\\xzz\""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(unquoteText(bad, &back));
    }
}

TEST(DemoFile, CommentsBlankLinesAndLineEndsOfOtherSystemsAreRead) {
    std::string text = demoHeaderText(someSettings());
    // Mixes blank lines, a note, CR LF line ends, indents and trailing blanks, and goes on after
    // end. Three entries remain: frame, ticks and end. The 0x10 is read as hex, so the ticks are
    // 16.
    text += "\n# a note\r\n   \nframe 1\r\n  ticks 0x10  \nend\n\n# after the end\n";
    Demo demo;
    std::string error;
    ASSERT_TRUE(parseDemo(text, &demo, &error)) << error;
    ASSERT_EQ(demo.entries.size(), 3u);
    EXPECT_EQ(demo.entries[1].number, 16);
}

}  // namespace
}  // namespace starwake::host
