#include "host/signals.h"

#include <signal.h>
#include <unistd.h>

#include "core/host_interface.h"
#include "host/console.h"

namespace starwake::host {

namespace {

volatile sig_atomic_t pendingSignal = 0;

void onStopSignal(int sig) {
    if (pendingSignal != 0) {
        // Asked twice and the game has not stopped: stop now, leaving the
        // terminal usable.
        restoreTerminal();
        ::_exit(128 + sig);
    }
    pendingSignal = sig;
}

}  // namespace

void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a console wait wakes up and acts on it
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool stopRequested() { return pendingSignal != 0; }

void actOnStopRequest() {
    const int sig = pendingSignal;
    if (sig == 0) return;
    if (playRunning()) {
        pendingSignal = 0;
        requestEndGame();
    }
    restoreTerminal();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

}  // namespace starwake::host
