// SPDX-License-Identifier: GPL-2.0-or-later
// The kit's error reports: numbered codes with fixed texts. Texts the kit
// composes itself (an address conflict, a line of the configuration file)
// it files under negative codes of its own.
#pragma once

namespace starwake {

// The reports the game and the hosts' kits name (the table of texts holds
// every code).
constexpr int REPORT_RESET = 405;           // "TCP connection reset by other host"
constexpr int REPORT_NO_PORTS = 500;        // "No internal TCP ports available"
constexpr int REPORT_QUEUE_FILLED = 501;    // "Warning: Event queue filled, probably non-fatal"
constexpr int REPORT_NOT_RESPONDING = 504;  // "Local host or gateway not responding"
constexpr int REPORT_NO_MEMORY = 505;       // "Memory allocation error, cannot open port"
constexpr int REPORT_REFUSED = 507;       // "Reset received: syn sent, host is refusing connection"
constexpr int REPORT_USING_DOMAIN = 801;  // "Domain: Using default domain"
constexpr int REPORT_NOT_IN_FILE = 805;   // "Host machine not in configuration file"
constexpr int REPORT_NO_IP = 806;         // "Missing IP number, requires domain lookup"

// The text of a numbered report; a code not in the table gives "Error
// unknown".
const char* kitErrorText(int code);

}  // namespace starwake
