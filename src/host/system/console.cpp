// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/system/console.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include "core/platform.h"
#include "host/system/console_copy.h"
#include "host/system/signals.h"

namespace starwake::host {

namespace {

using Clock = std::chrono::steady_clock;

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
// The time left until the deadline, in milliseconds for poll(); -1 for no
// deadline.
int msUntil(const Clock::time_point* deadline) {
    if (deadline == nullptr) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// readByte, but KEY_WAIT_TIMED_OUT once the deadline (if any) has passed.
int readByteUntil(const Clock::time_point* deadline) {
    constexpr int COMPANION_MAX = 16;
    for (;;) {
        if (stopRequested()) actOnStopRequest();
        if (deadline != nullptr && Clock::now() >= *deadline) return KEY_WAIT_TIMED_OUT;
        pollfd fds[2 + COMPANION_MAX] = {{STDIN_FILENO, POLLIN, 0},
                                         {stopWakeDescriptor(), POLLIN, 0}};
        int nfds = 2;
        int extra[COMPANION_MAX];
        const int extras =
            companion.descriptors != nullptr ? companion.descriptors(extra, COMPANION_MAX) : 0;
        for (int i = 0; i < extras && i < COMPANION_MAX; ++i) fds[nfds++] = {extra[i], POLLIN, 0};
        if (::poll(fds, static_cast<nfds_t>(nfds), msUntil(deadline)) < 0) {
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

int readByte() { return readByteUntil(nullptr); }

ConsoleWindow consoleWindow{};  // none until the host sets one

// Standard input gave its end while the window answers: it is read no
// further (a file or /dev/null would give its end again at every look).
bool inputEnded = false;

// How often a wait looks at the window: as often as the game draws.
constexpr int WINDOW_LOOK_MS = 33;

struct Input {
    enum Kind { BYTE, KEY, GONE, STOP, TIMED_OUT };
    Kind kind = GONE;
    int byte = 0;
    ConsoleKey key;
};

Input inputOf(Input::Kind kind, int byte = 0) {
    Input in;
    in.kind = kind;
    in.byte = byte;
    return in;
}

// The next thing given at either place: a byte of standard input or a key
// typed into the window. GONE when the window no longer answers; STOP when
// a stop was asked for and the caller acts on none; TIMED_OUT once the
// deadline (if any) has passed.
Input nextInput(bool actOnStops, const Clock::time_point* deadline = nullptr) {
    for (;;) {
        if (stopRequested()) {
            if (!actOnStops) return inputOf(Input::STOP);
            actOnStopRequest();
        }
        if (deadline != nullptr && Clock::now() >= *deadline) return inputOf(Input::TIMED_OUT);
        Input got;
        switch (consoleWindow.look(&got.key)) {
            case ConsoleWindow::KEY: got.kind = Input::KEY; return got;
            case ConsoleWindow::GONE: return inputOf(Input::GONE);
            case ConsoleWindow::NONE: break;
        }
        constexpr int COMPANION_MAX = 16;
        pollfd fds[2 + COMPANION_MAX]{};
        nfds_t count = 0;
        const bool reading = !inputEnded;
        if (reading) fds[count++] = {STDIN_FILENO, POLLIN, 0};
        if (stopWakeDescriptor() >= 0) fds[count++] = {stopWakeDescriptor(), POLLIN, 0};
        const nfds_t own = count;
        int extra[COMPANION_MAX];
        const int extras =
            companion.descriptors != nullptr ? companion.descriptors(extra, COMPANION_MAX) : 0;
        for (int i = 0; i < extras && i < COMPANION_MAX; ++i) fds[count++] = {extra[i], POLLIN, 0};
        if (::poll(fds, count, WINDOW_LOOK_MS) <= 0) continue;
        bool bystanders = false;
        for (nfds_t i = own; i < count; ++i) bystanders = bystanders || fds[i].revents != 0;
        if (bystanders && companion.serve != nullptr) companion.serve();
        if (!reading || fds[0].revents == 0) continue;
        unsigned char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 1) return inputOf(Input::BYTE, c);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // A terminal's Ctrl+D passes; anything else (a hung-up terminal
        // too) has ended for good.
        if (n < 0 || !::isatty(STDIN_FILENO) || (fds[0].revents & POLLHUP) != 0) {
            inputEnded = true;
        }
    }
}

// The byte a terminal in raw mode gives for a key typed into the window.
int byteOfKey(const ConsoleKey& key) {
    switch (key.kind) {
        case ConsoleKey::TEXT:
            return key.text.empty() ? 0 : static_cast<unsigned char>(key.text[0]);
        case ConsoleKey::ENTER: return '\r';
        case ConsoleKey::BACKSPACE: return '\b';
        case ConsoleKey::OTHER: return key.code;
    }
    return 0;
}

// The start of the last whole UTF-8 character of text.
std::size_t lastCharacter(const std::string& text) {
    std::size_t at = text.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0u) == 0x80u) --at;
    return at;
}

// gatherLine over a line already gathered: any tells whether input came.
std::string givenLine;
std::size_t givenAt = 0;
int nextGivenByte() {
    if (givenAt >= givenLine.size()) return -1;
    return static_cast<unsigned char>(givenLine[givenAt++]);
}
bool keepLine(const std::string& line, bool ended, char* buf, std::size_t cap) {
    givenLine = ended ? line : line + '\n';
    givenAt = 0;
    return gatherLine(nextGivenByte, buf, cap);
}

// A line from either place. Typed into the window it is edited there
// (Backspace) and echoed on the screen, at most cap - 1 bytes of it, so that
// the screen shows what is kept; from standard input it is shown on the
// screen once it is whole, in place of anything begun in the window.
bool readLineEither(char* buf, std::size_t cap) {
    std::string typed;
    std::string line;
    for (;;) {
        Input in = nextInput(true);
        if (in.kind == Input::BYTE) {
            if (in.byte != '\n') {
                line += static_cast<char>(in.byte);
                continue;
            }
            while (!typed.empty()) {
                typed.erase(lastCharacter(typed));
                eraseOnConsoleScreen();
            }
            const std::string shown = line + '\n';
            echoOnConsoleScreen(shown.data(), shown.size());
            return keepLine(line, false, buf, cap);
        }
        if (in.kind != Input::KEY) {
            // The window went: standard input alone gives the rest.
            for (int c; (c = readByte()) != -1;) {
                if (c == '\n') return keepLine(line, false, buf, cap);
                line += static_cast<char>(c);
            }
            return keepLine(line, true, buf, cap);
        }
        switch (in.key.kind) {
            case ConsoleKey::ENTER:
                echoOnConsoleScreen("\n", 1);
                return keepLine(typed, false, buf, cap);
            case ConsoleKey::BACKSPACE:
                if (!typed.empty()) {
                    typed.erase(lastCharacter(typed));
                    eraseOnConsoleScreen();
                }
                break;
            case ConsoleKey::TEXT:
                if (cap > 0 && typed.size() + in.key.text.size() < cap) {
                    typed += in.key.text;
                    echoOnConsoleScreen(in.key.text.data(), in.key.text.size());
                }
                break;
            case ConsoleKey::OTHER: break;
        }
    }
}

int waitKeyEither(const Clock::time_point* deadline) {
    for (;;) {
        const Input in = nextInput(true, deadline);
        if (in.kind == Input::BYTE) return in.byte;
        if (in.kind == Input::KEY) return byteOfKey(in.key);
        if (in.kind == Input::TIMED_OUT) return KEY_WAIT_TIMED_OUT;
        return readByteUntil(deadline);  // the window went
    }
}

// A wait in which the window takes part, if it does.
struct WindowWait {
    const bool on;
    explicit WindowWait(bool line)
        : on(consoleWindow.begin != nullptr && consoleWindow.begin(line)) {}
    ~WindowWait() {
        if (on) consoleWindow.end();
    }
    WindowWait(const WindowWait&) = delete;
    WindowWait& operator=(const WindowWait&) = delete;
};

}  // namespace

void setConsoleWindow(const ConsoleWindow& window) { consoleWindow = window; }

void setConsoleCompanion(const ConsoleCompanion& newCompanion) { companion = newCompanion; }

void consoleHoldUntilKey() {
    std::fflush(stdout);
    std::fflush(stderr);
    const WindowWait window(false);
    if (!window.on) return;
    const TerminalStopGuard stopGuard;
    changeTerminal(true);
    nextInput(false);
    restoreTerminal();
}

void restoreTerminal() {
    if (terminalChanged) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        terminalChanged = 0;
    }
}

int consoleWaitKey(int limitMs) {
    std::fflush(stdout);
    std::fflush(stderr);
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(limitMs);
    const Clock::time_point* deadline = limitMs >= 0 ? &until : nullptr;
    const TerminalStopGuard stopGuard;
    const WindowWait window(false);
    changeTerminal(true);
    const int key = window.on ? waitKeyEither(deadline) : readByteUntil(deadline);
    restoreTerminal();
    return key;
}

bool consoleReadLine(char* buf, std::size_t cap) {
    std::fflush(stdout);
    std::fflush(stderr);
    const TerminalStopGuard stopGuard;
    const WindowWait window(true);
    changeTerminal(false);
    const bool any = window.on ? readLineEither(buf, cap) : gatherLine(readByte, buf, cap);
    restoreTerminal();
    return any;
}

}  // namespace starwake::host
