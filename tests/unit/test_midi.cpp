// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "devices/midi.h"
#include "devices/mpu401.h"

namespace starwake {
namespace {

// A scripted MPU-401: every port access is logged in order ("W99" a data
// byte out, "CFF" a command, "R" a data read, "S" a status read), and the
// status reads follow a script, then a fixed value.
std::vector<std::string> portLog;
std::deque<uint8_t> statusScript;
uint8_t statusAfterScript;
int statusReads;

std::string hex(const char* tag, uint8_t b) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string(tag) + digits[b >> 4] + digits[b & 15];
}

class Midi : public ::testing::Test {
protected:
    void SetUp() override {
        portLog.clear();
        statusScript.clear();
        statusAfterScript = 0x00;  // always ready
        statusReads = 0;
        soundHooks = noSoundInterface();
        soundHooks.status = [] {
            ++statusReads;
            portLog.push_back("S");
            if (statusScript.empty()) return statusAfterScript;
            const uint8_t s = statusScript.front();
            statusScript.pop_front();
            return s;
        };
        soundHooks.command = [](uint8_t c) { portLog.push_back(hex("C", c)); };
        soundHooks.readData = [] {
            portLog.push_back("R");
            return uint8_t{0xFE};
        };
        soundHooks.writeData = [](uint8_t b) { portLog.push_back(hex("W", b)); };
    }
    void TearDown() override { soundHooks = noSoundInterface(); }

    using Log = std::vector<std::string>;
    // Each byte out is written, read back once, then the status polled.
    static Log sent(std::initializer_list<uint8_t> bytes) {
        Log out;
        for (uint8_t b : bytes) {
            out.push_back(hex("W", b));
            out.push_back("R");
            out.push_back("S");
        }
        return out;
    }
};

TEST_F(Midi, MessagesGoOutOnChannelTenWithTheirStatusByte) {
    struct Case {
        const char* what;
        void (*call)();
        Log expected;
    };
    const Case cases[] = {
        {"laser shot", [] { midiNoteOn(98, 96); }, sent({0x99, 98, 96})},
        {"own ship hit", [] { midiNoteOn(99, 127); }, sent({0x99, 99, 127})},
        {"only the low bytes are sent", [] { midiNoteOn(0x163, -1); }, sent({0x99, 0x63, 0xFF})},
        {"boost ends", [] { midiNoteOff(93); }, sent({0x89, 93, 0})},
        {"all notes off", [] { midiAllNotesOff(); }, sent({0xB9, 0x7B, 0})},
        {"stop resets", [] { midiStop(); }, {"CFF", "R", "S"}},
    };
    for (const Case& c : cases) {
        SetUp();
        c.call();
        EXPECT_EQ(portLog, c.expected) << c.what;
    }
}

TEST_F(Midi, EachByteWaitsUntilTheInterfaceTakesOutput) {
    statusScript = {0x40, 0xC0, 0x80};  // busy, busy, then ready (bit 7 is irrelevant)
    midiNoteOff(93);
    const Log expected = {"W89", "R", "S", "S", "S", "W5D", "R", "S", "W00", "R", "S"};
    EXPECT_EQ(portLog, expected);
}

TEST_F(Midi, StartResetsThenEntersUartModeAndWaitsForTheAnswer) {
    // Ready for output at once but no answer yet (bit 7 set), then the answer.
    statusScript = {0x40, 0x80, 0x80, 0x00};
    midiStart();
    const Log expected = {"CFF", "R", "S", "S", "C3F", "R", "S", "S"};
    EXPECT_EQ(portLog, expected);
}

TEST_F(Midi, DetectionLooksForAReadyInterface) {
    statusAfterScript = 0xFF;  // no interface: the port floats high
    EXPECT_EQ(midiDetect(), 0);
    EXPECT_EQ(statusReads, 10000);

    SetUp();
    statusScript = {0xFF, 0xFF};
    statusAfterScript = 0xBF;  // output ready, nothing to read
    EXPECT_EQ(midiDetect(), 1);
    EXPECT_EQ(statusReads, 3);

    SetUp();
    soundHooks = noSoundInterface();
    EXPECT_EQ(midiDetect(), 0) << "the headless machine has no interface";
}

TEST_F(Midi, AnInterfaceThatStopsAnsweringCannotStopTheGame) {
    statusAfterScript = 0xFF;
    midiStart();
    midiNoteOn(99, 127);
    midiStop();
    Log writes;
    for (const std::string& entry : portLog)
        if (entry[0] == 'W' || entry[0] == 'C') writes.push_back(entry);
    const Log expected = {"CFF", "C3F", "W99", "W63", "W7F", "CFF"};
    EXPECT_EQ(writes, expected);
}

}  // namespace
}  // namespace starwake
