// SPDX-License-Identifier: GPL-2.0-or-later
// The game's sound from the outside: the bytes a scripted game sends to its
// MIDI interface, read from --midi-log, and the synthesizer's rendering of
// them in game time, read from --sound-capture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "integration/run_game.h"

namespace starwake {
namespace {

using testing::GameRun;
using testing::readFile;
using testing::runGame;
using testing::writeFile;

class Sound : public testing::GameTest {
protected:
    // The log's lines after its format line.
    std::vector<std::string> logLines(const char* name = "midi.txt") {
        std::istringstream in(readFile(dir_ / name));
        std::string line;
        std::vector<std::string> lines;
        std::getline(in, line);
        EXPECT_EQ(line.substr(0, 1), "#");
        while (std::getline(in, line)) lines.push_back(line);
        return lines;
    }
};

std::string message(int frame, const std::string& bytes) {
    return std::to_string(frame) + " " + bytes;
}

TEST_F(Sound, AScriptedGameSendsItsNotesFrameByFrame) {
    // Space held from the first frame for 100 frames, keypad 0 (boost) held
    // from frame 5 to frame 20. The laser fires in every second frame until
    // its 22nd shot overheats it; then the warning sounds in every second
    // frame until it has cooled, and it fires again. The boost note starts
    // once and stops once, in the frame after the key's release (the game
    // still counts a key released in the frame it goes up).
    playScript("1 57\n5 82\n20 210\n", 100, {"--midi-log=midi.txt"});
    std::vector<std::string> expected = {"0 command 0xFF", "0 command 0x3F"};
    for (int frame = 2; frame <= 100; frame += 2) {
        if (frame == 6) expected.push_back(message(5, "0x99 93 127"));
        if (frame == 22) expected.push_back(message(21, "0x89 93 0"));
        const bool overheated = frame >= 46 && frame <= 98;
        expected.push_back(message(frame, overheated ? "0x99 71 112" : "0x99 98 96"));
    }
    expected.push_back("100 command 0xFF");
    EXPECT_EQ(logLines(), expected);
}

TEST_F(Sound, AHitAndTheExplosionThatFollows) {
    // The chase of seed 2 (drones with one shield): the shot of frame 32
    // hits the drone, which explodes in the next frame's picture.
    const std::string keys = starwake::testing::seedTwoChaseKeys();
    playScript(keys, 36, {"-#1", "-R2", "-D1", "--midi-log=midi.txt"});
    const std::vector<std::string> log = logLines();
    const std::vector<std::string> around(log.end() - 6, log.end());
    EXPECT_EQ(around,
              (std::vector<std::string>{"32 0x99 98 96", "32 0x99 99 96", "33 0x99 99 127",
                                        "34 0x99 98 96", "36 0x99 98 96", "36 command 0xFF"}));
}

TEST_F(Sound, WithMidiSwitchedOffNothingIsSent) {
    for (const char* off : {"-M", "-Fquiet.opt"}) {
        SCOPED_TRACE(off);
        writeFile(dir_ / "quiet.opt", "-M\n");
        const GameRun r = playScript("1 57\n5 82\n", 20, {"--midi-log=midi.txt", off});
        EXPECT_TRUE(logLines().empty());
        EXPECT_EQ(r.err, "");
    }
    const GameRun r = playScript("1 57\n", 20, {"--no-sound"});
    EXPECT_EQ(r.err, "");
}

struct Wav {
    std::vector<int16_t> samples;
};

Wav readWav(const std::string& b) {
    Wav w;
    EXPECT_GT(b.size(), 44u);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    for (std::size_t i = 44; i + 1 < b.size(); i += 2) {
        w.samples.push_back(
            static_cast<int16_t>(static_cast<uint8_t>(b[i]) | static_cast<uint8_t>(b[i + 1]) << 8));
    }
    return w;
}

// The first sample of a tick at 48 kHz: 18.2 ticks a second.
std::size_t sampleOfTick(long tick) {
    return static_cast<std::size_t>(tick * 48000LL * 65536 / 1193182);
}

TEST_F(Sound, ACapturedGameSoundsAtItsShotsAndIsTheSameEveryTime) {
    // Space from frame 10: the shots fall in the even frames from 10 on.
    // With one tick a frame, frame f starts at tick f - 1.
    playScript("10 57\n", 30, {"--midi-log=midi.txt", "--sound-capture=game.wav"});
    std::vector<int> shotFrames;
    for (const std::string& line : logLines()) {
        if (line.find(" 0x99 98 96") != std::string::npos) shotFrames.push_back(std::stoi(line));
    }
    ASSERT_EQ(shotFrames, (std::vector<int>{10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}));

    const std::string first = readFile(dir_ / "game.wav");
    const Wav wav = readWav(first);
    const std::size_t firstShot = sampleOfTick(shotFrames[0] - 1);
    ASSERT_GT(wav.samples.size(), sampleOfTick(30));
    for (std::size_t i = 0; i < firstShot; ++i)
        ASSERT_EQ(wav.samples[i], 0) << "silence before the first shot, at sample " << i;
    for (int frame : shotFrames) {
        const std::size_t at = sampleOfTick(frame - 1);
        int peak = 0;
        for (std::size_t i = at; i < at + 480; ++i)
            peak = std::max(peak, std::abs(int{wav.samples[i]}));
        EXPECT_GT(peak, 3000) << "a shot sounds within 10 ms of frame " << frame;
    }

    playScript("10 57\n", 30, {"--sound-capture=game.wav"});
    EXPECT_TRUE(readFile(dir_ / "game.wav") == first) << "the same game, the same file";
}

TEST_F(Sound, TheSoundOptionsAreListedAndChecked) {
    const GameRun help = runGame({"--help"}, dir_);
    for (const char* option : {"--no-sound", "--midi-port=NAME", "--midi-list", "--midi-log=FILE",
                               "--sound-capture=FILE"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    const GameRun both = runGame({"--headless", "--no-sound", "--midi-log=x.txt", "-*1"}, dir_);
    EXPECT_EQ(both.exitStatus, 2);
    EXPECT_NE(both.err.find("--no-sound and --midi-log"), std::string::npos) << both.err;
    const GameRun noFile =
        runGame({"--headless", "--sound-capture=no/such/dir/x.wav", "-*1"}, dir_);
    EXPECT_EQ(noFile.exitStatus, 2);
    EXPECT_NE(noFile.err.find("sound capture"), std::string::npos) << noFile.err;
}

TEST_F(Sound, WithoutASequencerTheExternalSynthesizerIsRefusedClearly) {
    if (std::filesystem::exists("/dev/snd/seq")) GTEST_SKIP() << "this machine has a sequencer";
    const GameRun list = runGame({"--midi-list"}, dir_);
    EXPECT_EQ(list.exitStatus, 2);
    EXPECT_EQ(list.out, "");
    EXPECT_NE(list.err.find("no MIDI sequencer on this machine"), std::string::npos) << list.err;
    EXPECT_EQ(list.err.find("ALSA lib"), std::string::npos) << "only our own words";

    const GameRun port = runGame({"--headless", "--fps=0", "--midi-port=fluid", "-*5"}, dir_);
    EXPECT_EQ(port.exitStatus, 2);
    EXPECT_NE(port.err.find("--midi-port=fluid: no MIDI sequencer"), std::string::npos) << port.err;
    EXPECT_EQ(port.out.find("Local Information"), std::string::npos);

    // With -M the game looks for no interface, so nothing is opened.
    const GameRun off = runGame({"--headless", "--fps=0", "--midi-port=fluid", "-M", "-*5"}, dir_);
    EXPECT_EQ(off.exitStatus, 0) << off.err;
}

}  // namespace
}  // namespace starwake
