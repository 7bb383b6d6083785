// SPDX-License-Identifier: GPL-2.0-or-later
// The host's sound outputs on their own: the MIDI log's text, the WAV
// capture in game time, the live synthesizer through SDL audio (on SDL's
// file-writing driver, so no sound card is needed), and the choice of an
// ALSA sequencer port by name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/game.h"
#include "devices/midi.h"
#include "devices/mpu401.h"
#include "host/sound/alsa_midi.h"
#include "host/sound/audio_output.h"
#include "host/sound/midi_log.h"
#include "host/sound/percussion_synth.h"
#include "host/sound/sound.h"
#include "host/sound/wav_capture.h"
#include "support/scratch_folder.h"

namespace starwake::host {
namespace {

namespace fs = std::filesystem;

// Gives each test a scratch folder of its own, so a log, capture or raw audio file written by one
// test is not seen by the next.
class SoundOutputs : public ::testing::Test {
protected:
    static std::string read(const fs::path& path) { return testing::readWholeFile(path); }

    testing::ScratchFolder scratch;
    // Must stay declared after scratch: members are initialised in declaration order, and this one
    // calls path() on the folder object.
    const fs::path dir = scratch.path();
};

TEST_F(SoundOutputs, TheLogHasALinePerMessageWithItsFrame) {
    const fs::path path = dir / "midi.txt";
    std::string error;
    ASSERT_TRUE(openMidiLog(path.string(), &error)) << error;
    struct Write {
        bool command;
        uint8_t byte;
        uint32_t frame;
    };
    // A status byte starts a new line even within one frame, so the two messages of frame 2 are
    // logged apart. A change of frame also breaks the line: 0x99 and 93 stay on frame 7, while 127
    // opens a line for frame 8, which the running-status bytes 64 and 5 then join.
    const Write writes[] = {
        {true, 0xFF, 0},  {true, 0x3F, 0},                   // start-up
        {false, 0x99, 2}, {false, 98, 2},  {false, 96, 2},   // a shot
        {false, 0x99, 2}, {false, 99, 2},  {false, 96, 2},   // its hit
        {false, 0x99, 7}, {false, 93, 7},  {false, 127, 8},  // a message across frames
        {false, 64, 8},   {false, 5, 8},                     // running status
        {true, 0xFF, 9},
    };
    for (const Write& w : writes) logMidiByte(w.command, w.byte, w.frame);
    closeMidiLog();
    const std::string text = read(path);
    // The log opens with a header line. Only its first character is checked, and the comparison
    // starts after its newline, so the header's wording can change freely.
    const std::string body = text.substr(text.find('\n') + 1);
    EXPECT_EQ(text[0], '#');
    EXPECT_EQ(body,
              "0 command 0xFF\n"
              "0 command 0x3F\n"
              "2 0x99 98 96\n"
              "2 0x99 99 96\n"
              "7 0x99 93\n"
              "8 127 64 5\n"
              "9 command 0xFF\n");
    // Bytes with the high bit set are written in hex and data bytes in decimal. 0x80 and 0x7F are
    // the two sides of that border.
    EXPECT_EQ(midiLogByte(0x80), "0x80");
    EXPECT_EQ(midiLogByte(0x7F), "127");
    EXPECT_EQ(midiLogByte(0), "0");
}

struct Wav {
    uint32_t rate = 0, channels = 0, bits = 0;
    std::vector<int16_t> samples;
};

// Reads a little-endian number by starting at its highest byte and shifting down to the lowest: 80
// BB 00 00 gives 0xBB80, which is 48000. The cast to uint8_t keeps a char above 0x7F from being
// sign-extended over the other bytes. The caller must keep at + bytes within the string, and bytes
// at 4 or less.
uint32_t le(const std::string& b, std::size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
}

// Checks the header with EXPECT, since gtest's ASSERT macros return without a value and do not
// compile in a function that returns one. A file shorter than the 44-byte header therefore needs
// the explicit return, which yields an empty Wav.
Wav parseWav(const std::string& b) {
    Wav w;
    EXPECT_GE(b.size(), 44u);
    if (b.size() < 44) return w;
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own eight-byte start, and the data size further down leaves out
    // the whole 44-byte header.
    EXPECT_EQ(le(b, 4, 4), b.size() - 8);
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le(b, 16, 4), 16u);
    EXPECT_EQ(le(b, 20, 2), 1u) << "PCM";
    w.channels = le(b, 22, 2);
    w.rate = le(b, 24, 4);
    EXPECT_EQ(le(b, 28, 4), w.rate * w.channels * 2);
    EXPECT_EQ(le(b, 32, 2), w.channels * 2);
    w.bits = le(b, 34, 2);
    EXPECT_EQ(b.substr(36, 4), "data");
    EXPECT_EQ(le(b, 40, 4), b.size() - 44);
    // Stopping at i + 1 keeps a stray odd byte at the end from being read as half a sample.
    for (std::size_t i = 44; i + 1 < b.size(); i += 2)
        w.samples.push_back(static_cast<int16_t>(le(b, i, 2)));
    return w;
}

TEST_F(SoundOutputs, TheCaptureStartsEachNoteAtItsTick) {
    // A tick is 65536 / 1193182 s: 18.2 a second.
    EXPECT_EQ(captureSampleOfTick(0), 0u);
    EXPECT_EQ(captureSampleOfTick(1), 2636u);      // 2636.4
    EXPECT_EQ(captureSampleOfTick(182), 479828u);  // 9.9964 s
    // This many ticks last exactly 65536 seconds, so nothing is rounded. The product of ticks,
    // 65536 and 48000 is far beyond 32 bits on the way to the result.
    EXPECT_EQ(captureSampleOfTick(1193182), 48000ull * 65536);

    const fs::path path = dir / "capture.wav";
    std::string error;
    ASSERT_TRUE(openSoundCapture(path.string(), &error)) << error;
    captureMidiMessage(MidiMessage{0x99, NOTE_LASER, 96, 3}, 10);
    captureMidiMessage(MidiMessage{0x99, NOTE_BOOST, 127, 3}, 20);  // held to the end
    closeSoundCapture(40);

    const Wav wav = parseWav(read(path));
    EXPECT_EQ(wav.rate, 48000u);
    EXPECT_EQ(wav.channels, 1u);
    EXPECT_EQ(wav.bits, 16u);
    const std::size_t shot = captureSampleOfTick(10);
    const std::size_t boost = captureSampleOfTick(20);
    // Guards the loops below, which index samples up to tick 40 without checking the size.
    ASSERT_GT(wav.samples.size(), captureSampleOfTick(40));
    for (std::size_t i = 0; i < shot; ++i)
        ASSERT_EQ(wav.samples[i], 0) << "silence before the shot";
    // Finds the peak of the half-open range from..to. Working in int lets the absolute value of
    // -32768 be held, and an empty range gives 0.
    auto loudest = [&](std::size_t from, std::size_t to) {
        int p = 0;
        for (std::size_t i = from; i < to; ++i) p = std::max(p, std::abs(int{wav.samples[i]}));
        return p;
    };
    EXPECT_GT(loudest(shot, shot + 480), 3000) << "the shot within 10 ms of its tick";
    // Tick 10 is sample 26364 and tick 20 is sample 52728, so this demands exact zeros from a
    // quarter of a second after the shot until the boost.
    EXPECT_EQ(loudest(shot + 12000, boost), 0) << "the shot has died away before the boost";
    EXPECT_GT(loudest(boost, boost + 4800), 3000);
    // The boost held at the end of the game dies away after it, and the file
    // ends when it has.
    const std::size_t end = captureSampleOfTick(40);
    // No note-off was sent, so the boost must still sound in the last tenth of a second before
    // tick 40, about a second after it began.
    EXPECT_GT(loudest(end - 4800, end), 3000);
    EXPECT_EQ(wav.samples.back(), 0);
    // The subtraction cannot wrap, because the size was asserted above to be greater than this
    // sample. The tail may last up to three seconds.
    EXPECT_LT(wav.samples.size() - end, 3u * 48000);
}

TEST_F(SoundOutputs, TheLiveSynthesizerPlaysThroughSdlAudioWithinTwentyMilliseconds) {
    // SDL's "disk" driver plays into a file, in real time.
    const fs::path file = dir / "played.raw";
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    std::string error;
    // The driver variables have to be in the environment before this call, as SDL reads them when
    // it starts its audio.
    ASSERT_TRUE(openAudioOutput(&error)) << error;
    EXPECT_GT(audioBufferSamples(), 0);
    EXPECT_LT(audioBufferMilliseconds(), 20.0);
    // Lets some silence be played first, so that the note can be told from a sound that starts
    // with the file.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    audioOutputMessage(MidiMessage{0x99, NOTE_BLAST, 127, 3});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    closeAudioOutput();
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");

    const std::string raw = read(file);
    std::vector<float> played(raw.size() / sizeof(float));
    // Copied instead of cast, because a string's bytes may not be accessed as floats. A partial
    // float at the end is dropped by the division above.
    std::memcpy(played.data(), raw.data(), played.size() * sizeof(float));
    ASSERT_GT(played.size(), 4800u) << "a tenth of a second at least";
    std::size_t first = 0;
    while (first < played.size() && played[first] == 0.0f) ++first;
    EXPECT_GT(first, 0u) << "silence before the note";
    // If everything played were zero, the search would have stopped at the end of the samples.
    ASSERT_LT(first, played.size()) << "the note was heard";
    float peak = 0;
    for (float x : played) peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.3f);
}

