// SPDX-License-Identifier: GPL-2.0-or-later
// Long scripted flights of the whole game, every frame fingerprinted: the
// page shown at each flip with its palette, the percussion bytes sent to the
// MIDI interface and the statistics printed at the end. Each flight runs in
// a child process of its own (the game ends by leaving the program), with a
// tick per frame and keys from a seeded generator, so it is the same flight
// every time. The stored fingerprints pin down every pixel of thousands of
// frames: any change to what the game draws or computes shows up here, and
// work that only makes the game faster must leave them all as they are.
//
// After a deliberate change to the picture or the game, print the new table
// with STARWAKE_GOLDEN_PRINT=1 and paste it below.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/host_interface.h"
#include "core/platform.h"
#include "devices/keyboard.h"
#include "devices/mpu401.h"
#include "render/renderer.h"
#include "scripted_flight.h"
#include "sim/world.h"
#include "support/scratch_folder.h"
#include "video/display.h"
#include "video/video.h"

namespace starwake {
namespace {

constexpr int CHECKPOINT_FRAMES = 250;  // a running fingerprint every so many flips
constexpr int MAX_CHECKPOINTS = 16;

using flights::Arrangement;
using flights::Flight;

// 64-bit fingerprint of a byte stream, eight bytes at a time.
struct Fingerprint {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    void word(uint64_t w) {
        h ^= w;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    void bytes(const uint8_t* p, std::size_t n) {
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            word(w);
        }
        uint64_t tail = n;
        for (; i < n; ++i) tail = tail << 8 | p[i];
        word(tail);
    }
};

// The stored fingerprints of one flight.
struct Golden {
    const char* name;
    uint64_t pixels;  // every flip: shown page and palette
    uint64_t lists;   // every flip: the redraw lists of both pages
    uint64_t midi;    // every byte sent to the MIDI interface
    uint64_t output;  // everything printed
    int checkpointCount;
    uint64_t checkpoints[MAX_CHECKPOINTS];  // pixels after every CHECKPOINT_FRAMES flips
};

const Flight FLIGHTS[] = {
    {"solo", {"-*3000"}, Arrangement::asDealt, 1, 150, 3000, false},
    {"shaded-stars", {"-*3000", "-R7", "-a"}, Arrangement::asDealt, 2, 150, 3000, true},
    {"cluster", {"-*3000", "-R11", "-D2"}, Arrangement::cluster, 3, 100, 3000, false},
    {"cluster-shaded-stars",
     {"-*3000", "-R12345", "-a", "-O", "-D1"},
     Arrangement::cluster,
     4,
     200,
     3000,
     true},
    {"cluster-views", {"-*2000", "-R99", "-a", "-S3"}, Arrangement::cluster, 5, 400, 2000, true},
    // A timed game of two minutes, left alone after a few seconds: the
    // credits start after a minute without a key, and the clock ends it.
    {"timed-idle", {"-L4", "2", "-R3", "-a"}, Arrangement::cluster, 6, 300, 100, true},
};

// ---- the child: one flight, fingerprinted through the game's own hooks ----

struct ChildState {
    Fingerprint pixels, lists, midi;
    uint32_t flips = 0;
    int resultFd = -1;
};
ChildState child;

void writeLine(const char* text) {
    const std::size_t n = std::strlen(text);
    if (::write(child.resultFd, text, n) != static_cast<ssize_t>(n)) std::_Exit(125);
}

void recordFlip(const shownpage& page) {
    child.pixels.bytes(page.pixels, static_cast<std::size_t>(page.width * page.height));
    // The palette as the DAC keeps it, six bits a channel: the screen's
    // eight narrowed back, which gives the game's own values exactly.
    uint8_t dac[768];
    for (int i = 0; i < 768; ++i) dac[i] = static_cast<uint8_t>(page.palette[i] >> 2);
    child.pixels.bytes(dac, sizeof dac);
    ++child.flips;
    if (child.flips % CHECKPOINT_FRAMES == 0) {
        char line[64];
        std::snprintf(line, sizeof line, "checkpoint %016" PRIx64 "\n", child.pixels.h);
        writeLine(line);
    }
    // What the eraser will take off both pages later: every list entry in
    // use, and the trailing empty box.
    for (int page = 0; page < 2; ++page) {
        const objectboxlist& boxes = objectBoxes[page];
        const starplotlist& stars = starPlots[page];
        const radarbliplist& blips = radarBlips[page];
        child.lists.word(static_cast<uint64_t>(boxes.count) << 32 |
                         static_cast<uint16_t>(stars.count));
        child.lists.bytes(reinterpret_cast<const uint8_t*>(boxes.entry),
                          sizeof(objectbox) * static_cast<std::size_t>(boxes.count + 1));
        child.lists.bytes(reinterpret_cast<const uint8_t*>(stars.entry),
                          sizeof(starplot) * static_cast<std::size_t>(stars.count));
        child.lists.word(static_cast<uint64_t>(blips.count));
        for (int i = 0; i < blips.count; ++i)
            child.lists.word(
                static_cast<uint64_t>(static_cast<uint16_t>(blips.entry[i].column)) << 32 |
                static_cast<uint64_t>(static_cast<uint16_t>(blips.entry[i].row)) << 16 |
                blips.entry[i].savedColour);
    }
    hostTick();  // one tick per frame, whatever the machine's speed
}

void recordEnd() {
    char line[96];
    std::snprintf(line, sizeof line, "end %016" PRIx64 " %016" PRIx64 " %016" PRIx64 "\n",
                  child.pixels.h, child.lists.h, child.midi.h);
    writeLine(line);
}

void nothing(const shownpage&) {}

// An interface that is always ready and remembers every byte sent to it.
uint8_t alwaysReady() { return 0; }
void midiCommand(uint8_t command) { child.midi.word(0x100u | command); }
uint8_t midiRead() { return 0xFE; }
void midiWrite(uint8_t byte) { child.midi.word(byte); }

[[noreturn]] void runChild(const Flight& flight, int resultFd, int outputFd) {
    flights::startFlight(flight);
    child.resultFd = resultFd;
    if (::dup2(outputFd, 1) < 0) std::_Exit(124);
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull < 0 || ::dup2(devNull, 0) < 0) std::_Exit(124);

