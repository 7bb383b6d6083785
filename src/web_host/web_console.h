// SPDX-License-Identifier: GPL-2.0-or-later
// The console in the page: what the game prints appears in the pane beside
// the picture (the page gets standard output byte by byte), and its waits
// for a key or a line take the keys typed into the page, yielding to the
// browser while they wait.
#pragma once
#include <cstddef>

namespace starwake::web {

int webWaitKey();
bool webReadLine(char* buf, std::size_t cap);

}  // namespace starwake::web
