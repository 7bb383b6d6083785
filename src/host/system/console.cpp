#include "host/system/console.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/platform.h"
#include "host/system/signals.h"

namespace starwake::host {

namespace {

// The terminal settings found before a change, and whether they are to be
// put back. Read by restoreTerminal, also from a signal handler.
termios savedTerminal{};
volatile sig_atomic_t terminalChanged = 0;
// The mode a wait set, to set again when the program is continued after
// Ctrl+Z.
termios waitTerminal{};
ConsoleCompanion companion;

// Switches a terminal to the given mode, remembering the old one.
void changeTerminal(bool raw) {
    if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
    termios mode = savedTerminal;
    if (raw) {
        // One key, unechoed, as soon as it is typed. Ctrl+C still stops
        // the program rather than counting as the key.
        mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        mode.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
        mode.c_cc[VMIN] = 1;
        mode.c_cc[VTIME] = 0;
    } else {
        mode.c_lflag |= ICANON | ECHO;
        mode.c_iflag |= ICRNL;
    }
    waitTerminal = mode;
    terminalChanged = 1;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

void onTerminalStop(int);

void catchTerminalStop() {
    struct sigaction action {};
    action.sa_handler = onTerminalStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTSTP, &action, nullptr);
}

// Ctrl+Z at a key wait: the shell gets its terminal back as it was, and
// when the program is continued the wait takes one key at a time again.
// Only what is safe in a signal handler is used here.
void onTerminalStop(int) {
    const int savedErrno = errno;
    if (terminalChanged) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    takeDefaultAction(SIGTSTP);  // stopped here until continued
    catchTerminalStop();
    if (terminalChanged) ::tcsetattr(STDIN_FILENO, TCSANOW, &waitTerminal);
    errno = savedErrno;
}

// Holds Ctrl+Z's handler for the length of a wait, unless the program was
// started with it ignored.
class TerminalStopGuard {
public:
    TerminalStopGuard() {
        struct sigaction current {};
        if (::sigaction(SIGTSTP, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
        previous_ = current;
        catchTerminalStop();
        held_ = true;
    }
    ~TerminalStopGuard() {
        if (held_) ::sigaction(SIGTSTP, &previous_, nullptr);
    }
    TerminalStopGuard(const TerminalStopGuard&) = delete;
    TerminalStopGuard& operator=(const TerminalStopGuard&) = delete;

private:
    struct sigaction previous_ {};
    bool held_ = false;
};

// One byte from standard input: the byte, or -1 at end of input. The wait
// blocks in poll() on standard input and on the stop signals' wake-up pipe,
// so a stop asked for while waiting, or while input keeps coming, is acted
// on at once.
int readByte() {
    constexpr int COMPANION_MAX = 16;
    for (;;) {
        if (stopRequested()) actOnStopRequest();
        pollfd fds[2 + COMPANION_MAX] = {{STDIN_FILENO, POLLIN, 0},
                                         {stopWakeDescriptor(), POLLIN, 0}};
        int nfds = 2;
        int extra[COMPANION_MAX];
        const int extras =
            companion.descriptors != nullptr ? companion.descriptors(extra, COMPANION_MAX) : 0;
        for (int i = 0; i < extras && i < COMPANION_MAX; ++i) fds[nfds++] = {extra[i], POLLIN, 0};
        if (::poll(fds, static_cast<nfds_t>(nfds), -1) < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        bool bystanders = false;
        for (int i = 2; i < nfds; ++i) bystanders = bystanders || fds[i].revents != 0;
        if (bystanders && companion.serve != nullptr) companion.serve();
        if (fds[0].revents == 0) continue;  // only the wake-up or a bystander: act on it above
        unsigned char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 1) return c;
        if (n == 0) return -1;
        if (errno != EINTR && errno != EAGAIN) return -1;
    }
}

}  // namespace

void setConsoleCompanion(const ConsoleCompanion& newCompanion) { companion = newCompanion; }

void restoreTerminal() {
    if (terminalChanged) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        terminalChanged = 0;
    }
}

int consoleWaitKey() {
    std::fflush(stdout);
    std::fflush(stderr);
    const TerminalStopGuard stopGuard;
    changeTerminal(true);
    const int key = readByte();
    restoreTerminal();
    return key;
}

bool consoleReadLine(char* buf, std::size_t cap) {
    std::fflush(stdout);
    std::fflush(stderr);
    const TerminalStopGuard stopGuard;
    changeTerminal(false);
    const bool any = gatherLine(readByte, buf, cap);
    restoreTerminal();
    return any;
}

}  // namespace starwake::host
