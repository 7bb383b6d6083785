// SPDX-License-Identifier: GPL-2.0-or-later
// The kit's error reports: numbered codes with fixed texts. Texts the kit
// composes itself (an address conflict, a line of the configuration file)
// it files under negative codes of its own.
#pragma once

namespace starwake {

// The text of a numbered report; a code not in the table gives "Error
// unknown".
const char* kitErrorText(int code);

}  // namespace starwake
