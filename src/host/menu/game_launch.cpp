// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/menu/game_launch.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace starwake::host {

// Runs this same executable as a child and waits for it. Returns its exit status, 128 plus the
// signal number if a signal ended it (SIGTERM, 15, gives 143), or -1 with error set.
int runGame(const GameWords& words, std::string* error) {
    // Everything the child needs is made before the fork: between fork and
    // exec only async-signal-safe calls are made.
    std::vector<char*> argv;
    std::string name = "starwake";
    argv.push_back(name.data());
    // argv points into these strings, so they must not change or move before execv.
    std::vector<std::string> copies = words;
    for (std::string& word : copies) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        *error = std::string("cannot start the game: ") + std::strerror(errno);
        return -1;
    }
    if (child == 0) {
        // A menu killed outright takes its game with it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would come; a changed parent id
        // shows that.
        if (::getppid() != parent) ::_exit(1);
        // A blocked-signal mask survives exec, so it is emptied for the game.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv("/proc/self/exe", argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            *error = std::string("lost the game: ") + std::strerror(errno);
            return -1;
        }
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        *error = "cannot start the game: /proc/self/exe could not be run";
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string commandLine(const GameWords& words) {
    std::string line = "starwake";
    for (const std::string& word : words) {
        line += ' ';
        // An empty word needs quotes too, or it would vanish from the line.
        if (!word.empty() && word.find_first_of(" \t'\"\\$`!*?&;|<>()") == std::string::npos) {
            line += word;
            continue;
        }
        line += '\'';
        // A quote inside closes the string, adds an escaped quote and reopens it: it's becomes
        // 'it'\''s'.
        for (const char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += '\'';
    }
    return line;
}

}  // namespace starwake::host
