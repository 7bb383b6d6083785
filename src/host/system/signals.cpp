// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/system/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/host_interface.h"
#include "host/system/console.h"

namespace starwake::host {

namespace {

volatile sig_atomic_t pendingSignal = 0;
// Until play begins a stop ends the program in the handler itself.
volatile sig_atomic_t stopsDeferred = 0;
bool playStopped = false;
// The self-pipe: the handler writes a byte, waits poll the read end.
int wakeRead = -1;
int wakeWrite = -1;

void wakeWaiters() {
    if (wakeWrite >= 0) {
        const char byte = 1;
        const int saved = errno;
        // A full pipe is as awake as it gets.
        [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &byte, 1);
        errno = saved;
    }
}

void drainWakePipe() {
    if (wakeRead < 0) return;
    char bytes[64];
    while (::read(wakeRead, bytes, sizeof bytes) > 0) {
    }
}

const char* signalName(int sig) {
    switch (sig) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "signal";
    }
}

void writeError(const char* text) {
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, std::strlen(text));
}

}  // namespace

void takeDefaultAction(int sig) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
    // The signal is blocked while its own handler runs: let through, the
    // one raised here takes effect at once.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(sig);
}

namespace {

// Stops the program as the signal would have stopped it, with the terminal
// restored and a line saying so. Safe in a signal handler: nothing here
// takes a lock or allocates.
[[noreturn]] void stopNow(int sig) {
    restoreTerminal();
    termios terminal{};
    if (::tcgetattr(STDERR_FILENO, &terminal) == 0) writeError("\n");  // after ^C or a prompt
    writeError("starwake: ");
    writeError("stopped");
    writeError(" (");
    writeError(signalName(sig));
    writeError(")\n");
    takeDefaultAction(sig);
    ::_exit(128 + sig);
}

void onStopSignal(int sig) {
    // Before play nothing is left to finish and nobody needs to be waited
    // for: whatever the program is doing (reading option files, waiting at
    // the console, in the lobby), it stops now.
    if (!stopsDeferred) stopNow(sig);
    if (pendingSignal != 0 && sig != SIGHUP) {
        // Asked again and the program has not stopped yet: stop now,
        // leaving the terminal usable. A hung-up terminal may send SIGHUP
        // more than once; that is no second request.
        restoreTerminal();
        ::_exit(128 + sig);
    }
    if (pendingSignal == 0) pendingSignal = sig;
    wakeWaiters();
}

// Any other signal that ends the program: the terminal is put back, then the
// signal ends the program as it would have (the handler was reset to the
// default on entry; the signal raised again is delivered on return).
void onFatalSignal(int sig) {
    restoreTerminal();
    ::raise(sig);
}

void setHandler(int sig, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Stop signals share one mask so that two never interleave.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    action.sa_flags = flags;
    ::sigaction(sig, &action, nullptr);
}

// Whether sig is still at its default action (another handler, or an ignored
// signal inherited from the parent, is left alone).
bool atDefault(int sig) {
    struct sigaction current {};
    return ::sigaction(sig, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
           current.sa_handler == SIG_DFL;
}

}  // namespace

void installSignalHandlers() {
    if (wakeRead < 0) {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
            wakeRead = fds[0];
            wakeWrite = fds[1];
        }
    }
    // No restart: a wait that the signal interrupts wakes up and acts on it.
    setHandler(SIGINT, onStopSignal, 0);
    setHandler(SIGTERM, onStopSignal, 0);
    // A closed terminal ends the game as SIGTERM does, unless the program
    // was started to survive it (nohup).
    struct sigaction hup {};
    if (::sigaction(SIGHUP, nullptr, &hup) != 0 || hup.sa_handler != SIG_IGN) {
        setHandler(SIGHUP, onStopSignal, 0);
    }

    // A write to a closed pipe or past the file size limit fails with EPIPE
    // or EFBIG instead of killing the program; the writer reports it.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);

    // Every other signal whose default ends the program.
    static const int fatal[] = {SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGSTKFLT, SIGXCPU,
                                SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
    for (int sig : fatal) {
        if (atDefault(sig)) setHandler(sig, onFatalSignal, SA_RESETHAND);
    }
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
        if (atDefault(sig)) setHandler(sig, onFatalSignal, SA_RESETHAND);
    }
}

bool stopRequested() { return pendingSignal != 0; }

bool stopEndedPlay() { return playStopped; }

int stopWakeDescriptor() { return wakeRead; }

void sleepUnlessStopped(unsigned long long ns, int hangUpFd) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const unsigned long long start = static_cast<unsigned long long>(now.tv_sec) * 1000000000ull +
                                     static_cast<unsigned long long>(now.tv_nsec);
    for (;;) {
        if (stopRequested()) return;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const unsigned long long elapsed =
            static_cast<unsigned long long>(now.tv_sec) * 1000000000ull +
            static_cast<unsigned long long>(now.tv_nsec) - start;
        if (elapsed >= ns) return;
        const unsigned long long left = ns - elapsed;
        timespec timeout{static_cast<time_t>(left / 1000000000ull),
                         static_cast<long>(left % 1000000000ull)};
        if (wakeRead >= 0 || hangUpFd >= 0) {
            // A descriptor of -1 is left out by poll itself.
            pollfd watched[2] = {{wakeRead, POLLIN, 0}, {hangUpFd, POLLRDHUP, 0}};
            ::ppoll(watched, 2, &timeout, nullptr);
            if (watched[1].revents != 0) return;
        } else {
            ::nanosleep(&timeout, nullptr);
        }
    }
}

void actOnStopRequest() {
    const int sig = pendingSignal;
    if (sig == 0) return;
    if (playRunning()) {
        // The game ends on this machine as after Esc. Later waits of the
        // ending (the scoreboard) honour a further stop.
        pendingSignal = 0;
        playStopped = true;
        drainWakePipe();
        requestEndGame();
    }
    // Before play only a networked game's lobby defers a stop to here: the
    // game is abandoned there (requestEndGame does not return). Anything
    // else stops as the signal would.
    requestEndGame();
    std::fflush(stdout);
    std::fflush(stderr);
    stopNow(sig);
}

void deferStops() { stopsDeferred = 1; }

}  // namespace starwake::host