TEST_F(SoundOutputs, NoAudioDeviceIsReportedNotFatal) {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::string error;
    EXPECT_FALSE(openAudioOutput(&error));
    EXPECT_FALSE(error.empty());
    ::unsetenv("SDL_AUDIODRIVER");
    // After a failed open, sending and closing must still be harmless calls, since the game
    // carries on without sound.
    audioOutputMessage(MidiMessage{0x99, NOTE_BLAST, 127, 3});  // goes nowhere
    closeAudioOutput();
}

TEST_F(SoundOutputs, TheOutputsOpenWhenTheGameFirstLooksForItsInterface) {
    struct Case {
        const char* what;
        bool log;
        int16_t found;
    };
    const Case cases[] = {
        {"headless with a log: the interface is there", true, 1},
        {"headless with no output: nothing answers", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundSettings options;
        options.headless = true;
        if (c.log) options.midiLog = (dir / "midi.txt").string();
        startSound(options, nullptr);
        EXPECT_EQ(midiDetect(), c.found);
        // The driver calls are made only where an interface answered.
        if (c.found == 1) {
            midiStart();
            midiNoteOn(98, 96);
            midiStop();
        }
        stopSound(0);
        EXPECT_EQ(midiDetect(), 0) << "closed at the end";
    }
    // The second case names no log, so the file still holds what the first case wrote. No frame
    // passes in this test, which is why each line has frame 0.
    const std::string log = read(dir / "midi.txt");
    EXPECT_EQ(log.substr(log.find('\n') + 1),
              "0 command 0xFF\n0 command 0x3F\n0 0x99 98 96\n0 command 0xFF\n");
}

TEST_F(SoundOutputs, WithNoSoundTheGameLooksForNoInterface) {
    SoundSettings options;
    options.noSound = true;
    startSound(options, nullptr);
    EXPECT_EQ(midiState, -1) << "as with -M: the status port is never read";
    // midiState is a global that outlives the test, so the -1 is cleared for the tests that
    // follow.
    midiState = 0;
    stopSound(0);
}

TEST(AlsaPorts, APortIsChosenByItsNameOrAPartOfIt) {
    const std::vector<std::string> ports = {
        "Midi Through:Midi Through Port-0 14:0",
        "FLUID Synth (4321):Synth input port (4321:0) 128:0",
        "TiMidity:TiMidity port 0 129:0",
        "TiMidity:TiMidity port 1 129:1",
    };
    struct Case {
        const char* wanted;
        int port;
    };
    // Results are indices into ports, or -1 for no match. TIMIDITY fits both 2 and 3 and the lower
    // one wins, while 129:1 occurs only in the last name.
    const Case cases[] = {
        {"TiMidity:TiMidity port 1 129:1", 3},  // the whole name
        {"fluid", 1},                           // a part, letter case aside
        {"TIMIDITY", 2},                        // the first of several
        {"129:1", 3},
        {"Yamaha", -1},
        {"", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(choosePort(ports, c.wanted), c.port) << c.wanted;
    EXPECT_EQ(choosePort({}, "fluid"), -1);
}

TEST(AlsaPorts, AMachineWithoutASequencerSaysSo) {
    // With a real sequencer the calls below could succeed, so the error can be tested only on a
    // machine that has none.
    if (fs::exists("/dev/snd/seq")) GTEST_SKIP() << "this machine has an ALSA sequencer";
    std::vector<std::string> names;
    std::string error;
    EXPECT_FALSE(alsaOutputPorts(&names, &error));
    EXPECT_NE(error.find("no MIDI sequencer"), std::string::npos) << error;
    // Cleared so that the second check cannot pass on the message left by the first call.
    error.clear();
    EXPECT_FALSE(openAlsaOutput("fluid", &error));
    EXPECT_NE(error.find("no MIDI sequencer"), std::string::npos) << error;
    closeAlsaOutput();  // nothing open: nothing to do
}

}  // namespace
}  // namespace starwake::host
