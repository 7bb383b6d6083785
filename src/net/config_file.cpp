// The reader of "config.tel". The text is taken one character at a time into
// elements, and the elements in pairs: a keyword, then its value.
#include "net/config_file.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/file_reader.h"
#include "base/printable.h"
#include "net/connection.h"

namespace starwake {

// In the kit's own order: "name" starts an entry, "host" to "ftpoptions"
// and "copyfrom" belong to it, the rest are global.
// clang-format off
const char* const CONFIG_KEYWORDS[CONFIG_KEYWORD_COUNT] = {
    "name",       "host",        "hostip",       "gateway",      "color",
    "erase",      "scrollback",  "retrans",      "rwin",         "maxseg",
    "mtu",        "nameserver",  "contime",      "crmap",        "duplex",
    "vtwrap",     "vtwidth",     "font",         "fsize",        "nfcolor",
    "nbcolor",    "bfcolor",     "bbcolor",      "ufcolor",      "ubcolor",
    "rfcolor",    "rbcolor",     "clearsave",    "port",         "ftpoptions",
    "domainretry", "netmask",    "myip",         "hpfile",       "psfile",
    "tekfile",    "myname",      "concolor",     "hardware",     "address",
    "ioaddr",     "domain",      "interrupt",    "bios",         "tek",
    "video",      "ftp",         "rcp",          "passfile",     "capfile",
    "termtype",   "nameservertype", "copyfrom",  "arptime",      "zone",
    "domaintime", "keyfile",     "wire",         "cursortop",    "cursorbottom",
    "windowgoaway", "autoscroll", "clock",       "broadcast",    "outputfile",
    "beep",       "services",
};
// clang-format on

namespace {

enum Keyword {
    KW_NAME = 0,
    KW_HOST = 1,
    KW_HOSTIP = 2,
    KW_GATEWAY = 3,
    KW_RETRANS = 7,
    KW_RWIN = 8,
    KW_MAXSEG = 9,
    KW_MTU = 10,
    KW_NAMESERVER = 11,
    KW_CONTIME = 12,
    KW_FTPOPTIONS = 29,
    KW_DOMAINRETRY = 30,
    KW_NETMASK = 31,
    KW_MYIP = 32,
    KW_HARDWARE = 38,
    KW_ADDRESS = 39,
    KW_IOADDR = 40,
    KW_DOMAIN = 41,
    KW_INTERRUPT = 42,
    KW_COPYFROM = 52,
    KW_ARPTIME = 53,
    KW_DOMAINTIME = 55,
    KW_BROADCAST = 63,
};

constexpr int HARDWARE_NAME_MAX = 9;

// The drivers by the start of the card's name, tested in this order.
struct driverprefix {
    const char* prefix;
    const char* driver;
};
// clang-format off
constexpr driverprefix DRIVERS[] = {
    {"iso", "bicc"},       {"bicc", "bicc"},     {"3c505", "3c505"},  {"505", "3c505"},
    {"decnet", "decnet"},  {"dn", "decnet"},     {"star10", "starlan"}, {"starlan", "starlan"},
    {"packet", "packet"},  {"ni9", "ni9210"},    {"92", "ni9210"},    {"ni5", "ni5210"},
    {"mi", "ni5210"},      {"nicps", "nicps"},   {"nicpc", "nicpc"},  {"pcnic", "nicpc"},
    {"wd8003a", "wd8003a"}, {"8003a", "wd8003a"}, {"wd", "wd8003"},   {"800", "wd8003"},
    {"3c523", "3c523"},    {"523", "3c523"},     {"3c503", "3c503"},  {"503", "3c503"},
    {"ltalk", "atalk"},    {"atalk", "atalk"},   {"apple", "atalk"},  {"r501", "r501"},
};
// clang-format on

bool sameText(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    return *a == *b;
}

int findKeyword(const std::string& word) {
    for (int k = 0; k < CONFIG_KEYWORD_COUNT; ++k) {
        if (sameText(word.c_str(), CONFIG_KEYWORDS[k])) return k;
    }
    return -1;
}

bool machineKeyword(int k) { return (k >= KW_HOST && k <= KW_FTPOPTIONS) || k == KW_COPYFROM; }

// A decimal number from the start of the value, as the C library reads it,
// kept within 32 bits.
int32_t decimalValue(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > INT32_MAX) v = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    return static_cast<int32_t>(v);
}

// A hexadecimal number from the start of the value ("0x" allowed), kept
// within 32 bits.
uint32_t hexValue(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
    uint64_t v = 0;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        v = v * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        if (v > UINT32_MAX) v = UINT32_MAX;
    }
    return static_cast<uint32_t>(v);
}

