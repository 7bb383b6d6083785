// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated MPU-401 driven by the game's own MIDI code: detection,
// start-up, notes and the reset at the end, with the card's answers; and
// the MIDI stream behind it taken apart into messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "devices/midi.h"
#include "devices/mpu401.h"
#include "host/sound/midi_parser.h"
#include "host/sound/mpu401_emulation.h"

namespace starwake::host {
namespace {

std::vector<std::string> written;  // "C3F" a command, "D99" a data byte
// The bytes the emulation lets through as MIDI. Data written before UART mode shows up in
// `written` but must not show up here.
std::vector<uint8_t> midiOut;
int statusReads = 0;

// Spells one byte as its tag and two hex digits: 'C' and 0x3F give "C3F", from 3 (the high half)
// and 15 (the low half).
std::string hex(char tag, uint8_t b) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string{tag, digits[b >> 4], digits[b & 15]};
}

class MidiInterface : public ::testing::Test {
protected:
    void SetUp() override {
        written.clear();
        midiOut.clear();
        statusReads = 0;
        // The first callback sees command and data writes alike, told apart by its flag; the
        // second sees just what goes out as MIDI.
        emulated = mpu401Emulation(Mpu401Wiring{[](bool command, uint8_t b) {
                                                    written.push_back(hex(command ? 'C' : 'D', b));
                                                },
                                                [](uint8_t b) { midiOut.push_back(b); }});
        // The game reaches the card through its hooks; count its status reads.
        soundHooks = emulated;
        // The count is taken in front of the emulation's own hook, which stays in `emulated`.
        // Calling soundHooks.status in here would call this lambda again without end.
        soundHooks.status = [] {
            ++statusReads;
            return emulatedStatus();
        };
    }
    // The hooks are global and outlive the test, so they are put back lest a later test reach this
    // emulation.
    void TearDown() override { soundHooks = noSoundInterface(); }

