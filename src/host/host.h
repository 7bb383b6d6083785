// The host as a whole: fills the game's platform hooks with the window, the
// keyboard, the tick source, the console and the screenshots.
#pragma once
#include <cstdint>

#include "host/host_options.h"
#include "host/system/file_writer.h"

namespace starwake::host {

// The exit status when a --screenshot could not be written.
constexpr int SCREENSHOT_FAILED_STATUS = FILE_NOT_WRITTEN_STATUS;

// The game will have a window (not headless, not the game's own -?): the
// console is shown in it as well. Called before startHost.
void showConsoleInWindow();

// Sets up the host from its options and installs the hooks.
void startHost(const HostOptions& options);

// Delivers elapsed clock ticks and pending window events, and acts on a
// stop asked for by a signal. Every wait of the program calls it.
void pumpHost();

// The frame under way: the number of the frame begun last, 0 before the
// first.
uint32_t frameUnderWay();

}  // namespace starwake::host
