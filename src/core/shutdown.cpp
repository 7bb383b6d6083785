// SPDX-License-Identifier: GPL-2.0-or-later
// The end of every game on this machine: the keyboard, the timer and the
// screen are given back, the pilot's own statistics are printed, a networked
// game's scoreboard is exchanged and printed, and the program exits.
#include "core/shutdown.h"

#include <cstdio>
#include <cstdlib>

#include "core/game.h"
#include "devices/keyboard.h"
#include "devices/midi.h"
#include "net/lead.h"
#include "net/scoreboard.h"
#include "net/session.h"
#include "sim/world.h"
#include "video/video.h"

namespace starwake {

float playSeconds(int32_t ticks) {
    // The timer ticks 18.2 times a second. The quotient is taken in double
    // precision and kept as a single-precision value, which is what the
    // statistics print from.
    return static_cast<float>(static_cast<double>(ticks) / 18.2);
}

void printLocalStatistics(float seconds) {
    std::printf("\n");
    std::printf("\n\nLocal Information:\n%ld frames in %3.3f seconds = %f frames/second.\n",
                static_cast<long>(frameCount), static_cast<double>(seconds),
                static_cast<double>(frameCount) / static_cast<double>(seconds));
    std::printf("Seed: %lu.  Final velocity: %ld.  Near %d objects.\n\n",
                static_cast<unsigned long>(universeSeed), static_cast<long>(shipSpeed),
                static_cast<int>(lastNearCount));
    std::printf("Laser hits - on ships:%3d   on planets:%3d\n", static_cast<int>(shipHits),
                static_cast<int>(planetHits));
    if (shotsFired != 0) {
        const double percent = (static_cast<double>(shipHits) + planetHits) / shotsFired * 100.0;
        std::printf("Shots fired: %3d.   Percent hit: %.2f.\n\n", static_cast<int>(shotsFired),
                    percent);
    }
    // A client that ran ahead of the server tells how far away it was.
    printLinkStatistics(stdout);
}

void endGame() {
    // The tick count is taken while the timer handler still runs.
    // The network's waits for the others to come in and for a peer who had
    // gone are no play: the statistics leave them out.
    // A game that never got past its first frame (a peer stopped before
    // it) was all waiting: the two clocks may differ by a tick there.
    const int32_t ticks = tickCount();
    const int32_t waited = waitedOutTicks > 0 ? waitedOutTicks : 0;
    const float seconds = playSeconds(waited < ticks ? ticks - waited : 0);

    if (graphicsActive == 1) {
        swapTimerVector();
        swapKeyboardVector();
        graphicsActive = 0;
        setTextMode();
    }

    // A game of a second or less leaves nothing worth reporting.
    if (seconds > 1.0f) printLocalStatistics(seconds);

    if (networkGame) finalScoreboard();

    if (midiStarted()) midiStop();

    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(0);
}

}  // namespace starwake
