// SPDX-License-Identifier: GPL-2.0-or-later
// The network kit in a demo, against a scripted kit: a recording keeps the
// answers that tell the game something and none of the "nothing yet" of a
// wait; a replay gives the same answers to the same calls however often the
// game asks in between, keys given inside the kit's waits come inside the
// kit again, and a replay that asks the kit for something else stops.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/host_interface.h"
#include "devices/keyboard.h"
#include "host/demo/demo.h"
#include "host/demo/demo_kit.h"
#include "net/tcp_kit.h"
#include "support/scratch_folder.h"

namespace starwake::host {
namespace {

namespace fs = std::filesystem;

// The scripted kit of the recording: a client waiting for its block.
struct Script {
    uint32_t clock = 100;
    int polls = 0;  // getEvent calls with class 16 so far
};
Script script;

int scriptedInit() { return 0; }
int scriptedGetEvent(int mask, int* eventClass, int* data) {
    if ((mask & EVENT_CLASS_CONNECTION) == 0) return 0;
    ++script.polls;
    if (script.polls == 3) {
        // The host pumps inside the kit's wait: Space goes down.
        if (hostKeyByte(0x39)) recordKeyByte(0x39);
        ++script.clock;
    }
    if (script.polls < 5) return 0;
    *eventClass = EVENT_CLASS_CONNECTION;
    *data = 3;
    return CONDATA;
}
int scriptedRead(int handle, uint8_t* buffer, int max) {
    const char block[] = "hello";
    if (handle != 3 || max < 5) return -2;
    std::memcpy(buffer, block, 5);
    return 5;
}
int scriptedWrite(int, const uint8_t*, int length) { return length > 4 ? 4 : length; }
int scriptedStatus(int handle) { return handle == 3 ? 0 : -1; }
uint32_t scriptedClock() { return script.clock; }

TcpKit scriptedKit() {
    TcpKit kit = noNetworkKit();
    kit.init = scriptedInit;
    kit.getEvent = scriptedGetEvent;
    kit.read = scriptedRead;
    kit.write = scriptedWrite;
    kit.status = scriptedStatus;
    kit.clockTicks = scriptedClock;
    return kit;
}

// What the game saw: every answer in order, and whether Space was down when
// the block came.
struct Seen {
    std::vector<int> answers;
    bool spaceAtFrameStart = false;
    bool spaceAtBlock = false;
};

// A frame of a client as the connection helpers run it: a write not taken
// whole, then a read with its time-out clock, spinning on the queue.
Seen playFrame() {
    Seen seen;
    demoBeginFrame(1);
    seen.spaceAtFrameStart = keyTable[0x39].held != 0;
    seen.answers.push_back(tcpKit.init());
    seen.answers.push_back(tcpKit.status(3));
    const uint8_t out[6] = {1, 2, 3, 4, 5, 6};
    seen.answers.push_back(tcpKit.write(3, out, 6));
    const uint32_t start = tcpKit.clockTicks();
    for (int spin = 0; spin < 100; ++spin) {
        int eventClass = 0;
        int data = 0;
        tcpKit.getEvent(EVENT_CLASS_ERROR, &eventClass, &data);  // the error drain
        if (tcpKit.getEvent(EVENT_CLASS_CONNECTION, &eventClass, &data) != CONDATA) continue;
        uint8_t buffer[10] = {};
        const int n = tcpKit.read(data, buffer, sizeof buffer);
        seen.answers.push_back(n);
        seen.answers.push_back(buffer[0]);
        seen.answers.push_back(buffer[4]);
        seen.spaceAtBlock = keyTable[0x39].held != 0;
        break;
    }
    seen.answers.push_back(static_cast<int>(tcpKit.clockTicks() - start));
    seen.answers.push_back(tcpKit.status(3));
    demoShow();
    return seen;
}

class DemoKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!keyboardHandlerInstalled()) swapKeyboardVector();
        keyTable[0x39] = keyentry{};
        ticksAtStart = tickCounters;
    }
    // A replay starts from the handlers' state the recording started from:
    // the frame's check covers the tick counts and the key table too.
    void backToTheRecordingsStart() {
        keyTable[0x39] = keyentry{};
        tickCounters = ticksAtStart;
    }
    tickcounterstruct ticksAtStart{};
    void TearDown() override {
        if (keyboardHandlerInstalled()) swapKeyboardVector();
        tcpKit = noNetworkKit();
    }
    testing::ScratchFolder scratch{"demo-kit"};
    const std::string path = scratch.file("demo");
};

TEST_F(DemoKitTest, AReplayAnswersAsTheKitDidAndGivesKeysInsideItsWaits) {
    tcpKit = scriptedKit();
    script = Script{};
    std::string error;
    ASSERT_TRUE(startRecording(path, &error)) << error;
    demoSettingsRead();
    startDemoKit();
    const Seen recorded = playFrame();
    finishDemo(false);
    EXPECT_FALSE(recorded.spaceAtFrameStart);
    EXPECT_TRUE(recorded.spaceAtBlock);

    Demo demo;
    ASSERT_TRUE(loadDemo(path, &demo, &error)) << error;
    // Only what tells the game something was kept: no empty polls; the
    // clock and the status at every reading.
    // (The checks of the game's state, at the frame's start and at the
    // end, are the game's business: test_demos.cpp.)
    std::vector<std::string> kept;
    int checks = 0;
    for (const auto& e : demo.entries) {
        if (e.kind == DemoKind::check) {
            ++checks;
        } else {
            kept.push_back(demoEntryText(e));
        }
    }
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(kept, (std::vector<std::string>{"frame 1\n", "net init = 0\n", "net status 3 = 0\n",
                                              "net write 3 = 4\n", "net clock = 100\n",
                                              "keys 0x39\n", "net event 16 = 2 16 3\n",
                                              "net read 3 = 5 68656c6c6f\n", "net clock = 101\n",
                                              "net status 3 = 0\n", "show\n", "end\n"}));

    backToTheRecordingsStart();
    tcpKit = noNetworkKit();  // the replay never touches a real kit
    startPlayback(std::move(demo), path);
    startDemoKit();
    const Seen replayed = playFrame();
    finishDemo(false);
    EXPECT_EQ(replayed.answers, recorded.answers);
    EXPECT_FALSE(replayed.spaceAtFrameStart);
    EXPECT_TRUE(replayed.spaceAtBlock);
}

TEST_F(DemoKitTest, AReplayThatAsksTheKitForSomethingElseStops) {
    tcpKit = scriptedKit();
    script = Script{};
    std::string error;
    ASSERT_TRUE(startRecording(path, &error)) << error;
    demoSettingsRead();
    startDemoKit();
    playFrame();
    finishDemo(false);
    Demo demo;
    ASSERT_TRUE(loadDemo(path, &demo, &error)) << error;
    backToTheRecordingsStart();
    startPlayback(std::move(demo), path);
    startDemoKit();
    EXPECT_EXIT(
        {
            demoBeginFrame(1);
            tcpKit.listen(301);
        },
        ::testing::ExitedWithCode(1),
        "line [0-9]+: the replay went out of step: the game asked the network kit for listen where "
        "the demo has an answer of the network kit");
    finishDemo(false);
}

}  // namespace
}  // namespace starwake::host
