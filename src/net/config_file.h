// SPDX-License-Identifier: GPL-2.0-or-later
// The network configuration file "config.tel": who this PC is, its network
// card, and the machines it knows by name. A player edits it, so its syntax,
// keywords and error reports are part of the game's installation. The kit
// reads it once, at its start, and then the variables VORN00 to VORN99.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace starwake {

constexpr int CONFIG_ELEMENT_MAX = 201;  // characters of one element
constexpr int CONFIG_KEYWORD_COUNT = 67;
extern const char* const CONFIG_KEYWORDS[CONFIG_KEYWORD_COUNT];

// The error codes of the reader (texts with the kit's other reports).
constexpr int CONFIG_NO_FILE = 900;
constexpr int CONFIG_NO_MEMORY = 901;
constexpr int CONFIG_BAD_KEYWORD = 902;
constexpr int CONFIG_TOO_LONG = 903;
constexpr int CONFIG_MISSING_QUOTE = 904;
constexpr int CONFIG_NAME_FIRST = 905;
constexpr int CONFIG_BAD_HOSTIP = 906;
constexpr int CONFIG_BAD_NETMASK = 907;
constexpr int CONFIG_BAD_MYIP = 908;

// Built-in values, where neither the file nor "default" gives one.
constexpr int32_t BUILTIN_CONTIME = 20;
constexpr int32_t BUILTIN_RETRANS = 5;
constexpr int32_t BUILTIN_RWIN = 1024;
constexpr int32_t BUILTIN_MAXSEG = 1024;
constexpr int32_t BUILTIN_MTU = 512;

// A value that may be unset; the fill of an entry gives it one.
struct configvalue {
    bool set = false;
    int32_t value = 0;
};

struct machineentry {
    std::string name;
    std::string host;  // a second name, "" when none
    bool hasIp = false;
    uint8_t ip[4] = {};
    configvalue gateway;     // gateway rank, 0: not a gateway
    configvalue nameserver;  // name-server rank
    configvalue contime;     // clock ticks an open may take
    configvalue retrans;
    configvalue rwin;
    configvalue maxseg;
    configvalue mtu;
    // The terminal and file-transfer settings of the entry ("color",
    // "vtwidth", ...), kept as written; the game does not use them.
    std::map<std::string, std::string> other;
    std::string copyFrom;  // the entry to fill from instead of "default"
};

// Where this PC's address comes from.
constexpr int16_t MYIP_GIVEN = 0;
constexpr int16_t MYIP_RARP = 1;
constexpr int16_t MYIP_BOOTP = 2;

struct networkconfig {
    int16_t myipSource = MYIP_GIVEN;
    uint8_t myip[4] = {127, 0, 0, 1};
    bool hasNetmask = false;
    uint8_t netmask[4] = {};
    uint8_t broadcast[4] = {255, 255, 255, 255};
    std::string domain;  // "" when none
    int32_t domainRetry = 3;
    int32_t domainTime = 4;
    int32_t arpTime = 4;
    std::string hardware = "atalk";
    std::string driver = "atalk";  // the driver the hardware name selects
    uint32_t interrupt = 3;
    uint32_t cardAddress = 0xd000;
    uint32_t ioAddress = 0x300;
    // Every other global setting, kept as written.
    std::map<std::string, std::string> other;
    std::vector<machineentry> machines;  // in file order
};

// One report of the reader: the line it came from and its code. Each is
// shown as "Config file: error at line %4d" followed by the code's text.
struct configreport {
    int line;
    int code;
};

// Whether a report stops the start of the network.
bool configReportFails(int code);

// The reader, for one file and the variables after it. Start with
// beginConfig, feed each text (in pieces if need be, each text closed by
// endConfigText), then endConfig, which fills the last entry. Reading stops
// at the first report that fails: every later call returns false.
struct configreader {
    networkconfig* config = nullptr;
    std::vector<configreport>* reports = nullptr;
    int line = 1;
    bool failed = false;
    int current = -1;  // index of the entry being read, -1 before any
    // The element being read.
    std::string element;
    bool inElement = false;
    bool inQuotes = false;
    bool inComment = false;
    bool afterCarriageReturn = false;
    // The keyword waiting for its value, -1 when the next element is one.
    int keyword = -1;
};

void beginConfig(configreader* reader, networkconfig* config, std::vector<configreport>* reports);
bool readConfigChars(configreader* reader, const char* text, std::size_t length);
bool endConfigText(configreader* reader);
// A whole text: its characters, then its end.
bool readConfigText(configreader* reader, const char* text, std::size_t length);
void endConfig(configreader* reader);

// The text a VORN variable stands for: a leading double quote takes the
// first and last characters away, '~' and ' ' become '=', ';' ends it.
std::string vornText(const std::string& value);

// Finds and reads the file: name as given, then name inside each directory
// of the PATH list (split on the host's separator), then each of the
// fallback files in order; then VORN00 to VORN99. No file at all is report
// 900. Returns false when start-up is to fail.
bool loadNetworkConfig(const char* name, const std::vector<std::string>& fallbacks,
                       networkconfig* config, std::vector<configreport>* reports,
                       std::string* pathUsed = nullptr);

// The machine known by this name or second name (letter case aside), or
// none; "#n" is the n-th entry of the file, counting from 1.
const machineentry* findMachine(const networkconfig& config, const char* name);
// The entry whose values a machine without one of its own takes.
const machineentry* defaultMachine(const networkconfig& config);

// Reads n.n.n.n with each n from 0 to 255 and nothing else.
bool parseDottedAddress(const char* text, uint8_t address[4]);

}  // namespace starwake
