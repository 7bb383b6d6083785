// The program's entry: the host is set up from its settings file and its own
// options, then the game runs.
#include <cstdio>
#include <string>
#include <utility>

#include "core/host_interface.h"
#include "host/bindings.h"
#include "host/config_paths.h"
#include "host/demo.h"
#include "host/find_games.h"
#include "host/host.h"
#include "host/host_options.h"
#include "host/settings.h"
#include "host/sound.h"

namespace {

int refuse(const std::string& message) {
    std::fprintf(stderr, "starwake: %s\nTry 'starwake --help' for the host options.\n",
                 message.c_str());
    return 2;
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
    HostOptions options;
    std::string error;
    if (!loadSettingsFile(settingsFilePath(), &options, &error)) return refuse(error);
    if (!parseHostOptions(&argc, argv, &options, &error)) return refuse(error);
    if (options.help) {
        printHostHelp(stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s\n", HOST_VERSION_TEXT);
        return 0;
    }
    if (options.midiList) return listMidiPorts();
    if (options.find) {
        if (argc > 1) return refuse("--find takes no game options and no server");
        return runFind(options.portBase, stdout);
    }
    if (!checkHostOptionCombination(options, argc - 1, &error)) return refuse(error);
    Bindings bindings;
    if (!loadBindings(options.bindingsFile, laptopKeysOption(options), &bindings, &error)) {
        return refuse(error);
    }
    setActiveBindings(bindings);
    if (options.saveSettings) {
        const std::string path = saveSettings(options, &error);
        if (path.empty()) return refuse(error);
        std::fprintf(stderr, "starwake: settings saved to %s\n", path.c_str());
    }
    if (!options.playFile.empty()) {
        Demo demo;
        if (!loadDemo(options.playFile, &demo, &error)) return refuse(error);
        startPlayback(std::move(demo), options.playFile);
    }
    if (!options.recordFile.empty() && !startRecording(options.recordFile, &error)) {
        return refuse(error);
    }
    startHost(options);
    starwake::gameMain(argc, argv);
}