bool report(configreader* r, int code) {
    r->reports->push_back({r->line, code});
    if (configReportFails(code)) r->failed = true;
    return !r->failed;
}

const machineentry* entryNamed(const networkconfig& config, const std::string& name,
                               std::size_t before) {
    const machineentry* found = nullptr;
    for (std::size_t i = 0; i < before && i < config.machines.size(); ++i) {
        if (sameText(config.machines[i].name.c_str(), name.c_str())) found = &config.machines[i];
    }
    return found;
}

void fillValue(configvalue* v, const configvalue* from, int32_t builtin) {
    if (v->set) return;
    v->set = true;
    v->value = from != nullptr && from->set ? from->value : builtin;
}

// An entry is complete: what it leaves unset comes from the entry it copies
// from, else from "default" (read before it), else from the built-in values.
void fillEntry(networkconfig* config, std::size_t index) {
    machineentry& e = config->machines[index];
    const machineentry* from = nullptr;
    if (!e.copyFrom.empty()) from = entryNamed(*config, e.copyFrom, index);
    if (from == nullptr && !sameText(e.name.c_str(), "default")) {
        from = entryNamed(*config, "default", index);
    }
    fillValue(&e.gateway, from ? &from->gateway : nullptr, 0);
    fillValue(&e.nameserver, from ? &from->nameserver : nullptr, 0);
    fillValue(&e.contime, from ? &from->contime : nullptr, BUILTIN_CONTIME);
    fillValue(&e.retrans, from ? &from->retrans : nullptr, BUILTIN_RETRANS);
    fillValue(&e.rwin, from ? &from->rwin : nullptr, BUILTIN_RWIN);
    fillValue(&e.maxseg, from ? &from->maxseg : nullptr, BUILTIN_MAXSEG);
    fillValue(&e.mtu, from ? &from->mtu : nullptr, BUILTIN_MTU);
    if (from == nullptr) return;
    if (!e.hasIp && from->hasIp) {
        e.hasIp = true;
        std::memcpy(e.ip, from->ip, sizeof e.ip);
    }
    for (const auto& [key, value] : from->other) e.other.emplace(key, value);
}

void selectDriver(networkconfig* config, const std::string& value) {
    std::string name = value.substr(0, HARDWARE_NAME_MAX);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    config->hardware = name;
    for (const driverprefix& d : DRIVERS) {
        if (name.compare(0, std::strlen(d.prefix), d.prefix) == 0) {
            config->driver = d.driver;
            return;
        }
    }
    debugPrint("using default ethernet driver\n");
    config->driver = "ethernet";
}

