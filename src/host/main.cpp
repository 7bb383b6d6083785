// The program's entry: the host is set up from its settings file and its own
// options, then the game runs.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "base/printable.h"
#include "core/host_interface.h"
#include "host/demo/demo.h"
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
    HostOptions options;
    std::string error;
    if (!loadSettingsFile(settingsFilePath(), &options, &error)) return refuse(error);
    if (!parseHostOptions(&argc, argv, &options, &error)) return refuse(error);
    errno = 0;
    if (options.help) {
        printHostHelp(stdout);
        return printed("the help");
    }
    if (options.version) {
        std::printf("%s\n", HOST_VERSION_TEXT);
        return printed("the version");
    }
    if (options.midiList) return listMidiPorts();
    if (options.find) {
        if (argc > 1) return refuse("--find takes no game options and no server");
        return runFind(options.portBase, stdout);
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
    if (!options.playFile.empty() && !startPlayback(options.playFile, &error)) {
        return refuse(error);
    }
    if (!options.recordFile.empty() && !startRecording(options.recordFile, &error)) {
        return refuse(error);
    }
    setWindowIcon(WINDOW_ICON, WINDOW_ICON_SIZE);
    if (!options.headless && !usageAsked(argc, argv)) showConsoleInWindow();
    startHost(options);
    starwake::gameMain(argc, argv);
}
