// SPDX-License-Identifier: GPL-2.0-or-later
// The time demo: the whole game, headless and unlocked, flying scripted
// flights (the same kind the golden-flight test flies), time per frame and
// frames per second. Each run is a child process of its own, since the game
// ends by leaving the program; a short first run warms up and is not
// counted. The yardsticks are measured in this process just before and just
// after every run, and each run is set against the mean of its two.
//
// The frame test's count (-*N) is a 16-bit number: -*200000 runs 3,392
// frames. So a run here is at most 32,767 frames, and a long measurement
// is many runs.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_common.h"
#include "core/host_interface.h"
#include "core/platform.h"
#include "scripted_flight.h"
#include "video/display.h"

using namespace starwake;
using namespace starwake::bench;
using flights::Arrangement;
using flights::Flight;

namespace {

// The keys change for as long as a run lasts: lastKeyFrame is set to the
// run's length.
const Flight DEMOS[] = {
    // A solo game as dealt: the ordinary frame.
    {"ordinary", {"-*", "-R5"}, Arrangement::asDealt, 21, 150, 0, false},
    // A crowded corner of space with shaded planets and the densest stars.
    {"busy", {"-*", "-R12345", "-a", "-D1"}, Arrangement::cluster, 22, 200, 0, true},
};

// The most frames of one run: the frame test counts in 16 bits, and above
// 32,767 the game's own line about it reads negative.
constexpr long MOST_FRAMES = 32767;

struct ChildTimes {
    clock_type::time_point start;
    int reportFd = -1;
    uint32_t frames = 0;
};
ChildTimes child;

// What a run reports: its frames and the nanoseconds each took.
struct RunReport {
    double perFrame;
    uint32_t frames;
};

void beginFrame(uint32_t frame) {
    if (frame == 1) child.start = clock_type::now();
    child.frames = frame;
    flights::scriptedKeys(frame);
}

void nothing() {}
void nothingShown(const shownpage&) {}

// endGame puts the screen away just before the statistics: the demo ends.
void demoEnd() {
    const double ns =
        std::chrono::duration<double, std::nano>(clock_type::now() - child.start).count();
    const RunReport report{ns / child.frames, child.frames};
    if (::write(child.reportFd, &report, sizeof report) != sizeof report) std::_Exit(3);
    std::_Exit(0);
}

// A demo made `frames` long.
struct Demo {
    Flight flight;
    std::string count;
    Demo(const Flight& f, long frames) : flight(f), count("-*" + std::to_string(frames)) {
        flight.args[0] = count.c_str();
        flight.lastKeyFrame = static_cast<int>(frames);
    }
    Demo(const Demo&) = delete;
};

void flyHere(const Flight& flight, DisplayHooks display) {
    flights::startFlight(flight);
    displayHooks = display;
    inputHooks = noInput();
    inputHooks.beginFrame = beginFrame;
    flights::Arguments args(flight);
    gameMain(args.argc(), args.argv.data());
}

// One run in a child process; frames 0 when it failed.
RunReport runDemo(const Flight& flight) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        child.reportFd = fds[1];
        if (std::freopen("/dev/null", "w", stdout) == nullptr) std::_Exit(4);
        flyHere(flight,
                DisplayHooks{.open = nothingShown, .close = demoEnd, .present = nothingShown});
        std::_Exit(5);
    }
    ::close(fds[1]);
    RunReport report{};
    if (::read(fds[0], &report, sizeof report) != sizeof report) report = {};
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return report;
}

bool positiveNumber(const char* text, long most, long* value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 1 || v > most) return false;
    *value = v;
    return true;
}

}  // namespace

// "bench_game [RUNS [FRAMES]]" times RUNS runs of FRAMES frames of each
// demo (default 5 of 10,000: 50,000 frames); "bench_game once NAME [FRAMES]"
// flies that demo once in this process, for a profiler.
int main(int argc, char** argv) {
    const char* usage =
        "usage: bench_game [RUNS [FRAMES]]   (default 5 runs of 10000 frames)\n"
        "       bench_game once ordinary|busy [FRAMES]\n"
        "FRAMES is at most 32767: the frame test (-*N) counts in 16 bits, so -*200000\n"
        "runs 3,392 frames; measure longer with more runs.\n";
    if (argc > 2 && std::strcmp(argv[1], "once") == 0) {
        long frames = 3000;
        if (argc > 3 && !positiveNumber(argv[3], MOST_FRAMES, &frames)) {
            std::fputs(usage, stderr);
            return 2;
        }
        for (const Flight& flight : DEMOS) {
            if (std::strcmp(flight.name, argv[2]) != 0) continue;
            const Demo demo(flight, frames);
            child.reportFd = 1;
            flyHere(demo.flight,
                    DisplayHooks{.open = nothingShown, .close = nothing, .present = nothingShown});
        }
        std::fputs(usage, stderr);
        return 2;
    }
    long runs = 5;
    long frames = 10000;
    if ((argc > 1 && !positiveNumber(argv[1], 1000, &runs)) ||
        (argc > 2 && !positiveNumber(argv[2], MOST_FRAMES, &frames)) || argc > 3) {
        std::fputs(usage, stderr);
        return 2;
    }
    const Yardstick y = measureYardstick();
    printYardstick(y);
    std::printf("\ntime demo: %ld runs of %ld frames each after a warm-up, each run a process\n",
                runs, frames);
    std::printf("%-10s %7s %21s  %20s  %17s %7s\n", "", "", "us a frame", "memset pages",
                "integer loops", "fps");
    std::printf("%-10s %7s %6s %6s %6s  %6s %6s %6s  %5s %5s %5s %7s\n", "demo", "frames", "min",
                "median", "max", "min", "median", "max", "min", "med", "max", "median");
    for (const Flight& flight : DEMOS) {
        const Demo warmUp(flight, std::min(frames, 1000L));
        runDemo(warmUp.flight);
        const Demo demo(flight, frames);
        std::vector<double> ns, memsets, loops;
        uint64_t flown = 0;
        YardstickSample before = sampleYardsticks();
        for (long r = 0; r < runs; ++r) {
            const RunReport run = runDemo(demo.flight);
            const YardstickSample after = sampleYardsticks();
            if (run.frames == 0) {
                std::fprintf(stderr, "the %s demo failed\n", flight.name);
                return 1;
            }
            flown += run.frames;
            ns.push_back(run.perFrame);
            memsets.push_back(2 * run.perFrame / (before.memsetPage + after.memsetPage));
            loops.push_back(2 * run.perFrame / (before.loop + after.loop));
            before = after;
        }
        const Spread t = spreadOf(ns);
        const Spread m = spreadOf(memsets);
        const Spread l = spreadOf(loops);
        std::printf("%-10s %7llu %6.2f %6.2f %6.2f  %6.2f %6.2f %6.2f  %5.2f %5.2f %5.2f %7.0f\n",
                    flight.name, static_cast<unsigned long long>(flown), t.min / 1000,
                    t.median / 1000, t.max / 1000, m.min, m.median, m.max, l.min, l.median, l.max,
                    1e9 / t.median);
    }
    printYardstickAfter(y);
    return 0;
}
