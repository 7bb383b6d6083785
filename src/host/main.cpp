// SPDX-License-Identifier: GPL-2.0-or-later
// The program's entry: the host is set up from its settings file and its own
// options, then the game runs.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/printable.h"
#include "core/host_interface.h"
#include "host/demo/demo.h"
#include "host/front_end.h"
#include "host/host.h"
#include "host/host_options.h"
#include "host/network/find_games.h"
#include "host/settings.h"
#include "host/sound/sound.h"
#include "host/system/config_paths.h"
#include "host/window/bindings.h"
#include "host/window/window.h"
#include "window_icon.h"  // made at build time from the game's logo

namespace {

int refuse(const std::string& message) {
    std::fprintf(stderr, "starwake: %s\nTry 'starwake --help' for the host options.\n",
                 message.c_str());
    return 2;
}

// A program started with standard input, output or error closed would hand
// those descriptors to the first files it opens: the signal pipe would
// become standard input and the name prompt would wait on it for ever, and
// what is printed would land in a demo or a picture. Each closed one is
// opened on /dev/null first, before anything else opens a file.
void openStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

// What --help or --version printed reached standard output, or the program
// says why not (a full disk, a closed pipe) with status 1.
int printed(const char* what) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    const int cause = errno;  // of the first write that failed, or of this flush
    std::fprintf(stderr, "starwake: could not write %s to standard output: %s\n", what,
                 cause != 0 ? std::strerror(cause) : "a write failed");
    return 1;
}

// Whether --help or --version is on the command line: they answer whatever
// the settings and bindings files hold, and say after their answer what is
// wrong with those.
// The first of them given: "--help", "--version", or nullptr.
const char* helpOrVersionAsked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "--version") == 0) {
            return argv[i];
        }
    }
    return nullptr;
}

// Prints --help or --version and, on one line after it, the first thing
// wrong with the settings, the command line or the bindings (the player
// is reading the help to mend it). The status is whether the answer was
// written: 0, or 1 when not (a full disk, a closed pipe, which then ends
// nothing but the write: SIGPIPE is ignored here).
int answerHelpOrVersion(bool help, const starwake::host::HostOptions& options, int laptopKeys,
                        const std::string& problem) {
    using namespace starwake::host;
    std::signal(SIGPIPE, SIG_IGN);
    errno = 0;
    int status = 0;
    if (help) {
        printHostHelp(stdout);
        status = printed("the help");
    } else {
        std::printf("%s\n", HOST_VERSION_TEXT);
        status = printed("the version");
    }
    std::string wrong = problem;
    if (wrong.empty()) {
        Bindings bindings;
        loadBindings(options.bindingsFile, laptopKeys, &bindings, &wrong);
    }
    if (!wrong.empty()) std::fprintf(stderr, "starwake: %s\n", wrong.c_str());
    return status;
}

// Whether the game's own -? is on the command line: it prints the game's
// usage and ends before anything is shown.
bool usageAsked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-?") == 0) return true;
    }
    return false;
}

// Whether the command line or the settings said yes or no to the laptop
// keys: 1, 0, or -1 when neither did (the bindings file may then say).
int laptopKeysOption(const starwake::host::HostOptions& options) {
    for (const auto& [name, value] : options.settings) {
        if (name == "laptop-keys") return value == "yes" ? 1 : 0;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace starwake::host;
    openStandardDescriptors();
    const std::vector<std::string> commandWords(argv + 1, argv + argc);
    HostOptions options;
    std::string error;
    const char* answer = helpOrVersionAsked(argc, argv);
    std::string settingsError;
    const bool settingsRead = loadSettingsFile(settingsFilePath(), &options, &settingsError);
    const bool optionsRead = parseHostOptions(&argc, argv, &options, &error);
    if (answer != nullptr) {
        return answerHelpOrVersion(std::strcmp(answer, "--help") == 0, options,
                                   laptopKeysOption(options),
                                   !settingsRead  ? settingsError
                                   : !optionsRead ? error
                                                  : "");
    }
    if (!settingsRead) return refuse(settingsError);
    if (!optionsRead) return refuse(error);
    if (options.midiList) return listMidiPorts();
    if (options.find) {
        if (argc > 1) return refuse("--find takes no game options and no server");
        return runFind(options.portBase, stdout);
    }
    if (options.menu && (argc > 1 || options.headless)) {
        return refuse("--menu takes no game options, no server and no --headless");
    }
    if (!checkHostOptionCombination(options, argc - 1, &error)) return refuse(error);
    // A game nobody can see is no game: without a display it takes
    // --headless to play on unseen.
    if (!options.headless && !usageAsked(argc, argv) && !displayReachable(&error)) {
        return refuse(error + "; give --headless to play without a window");
    }
    Bindings bindings;
    if (!loadBindings(options.bindingsFile, laptopKeysOption(options), &bindings, &error)) {
        return refuse(error);
    }
    setActiveBindings(bindings);
    if (options.saveSettings) {
        const std::string path = saveSettings(options, &error);
        if (path.empty()) return refuse(error);
        std::fprintf(stderr, "starwake: settings saved to %s\n", starwake::printable(path).c_str());
    }
    setWindowIcon(WINDOW_ICON, WINDOW_ICON_SIZE);
    if (options.menu) return runFrontEnd(options, commandWords);
    if (!options.playFile.empty() && !startPlayback(options.playFile, &error)) {
        return refuse(error);
    }
    if (!options.recordFile.empty() && !startRecording(options.recordFile, &error)) {
        return refuse(error);
    }
    if (!options.headless && !usageAsked(argc, argv)) showConsoleInWindow();
    startHost(options);
    starwake::gameMain(argc, argv);
}