    static uint8_t emulatedStatus() { return emulated.status(); }
    // Static, so that the lambda in SetUp, which captures nothing, can reach it.
    static SoundHooks emulated;
};

SoundHooks MidiInterface::emulated{};

// The counts of status reads run on from step to step, so the calls must stay in this order: 1
// after detection, 3 after the start, 18 after the notes.
TEST_F(MidiInterface, TheGameFindsStartsPlaysAndStopsTheCard) {
    EXPECT_EQ(midiDetect(), 1);
    EXPECT_EQ(statusReads, 1) << "ready for a byte at the first look";

    midiStart();
    EXPECT_TRUE(mpu401UartMode());
    EXPECT_EQ(statusReads, 3) << "one look after the reset, one for the answer to 0x3F";
    EXPECT_EQ(mpu401BytesWaiting(), 1) << "the answer to 0x3F is left unread";
    EXPECT_TRUE(midiOut.empty());

    midiNoteOn(98, 96);
    midiNoteOn(99, 127);
    midiNoteOn(93, 127);
    midiNoteOff(93);
    midiAllNotesOff();
    // Five messages of three bytes each, hence the 15 status reads below. A note off carries
    // velocity 0, and 0xB9 0x7B 0 is all notes off.
    EXPECT_EQ(midiOut, (std::vector<uint8_t>{0x99, 98, 96, 0x99, 99, 127, 0x99, 93, 127, 0x89, 93,
                                             0, 0xB9, 0x7B, 0}));
    EXPECT_EQ(mpu401BytesWaiting(), 0) << "the read after the first byte took the answer";
    EXPECT_EQ(statusReads, 3 + 15) << "one look after each byte: never busy";

    midiStop();
    EXPECT_FALSE(mpu401UartMode());
    EXPECT_EQ(mpu401BytesWaiting(), 0) << "a reset in UART mode is not acknowledged";
    // Both ports in the order written: a reset, 0x3F, the 15 data bytes in hex (98 is D62) and the
    // last reset.
    EXPECT_EQ(written, (std::vector<std::string>{"CFF", "C3F", "D99", "D62", "D60", "D99", "D63",
                                                 "D7F", "D99", "D5D", "D7F", "D89", "D5D", "D00",
                                                 "DB9", "D7B", "D00", "CFF"}));
}

TEST_F(MidiInterface, CommandsInTheIntelligentModeAreAcknowledgedAMomentLater) {
    // The answer is not there yet at the read right after the command...
    soundHooks.command(0xFF);
    // 0xFF is what an empty data port reads as here. The answer moves up at a look at the status
    // port, not at a read.
    EXPECT_EQ(soundHooks.readData(), 0xFF);
    // ...but at the next look at the status port.
    EXPECT_EQ(soundHooks.status() & 0x80, 0) << "a byte waits";
    // Both status bits are active low: 0x80 clear means a byte can be read, 0x40 clear that one
    // can be written.
    EXPECT_EQ(soundHooks.status() & 0x40, 0) << "ready for output";
    EXPECT_EQ(soundHooks.readData(), MPU_ACKNOWLEDGE);
    EXPECT_EQ(soundHooks.status() & 0x80, 0x80) << "nothing waits any more";
    // Data bytes before UART mode are no MIDI.
    soundHooks.writeData(0x99);
    EXPECT_TRUE(midiOut.empty());
    // In UART mode only the reset counts, and it is not acknowledged.
    soundHooks.command(0x3F);
    // The look brings up the answer to the first 0x3F and the read takes it, so a byte waiting
    // further down could only come from a later command.
    soundHooks.status();
    soundHooks.readData();
    soundHooks.command(0x3F);
    EXPECT_EQ(soundHooks.status() & 0x80, 0x80);
    EXPECT_TRUE(mpu401UartMode());
    soundHooks.command(0xFF);
    EXPECT_EQ(soundHooks.status() & 0x80, 0x80);
    EXPECT_FALSE(mpu401UartMode());
}

TEST_F(MidiInterface, NoCardNoSound) {
    soundHooks = noSoundInterface();
    EXPECT_EQ(midiDetect(), 0);
}

// One parser serves the whole stream, since running status and half-read messages live in it
// between bytes. A message is kept only when midiParseByte says that this byte completed one.
std::vector<MidiMessage> parse(const std::vector<uint8_t>& bytes) {
    MidiParser parser;
    std::vector<MidiMessage> messages;
    for (uint8_t b : bytes) {
        MidiMessage m{};
        if (midiParseByte(&parser, b, &m)) messages.push_back(m);
    }
    return messages;
}

std::string text(const std::vector<MidiMessage>& messages) {
    std::string out;
    for (const MidiMessage& m : messages) {
        char line[32];
        // The status is printed in hex and the data in decimal, so 0x99 98 96 becomes "m99 98
        // 96;". Any length but 3 is shown with one data byte.
        if (m.length == 3) {
            std::snprintf(line, sizeof line, "m%02X %u %u;", m.status, m.data1, m.data2);
        } else {
            std::snprintf(line, sizeof line, "m%02X %u;", m.status, m.data1);
        }
        out += line;
    }
    return out;
}

TEST(MidiParser, TheStreamIsTakenApartIntoMessages) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* messages;
    };
    // In the running status row, 99 and 127 form a second message under the old 0x99, while 71
    // waits for a partner that never comes and so yields nothing.
    const Case cases[] = {
        {"the game's messages",
         {0x99, 98, 96, 0x89, 93, 0, 0xB9, 0x7B, 0},
         "m99 98 96;m89 93 0;mB9 123 0;"},
        {"running status", {0x99, 98, 96, 99, 127, 71}, "m99 98 96;m99 99 127;"},
        {"real-time bytes anywhere", {0x99, 0xF8, 98, 0xFE, 96, 0xFF}, "m99 98 96;"},
        {"data with no status yet", {98, 96, 0x99, 98, 96}, "m99 98 96;"},
        {"a system message ends running status",
         {0x99, 98, 96, 0xF0, 1, 2, 0xF7, 99, 127},
         "m99 98 96;"},
        {"a new status drops an unfinished message", {0x99, 98, 0x89, 93, 0}, "m89 93 0;"},
        {"program change has one data byte", {0xC9, 5, 6}, "mC9 5;mC9 6;"},
        {"system common skipped", {0xF2, 1, 2, 0x99, 1, 2}, "m99 1 2;"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(parse(c.bytes)), c.messages) << c.what;
}

}  // namespace
}  // namespace starwake::host
