// SPDX-License-Identifier: GPL-2.0-or-later
// Signals. Ctrl+C (SIGINT), SIGTERM and SIGHUP (a closed terminal) ask the
// program to stop. Before play nothing needs finishing, so the handler stops
// the program at once, wherever it is (reading option files, at the console,
// in the lobby), with the terminal restored, a line "starwake: stopped
// (SIGNAL)" on standard error and the signal's own status. From the start
// of play on, the handler only raises a flag and wakes whoever waits; the
// host acts on it at the next pump or wait, so that the game ends through
// endGame. Every other signal that ends the program puts the terminal back
// first. A closed output pipe (SIGPIPE) and a file grown past its size limit
// (SIGXFSZ) end nothing: the write fails and is reported where it happened.
#pragma once

namespace starwake::host {

void installSignalHandlers();

// Does now what sig does by default (ends or stops the program; a stopped
// program returns from here once continued). The handler of sig is set back
// to the default for good. Safe in a signal handler, its own included.
void takeDefaultAction(int sig);

// Play (or a networked game's lobby) begins: from now on stops are left to
// the pump and the waits.
void deferStops();

// Whether a stop was asked for and not yet acted on.
bool stopRequested();

// Whether play was ended by a stop (the ending then keeps nobody waiting
// for show: the last frame is not held).
bool stopEndedPlay();

// A descriptor that becomes readable when a stop is asked for, so that a
// wait in poll() wakes at once (add it to the poll set with POLLIN; never
// read it). -1 before installSignalHandlers.
int stopWakeDescriptor();

// Waits up to ns nanoseconds, less when a stop is asked for meanwhile, or
// when hangUpFd (unless -1) reports its peer gone (POLLRDHUP, POLLHUP or an
// error): the frame pacing watches the display's connection so.
void sleepUnlessStopped(unsigned long long ns, int hangUpFd = -1);

// Acts on a pending stop; every wait of the program comes here (the host's
// pump does, the console waits do). During play the game ends on this machine
// through endGame (statistics, scoreboard, status 0). After play (the
// scoreboard's waits) the program stops as it does before play. Returns at
// once when no stop is pending.
void actOnStopRequest();

}  // namespace starwake::host
