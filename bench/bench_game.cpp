// The time demo: the whole game, headless and unlocked, flying scripted
// flights (the same kind the golden-flight test flies), frames per second
// printed. Each run is a child process of its own, since the game ends by
// leaving the program; the first run warms up and is not counted. The
// yardstick is measured in this process in the same run.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

const Flight DEMOS[] = {
    // A solo game as dealt: the ordinary frame.
    {"ordinary", {"-*3000", "-R5"}, Arrangement::asDealt, 21, 150, 3000, false},
    // A crowded corner of space with shaded planets and the densest stars.
    {"busy", {"-*3000", "-R12345", "-a", "-D1"}, Arrangement::cluster, 22, 200, 3000, true},
};

struct ChildTimes {
    clock_type::time_point start;
    int reportFd = -1;
    uint32_t frames = 0;
};
ChildTimes child;

void beginFrame(uint32_t frame) {
    if (frame == 1) child.start = clock_type::now();
    child.frames = frame;
    flights::scriptedKeys(frame);
}

void nothing() {}

// endGame puts the screen away just before the statistics: the demo ends.
void demoEnd() {
    const double ns = std::chrono::duration<double, std::nano>(clock_type::now() - child.start).count();
    const double perFrame = ns / child.frames;
    if (::write(child.reportFd, &perFrame, sizeof perFrame) != sizeof perFrame) std::_Exit(3);
    std::_Exit(0);
}

// Nanoseconds per frame of one run, or a negative value when it failed.
double runDemo(const Flight& demo) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        child.reportFd = fds[1];
        if (std::freopen("/dev/null", "w", stdout) == nullptr) std::_Exit(4);
        flights::startFlight(demo);
        displayHooks = DisplayHooks{nothing, demoEnd, nothing};
        inputHooks = InputHooks{beginFrame};
        flights::Arguments args(demo);
        gameMain(args.argc(), args.argv.data());
    }
    ::close(fds[1]);
    double perFrame = -1;
    if (::read(fds[0], &perFrame, sizeof perFrame) != sizeof perFrame) perFrame = -1;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return perFrame;
}

}  // namespace

// "bench_game N" times N runs of each demo; "bench_game once NAME" flies
// that demo once in this process, for a profiler.
int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "once") == 0) {
        for (const Flight& demo : DEMOS) {
            if (std::strcmp(demo.name, argv[2]) != 0) continue;
            child.reportFd = 1;
            flights::startFlight(demo);
            displayHooks = DisplayHooks{nothing, nothing, nothing};
            inputHooks = InputHooks{beginFrame};
            flights::Arguments args(demo);
            gameMain(args.argc(), args.argv.data());
        }
        return 2;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const Yardstick y = measureYardstick();
    printYardstick(y);
    std::printf("\ntime demo, %d runs each after a warm-up   min us/frame  median  memsets  "
                "fills      fps\n", runs);
    for (const Flight& demo : DEMOS) {
        std::vector<double> ns;
        runDemo(demo);  // warm-up
        for (int r = 0; r < runs; ++r) {
            const double t = runDemo(demo);
            if (t < 0) {
                std::fprintf(stderr, "the %s demo failed\n", demo.name);
                return 1;
            }
            ns.push_back(t);
        }
        std::sort(ns.begin(), ns.end());
        const Timing t{ns.front(), ns[ns.size() / 2]};
        std::printf("  %-10s %-28s %9.2f %7.2f %8.2f %6.2f %8.0f\n", demo.name, demo.args[0],
                    t.min / 1000, t.median / 1000, inMemsets(t, y), inFills(t, y), 1e9 / t.min);
    }
    return 0;
}