bool applyMachineValue(configreader* r, int k, const std::string& value) {
    machineentry& e = r->config->machines[static_cast<std::size_t>(r->current)];
    const int32_t n = decimalValue(value);
    switch (k) {
        case KW_HOST: e.host = value; break;
        case KW_HOSTIP:
            if (!parseDottedAddress(value.c_str(), e.ip)) return report(r, CONFIG_BAD_HOSTIP);
            e.hasIp = true;
            break;
        case KW_GATEWAY: e.gateway = {true, n}; break;
        case KW_NAMESERVER: e.nameserver = {true, n}; break;
        // Values out of a setting's range leave it to the fill.
        case KW_CONTIME:
            if (n > 2) e.contime = {true, n};
            break;
        case KW_RETRANS:
            if (n > 4) e.retrans = {true, n};
            break;
        case KW_RWIN:
            if (n < 4097) e.rwin = {true, n};
            break;
        case KW_MAXSEG: e.maxseg = {true, n}; break;
        case KW_MTU:
            if (n <= 1024) e.mtu = {true, n};
            break;
        case KW_COPYFROM: e.copyFrom = value; break;
        default: e.other[CONFIG_KEYWORDS[k]] = value; break;
    }
    return true;
}

bool applyGlobalValue(configreader* r, int k, const std::string& value) {
    networkconfig& c = *r->config;
    const int32_t n = decimalValue(value);
    switch (k) {
        case KW_MYIP:
            if (sameText(value.c_str(), "rarp")) {
                c.myipSource = MYIP_RARP;
            } else if (sameText(value.c_str(), "bootp")) {
                c.myipSource = MYIP_BOOTP;
            } else if (parseDottedAddress(value.c_str(), c.myip)) {
                c.myipSource = MYIP_GIVEN;
            } else {
                return report(r, CONFIG_BAD_MYIP);
            }
            break;
        case KW_NETMASK:
            if (!parseDottedAddress(value.c_str(), c.netmask)) return report(r, CONFIG_BAD_NETMASK);
            c.hasNetmask = true;
            break;
        case KW_BROADCAST:
            if (!parseDottedAddress(value.c_str(), c.broadcast)) return report(r, CONFIG_BAD_MYIP);
            break;
        case KW_DOMAIN: c.domain = value; break;
        case KW_DOMAINRETRY:
            if (n > 1) c.domainRetry = n;
            break;
        case KW_DOMAINTIME:
            if (n > 1) c.domainTime = n;
            break;
        case KW_ARPTIME:
            if (n > 0) c.arpTime = n;
            break;
        case KW_HARDWARE: selectDriver(&c, value); break;
        case KW_INTERRUPT: c.interrupt = hexValue(value); break;
        case KW_ADDRESS: c.cardAddress = hexValue(value); break;
        case KW_IOADDR: c.ioAddress = hexValue(value); break;
        default: c.other[CONFIG_KEYWORDS[k]] = value; break;
    }
    return true;
}

bool applyValue(configreader* r, int k, const std::string& value) {
    if (k == KW_NAME) {
        if (r->current >= 0) fillEntry(r->config, static_cast<std::size_t>(r->current));
        r->config->machines.emplace_back();
        r->config->machines.back().name = value;
        r->current = static_cast<int>(r->config->machines.size()) - 1;
        return true;
    }
    if (machineKeyword(k)) return applyMachineValue(r, k, value);
    return applyGlobalValue(r, k, value);
}

// An element is complete: a keyword, or the value of the one before it.
bool endElement(configreader* r) {
    const std::string element = std::move(r->element);
    r->element.clear();
    r->inElement = false;
    if (r->keyword < 0) {
        const int k = findKeyword(element);
        if (k < 0) return report(r, CONFIG_BAD_KEYWORD);
        if (machineKeyword(k) && r->current < 0) return report(r, CONFIG_NAME_FIRST);
        r->keyword = k;
        return true;
    }
    const int k = r->keyword;
    r->keyword = -1;
    return applyValue(r, k, element);
}

bool separator(unsigned char c) { return c <= 32 || c == ':' || c == ';' || c == '='; }

// A line ends at '\n' or '\r'; a '\r' right before a '\n' is one line end
// with it, as a text file with DOS line ends reads.
void countLine(configreader* r, unsigned char c) {
    if (c == '\n' && r->afterCarriageReturn) return;
    ++r->line;
}

