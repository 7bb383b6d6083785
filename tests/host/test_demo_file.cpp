// The demo file's text: what a recording writes reads back the same, texts
// of any bytes survive their quoting, and the reader's rules.
#include <gtest/gtest.h>

#include <cstring>

#include "host/demo_file.h"

namespace starwake::host {
namespace {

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
    entries.push_back(entry(DemoKind::quit));
    entries.push_back(entry(DemoKind::end));

    std::string text = demoHeaderText(settings);
    for (const auto& e : entries) text += demoEntryText(e);
    Demo demo;
    std::string error;
    ASSERT_TRUE(parseDemo(text, &demo, &error)) << error << "\n" << text;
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
        EXPECT_GT(demo.entries[i].line, 18);
    }
    EXPECT_EQ(demoEntryText(keys), "keys 0xe0 0x48 0x00 0xff\n");
}

TEST(DemoFile, QuotedTextsKeepEveryByte) {
    std::string all;
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    const std::string quoted = quoteText(all);
    for (char c : quoted) EXPECT_TRUE(c >= 0x20 && c < 0x7F);  // plain text
    std::string back;
    ASSERT_TRUE(unquoteText(quoted, &back));
    EXPECT_EQ(back, all);
    for (const char* bad : {"", "\"", "abc", "\"a\"b\"", "\"\\\"", "\"\\q\"", "\"\\x4\"", "\"\\xzz\""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(unquoteText(bad, &back));
    }
}

TEST(DemoFile, CommentsBlankLinesAndLineEndsOfOtherSystemsAreRead) {
    std::string text = demoHeaderText(someSettings());
    text += "\n# a note\r\n   \nframe 1\r\n  ticks 0x10  \nend\n\n# after the end\n";
    Demo demo;
    std::string error;
    ASSERT_TRUE(parseDemo(text, &demo, &error)) << error;
    ASSERT_EQ(demo.entries.size(), 3u);
    EXPECT_EQ(demo.entries[1].number, 16);
}

}  // namespace
}  // namespace starwake::host
