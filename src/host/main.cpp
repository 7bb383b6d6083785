// The program's entry: the host is set up from its own options, then the
// game runs.
#include <cstdio>
#include <string>

#include "core/host_interface.h"
#include "host/host.h"
#include "host/host_options.h"
#include "host/sound.h"

int main(int argc, char** argv) {
    using namespace starwake::host;
    HostOptions options;
    std::string error;
    if (!parseHostOptions(&argc, argv, &options, &error)) {
        std::fprintf(stderr, "starwake: %s\nTry 'starwake --help' for the host options.\n",
                     error.c_str());
        return 2;
    }
    if (options.help) {
        printHostHelp(stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s\n", HOST_VERSION_TEXT);
        return 0;
    }
    if (options.midiList) return listMidiPorts();
    startHost(options);
    starwake::gameMain(argc, argv);
}