bool addCharacter(configreader* r, char c) {
    if (static_cast<int>(r->element.size()) >= CONFIG_ELEMENT_MAX) {
        return report(r, CONFIG_TOO_LONG);
    }
    r->element.push_back(c);
    r->inElement = true;
    return true;
}

bool readCharacter(configreader* r, unsigned char c) {
    const bool lineEnd = c == '\n' || c == '\r';
    if (r->inQuotes) {
        if (c == '"') {
            // The closing quote is a further character to a full element.
            if (static_cast<int>(r->element.size()) >= CONFIG_ELEMENT_MAX) {
                return report(r, CONFIG_TOO_LONG);
            }
            r->inQuotes = false;
            return endElement(r);
        }
        if (c == '\n') return report(r, CONFIG_MISSING_QUOTE);
        if (c == '\r') {
            // Held back until the next character shows whether it ends
            // the line.
            return true;
        }
        return addCharacter(r, static_cast<char>(c));
    }
    if (r->inComment && !lineEnd) return true;
    r->inComment = false;
    if (c == '#') {
        r->inComment = true;
        return true;
    }
    if (c == '"') {
        if (static_cast<int>(r->element.size()) >= CONFIG_ELEMENT_MAX) {
            return report(r, CONFIG_TOO_LONG);
        }
        r->inQuotes = true;
        r->inElement = true;
        return true;
    }
    if (separator(c)) {
        if (r->inElement && !endElement(r)) return false;
        if (lineEnd) countLine(r, c);
        return true;
    }
    return addCharacter(r, static_cast<char>(c));
}

}  // namespace

bool configReportFails(int code) {
    return code == CONFIG_NO_FILE || (code >= CONFIG_TOO_LONG && code <= CONFIG_BAD_MYIP);
}

void beginConfig(configreader* reader, networkconfig* config, std::vector<configreport>* reports) {
    *config = networkconfig{};
    *reader = configreader{};
    reader->config = config;
    reader->reports = reports;
}

bool readConfigChars(configreader* r, const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length && !r->failed; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A carriage return inside quotes waits for the character after it.
        if (r->inQuotes && r->afterCarriageReturn) {
            if (c == '\n') {
                report(r, CONFIG_MISSING_QUOTE);
                break;
            }
            ++r->line;
            if (!addCharacter(r, '\r')) break;
        }
        if (!readCharacter(r, c)) break;
        r->afterCarriageReturn = c == '\r';
    }
    return !r->failed;
}

bool endConfigText(configreader* r) {
    if (r->failed) return false;
    if (r->inQuotes && r->afterCarriageReturn) {
        ++r->line;
        if (!addCharacter(r, '\r')) return false;
    }
    // The end of the text ends the last element, quoted or not; a keyword
    // left without a value is forgotten.
    if (r->inElement && !endElement(r)) return false;
    r->inQuotes = false;
    r->inComment = false;
    r->afterCarriageReturn = false;
    r->keyword = -1;
    return true;
}

bool readConfigText(configreader* reader, const char* text, std::size_t length) {
    return readConfigChars(reader, text, length) && endConfigText(reader);
}

void endConfig(configreader* reader) {
    if (reader->current >= 0) fillEntry(reader->config, static_cast<std::size_t>(reader->current));
    reader->current = -1;
}

std::string vornText(const std::string& value) {
    std::string text = value;
    if (!text.empty() && text.front() == '"') {
        text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
    }
    for (char& c : text) {
        if (c == '~' || c == ' ') c = '=';
    }
    text.push_back(';');
    return text;
}

