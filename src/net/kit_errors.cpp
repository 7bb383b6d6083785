// SPDX-License-Identifier: GPL-2.0-or-later
// The kit's error texts, as a player sees them on standard error.
#include "net/kit_errors.h"

namespace starwake {

namespace {

// One row of the table below: a report's number and its wording, paired explicitly because the
// numbers have gaps (401 is followed by 403) and so cannot serve as array indexes.
struct ErrorText {
    int code;
    // Points at a string literal, so it stays valid for the whole run and nobody frees it. The
    // texts carry no newline at the end; a caller that wants one adds it.
    const char* text;
};

// The row for code 0 must stay first, since kitErrorText falls back on it by position. The other
// rows may stand in any order, but of two with the same code only the earlier would be found. The
// REPORT_ constants in net/kit_errors.h repeat some of these codes, so a number changed here must
// change there too.
constexpr ErrorText ERROR_TEXTS[] = {
    {0, "Error unknown"},
    {100, "Network jammed, probable break in wire"},
    {101, "Could not initialize hardware level network driver"},
    {102, "ERROR: The conflicting machine is using the same IP number"},
    {103, "RARP request failed, an IP number is required"},

    {300, "Bad IP checksum"},
    {301, "IP packet not for me"},
    {302, "IP packet with options received"},
    {303, "IP: unknown higher layer protocol"},
    {304, "IP: fragmented packet received, frags not supported"},

    {400, "TCP: bad checksum"},
    {401, "ACK invalid for TCP syn sent"},
    {403, "TCP in unknown state"},
    {404, "Invalid port for TCPsend"},
    {405, "TCP connection reset by other host"},
    {406, "Null port specified for ackandtrans"},
    {407, "Packet received for invalid port -- reset sent"},

    {500, "No internal TCP ports available"},
    {501, "Warning: Event queue filled, probably non-fatal"},
    {504, "Local host or gateway not responding"},
    {505, "Memory allocation error, cannot open port"},
    {506, "Not allowed to connect to broadcast address"},
    {507, "Reset received: syn sent, host is refusing connection"},

    {600, "ICMP:\tEcho reply"},
    {603, "ICMP:\tDestination unreachable"},
    {604, "ICMP:\tSource Quench"},
    {605, "ICMP:\tRedirect, another gateway is more efficient"},
    {608, "ICMP:\tEcho requested (ping requested)"},
    {611, "ICMP:\tTime Exceeded on Packet"},
    {612, "ICMP:\tParameter problem in IP"},
    {613, "ICMP:\tTimestamp request"},
    {614, "ICMP:\tTimestamp reply"},
    {615, "ICMP:\tInformation request"},
    {616, "ICMP:\tInformation reply"},
    {699, "ICMP: Checksum error"},

    {700, "Bad UDP checksum"},

    {800, "Domain: Name request to server failed"},
    {801, "Domain: Using default domain"},
    {802, "Domain: name does not exist"},
    {803, "Domain: UDP name server did not resolve the name"},
    {804, "Domain: name server failed, unknown reason"},
    {805, "Host machine not in configuration file"},
    {806, "Missing IP number, requires domain lookup"},

    {900, "Session: Cannot find or open configuration file"},
    {901, "Session: Cannot allocate memory for processing"},
    {902, "Session: Invalid keyword in configuration file"},
    {903, "Session: Element too long (>200), maybe missing quote"},
    {904, "Session: Probable missing quote marks, a field must be on one line"},
    {905, "Session: 'name' field required before other machine entries"},
    {906, "Session: Syntax error, invalid IP number"},
    {907, "Session: Syntax error, Subnet mask invalid"},
    {908, "Session: Syntax error, IP address for this PC is invalid"},
};

}  // namespace

// Searches the table from the top and never returns null. For example, 405 gives the reset text,
// while 402 or a negative code matches no row and gets the text of row 0.
const char* kitErrorText(int code) {
    for (const ErrorText& e : ERROR_TEXTS) {
        if (e.code == code) return e.text;
    }
    // Taken by position, not by looking up code 0.
    return ERROR_TEXTS[0].text;
}

}  // namespace starwake