    displayHooks = DisplayHooks{.open = nothing, .close = recordEnd, .present = recordFlip};
    inputHooks = noInput();
    inputHooks.beginFrame = flights::scriptedKeys;
    soundHooks = SoundHooks{alwaysReady, midiCommand, midiRead, midiWrite};

    flights::Arguments args(flight);
    gameMain(args.argc(), args.argv.data());
}

// ---- the parent: run a flight and read back its fingerprints ----

struct Outcome {
    bool finished = false;
    std::string problem;
    uint64_t pixels = 0, lists = 0, midi = 0, output = 0;
    std::vector<uint64_t> checkpoints;
};

using testing::readWholeFile;

Outcome fly(const Flight& flight) {
    Outcome outcome;
    const testing::ScratchFolder scratch("golden-" + std::string(flight.name));
    const auto& dir = scratch.path();
    const auto resultPath = dir / "result";
    const auto outputPath = dir / "output";
    const int resultFd = ::open(resultPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int outputFd = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (resultFd < 0 || outputFd < 0) {
        outcome.problem = "cannot create the result files";
        return outcome;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) runChild(flight, resultFd, outputFd);
    ::close(resultFd);
    ::close(outputFd);

    // Bounded wait: a flight takes well under a second in a Release build,
    // a good deal longer under the sanitizers.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        outcome.problem = "the flight did not end in time";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        outcome.problem = "the game ended with status " + std::to_string(status);
    }

    std::istringstream lines(readWholeFile(resultPath));
    std::string word;
    while (lines >> word) {
        std::string hex;
        lines >> hex;
        const uint64_t value = std::strtoull(hex.c_str(), nullptr, 16);
        if (word == "checkpoint") {
            outcome.checkpoints.push_back(value);
        } else if (word == "end") {
            outcome.pixels = value;
            lines >> hex;
            outcome.lists = std::strtoull(hex.c_str(), nullptr, 16);
            lines >> hex;
            outcome.midi = std::strtoull(hex.c_str(), nullptr, 16);
            outcome.finished = true;
        }
    }
    const std::string output = readWholeFile(outputPath);
    Fingerprint out;
    out.bytes(reinterpret_cast<const uint8_t*>(output.data()), output.size());
    outcome.output = out.h;
    if (outcome.problem.empty() && !outcome.finished) outcome.problem = "no end was recorded";
    return outcome;
}

// clang-format off
const Golden GOLDEN[] = {
    {"solo", 0xbfa50bb394f85f2cull, 0x9257a571937e1644ull,
     0xfe9625e8e9839fe0ull, 0xd0ecfa21b3eca700ull, 12,
     {0x52a84156694cc165ull, 0x0c033b8b499d6fd9ull, 0x59f9f72ecf45da43ull,
      0xf35c8167c94aec2full, 0xc5236443e5d6c030ull, 0xc9b2df4112f33f66ull,
      0x9bf4f11511c56fd2ull, 0x8de7092d3b2ecfe1ull, 0x7f1cad551c750351ull,
      0xe83a908bf2242c55ull, 0x62fc2895ec926f78ull, 0xea693c0c5a40580aull}},
    {"shaded-stars", 0xb046d8c49df80f90ull, 0x14acded92bc0258cull,
     0xfc25a9d54bd5a107ull, 0x5fb76a24f2a6b1d5ull, 12,
     {0x68694cd7844af1dfull, 0x6b68f85cd0850593ull, 0xa275b03e283c0e93ull,
      0x49d8c8e81e96b31aull, 0xeadb6fdcc1283450ull, 0x6cef632e70fdcf58ull,
      0xe958a4189f67b784ull, 0x00c485392de714d7ull, 0x1055f29010b8145cull,
      0x66533668a3ef44c8ull, 0x3c56dbe48a30f3e7ull, 0x2e17c558c16d7f61ull}},
    {"cluster", 0xc163f5d6dbf16c9dull, 0xbd4df75a8b5d365cull,
     0x7c0315586cd60a38ull, 0x4d22ba069ecb6cbbull, 12,
     {0x2662b03129a9311cull, 0x95163939335350bbull, 0xef0a51f79dc9b693ull,
      0x9adee9dd0f7eb042ull, 0x56da35eb5f6a13fbull, 0x0cbee09b1374cb6aull,
      0xd2346842f1b4ff43ull, 0x4bf4f2ada2238446ull, 0x99e76a4e6b73fa02ull,
      0xd1d10c1b2b6e5a29ull, 0x3b0a74afb3e8b42bull, 0x84308cafa68c569cull}},
    {"cluster-shaded-stars", 0xed3ca800d8ca3072ull, 0x03c2f41f9d1b7879ull,
     0x0221a5c03ea4d91cull, 0x5369d4bc6837556eull, 12,
     {0x604d4f426441b23cull, 0x3b7c105229ab31adull, 0xd0843b11ae8c8acfull,
      0x54a603b5234875f1ull, 0x30dabd28ffd9f6aeull, 0x2d7e269af9ab1410ull,
      0x251f34047f4ea161ull, 0x774277c1d63d3406ull, 0x9e597722d2bea494ull,
      0xd46d1e8c24f34997ull, 0x0ba20aaa36df5939ull, 0x1e0abc6c0cbbd2e0ull}},
    {"cluster-views", 0xf8f8307e1c7abdffull, 0x3f0761fa2ccee6f6ull,
     0x2fc739df60c8843eull, 0xeb3c359adaf9b82bull, 8,
     {0xa375a2de29683d57ull, 0x3d3d585f0d217716ull, 0xed7c962237b274e2ull,
      0xbd15a34b29fbf9caull, 0x4e9b1105167dc626ull, 0xef15fc76297aab55ull,
      0x11a44e61f88eb393ull, 0x3b0a1ece2bd1eb09ull}},
    {"timed-idle", 0x75f1400c5790af6full, 0xfec4fae1b845701full,
     0x2b328481aaa743e1ull, 0xc14ee0b556337937ull, 8,
     {0x701715d7eb7855e7ull, 0x8653cc9a07d919b7ull, 0xc25442b262c26aa1ull,
      0x7a3ee0d9d87d7ac9ull, 0x60515a8b45024b29ull, 0x4602571e5032294dull,
      0x4dee77ec501459fbull, 0xb4df033437118e34ull}},
};
// clang-format on

const Golden* goldenFor(const char* name) {
    for (const Golden& g : GOLDEN)
        if (std::strcmp(g.name, name) == 0) return &g;
    return nullptr;
}

void printGolden(const Flight& flight, const Outcome& o) {
    std::printf("    {\"%s\", 0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull,\n     0x%016" PRIx64
                "ull, 0x%016" PRIx64 "ull, %zu,\n     {",
                flight.name, o.pixels, o.lists, o.midi, o.output, o.checkpoints.size());
    for (std::size_t i = 0; i < o.checkpoints.size() && i < MAX_CHECKPOINTS; ++i)
        std::printf("%s0x%016" PRIx64 "ull", i == 0 ? "" : (i % 3 == 0 ? ",\n      " : ", "),
                    o.checkpoints[i]);
    std::printf("}},\n");
}

class GoldenFlights : public ::testing::TestWithParam<int> {};

TEST_P(GoldenFlights, EveryFrameAsStored) {
    const Flight& flight = FLIGHTS[GetParam()];
    const Outcome o = fly(flight);
    ASSERT_TRUE(o.problem.empty()) << flight.name << ": " << o.problem;
    if (std::getenv("STARWAKE_GOLDEN_PRINT") != nullptr) {
        printGolden(flight, o);
        return;
    }
    const Golden* g = goldenFor(flight.name);
    ASSERT_NE(g, nullptr) << "no stored fingerprints for " << flight.name;
    // The first checkpoint that differs says roughly when the picture went
    // astray.
    ASSERT_EQ(o.checkpoints.size(), static_cast<std::size_t>(g->checkpointCount));
    for (int i = 0; i < g->checkpointCount; ++i) {
        ASSERT_EQ(o.checkpoints[i], g->checkpoints[i])
            << flight.name << ": the pictures differ by flip " << (i + 1) * CHECKPOINT_FRAMES;
    }
    EXPECT_EQ(o.pixels, g->pixels) << flight.name << ": the last frames differ";
    EXPECT_EQ(o.lists, g->lists) << flight.name << ": the redraw lists differ";
    EXPECT_EQ(o.midi, g->midi) << flight.name << ": the sounds differ";
    EXPECT_EQ(o.output, g->output) << flight.name << ": the printed statistics differ";
}

INSTANTIATE_TEST_SUITE_P(Flights, GoldenFlights,
                         ::testing::Range(0, static_cast<int>(std::size(FLIGHTS))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = FLIGHTS[info.param].name;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// Two runs of one flight give the same fingerprints: nothing in a flight
// depends on the clock or on the machine.
TEST(GoldenFlightsAreRepeatable, SameFlightSamePrints) {
    const Flight& flight = FLIGHTS[2];
    const Outcome a = fly(flight);
    const Outcome b = fly(flight);
    ASSERT_TRUE(a.problem.empty()) << a.problem;
    ASSERT_TRUE(b.problem.empty()) << b.problem;
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(a.lists, b.lists);
    EXPECT_EQ(a.midi, b.midi);
    EXPECT_EQ(a.output, b.output);
    EXPECT_EQ(a.checkpoints, b.checkpoints);
}

}  // namespace
}  // namespace starwake