namespace {

// A configuration file is a short text a player edits; anything larger is
// not one (and a device such as /dev/zero would never end).
constexpr uint64_t CONFIG_FILE_SIZE_MAX = 1 << 20;

// Reads one file through the reader; false when it cannot be opened or read.
// Only a regular file of at most CONFIG_FILE_SIZE_MAX bytes is read: a pipe
// would block the start and a device never ends, so both (and a directory of
// that name) are passed over with a line on standard error, as if the file
// were not there.
bool readFile(configreader* reader, const std::string& path, bool* opened) {
    *opened = false;
    FileReader file;
    std::string text;
    if (!file.open(path, CONFIG_FILE_SIZE_MAX, CONFIG_FILE_SIZE_MAX) || !file.readAll(&text)) {
        if (file.refused()) {
            std::fprintf(stderr, "starwake: \"%s\" is not read as the network configuration: %s\n",
                         printable(path).c_str(), file.why().c_str());
        }
        return false;
    }
    *opened = true;
    return readConfigChars(reader, text.data(), text.size()) && endConfigText(reader);
}

// The PATH list's separator on this host.
constexpr char PATH_SEPARATOR = ':';

}  // namespace

bool loadNetworkConfig(const char* name, const std::vector<std::string>& fallbacks,
                       networkconfig* config, std::vector<configreport>* reports,
                       std::string* pathUsed) {
    configreader reader;
    beginConfig(&reader, config, reports);

    std::vector<std::string> candidates{name};
    const char* path = std::getenv("PATH");
    if (path != nullptr && name[0] != '/' && name[0] != '\0') {
        const std::string list = path;
        std::size_t start = 0;
        while (start <= list.size()) {
            std::size_t end = list.find(PATH_SEPARATOR, start);
            if (end == std::string::npos) end = list.size();
            const std::string dir = list.substr(start, end - start);
            if (!dir.empty()) candidates.push_back(dir + "/" + name);
            start = end + 1;
        }
    }
    candidates.insert(candidates.end(), fallbacks.begin(), fallbacks.end());

    bool found = false;
    bool ok = true;
    for (const std::string& candidate : candidates) {
        bool opened = false;
        ok = readFile(&reader, candidate, &opened);
        if (opened) {
            found = true;
            if (pathUsed != nullptr) *pathUsed = candidate;
            break;
        }
    }
    if (!found) {
        reader.line = 0;
        report(&reader, CONFIG_NO_FILE);
        return false;
    }
    if (!ok) return false;

    for (int i = 0; i <= 99; ++i) {
        char variable[8];
        std::snprintf(variable, sizeof variable, "VORN%2.2d", i);
        const char* value = std::getenv(variable);
        if (value == nullptr) continue;
        const std::string text = vornText(value);
        if (!readConfigText(&reader, text.data(), text.size())) return false;
    }
    endConfig(&reader);
    return true;
}

const machineentry* findMachine(const networkconfig& config, const char* name) {
    // "#n" is the n-th entry. Anything else after a '#' (no number, a number
    // out of range) is looked for as a name: a machine may be called "#".
    if (name[0] == '#') {
        char* end = nullptr;
        const long n = std::strtol(name + 1, &end, 10);
        if (end != name + 1 && *end == '\0' && n >= 1 &&
            n <= static_cast<long>(config.machines.size())) {
            return &config.machines[static_cast<std::size_t>(n - 1)];
        }
    }
    for (const machineentry& e : config.machines) {
        if (sameText(e.name.c_str(), name) || (!e.host.empty() && sameText(e.host.c_str(), name))) {
            return &e;
        }
    }
    return nullptr;
}

const machineentry* defaultMachine(const networkconfig& config) {
    return entryNamed(config, "default", config.machines.size());
}

bool parseDottedAddress(const char* text, uint8_t address[4]) {
    uint8_t parsed[4];
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *p++ != '.') return false;
        if (*p < '0' || *p > '9') return false;
        int v = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + (*p++ - '0');
            if (++digits > 3 || v > 255) return false;
        }
        parsed[part] = static_cast<uint8_t>(v);
    }
    if (*p != '\0') return false;
    std::memcpy(address, parsed, 4);
    return true;
}

}  // namespace starwake
