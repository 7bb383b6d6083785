/*
 * Reads and writes demos as text: a version line, the settings and the seed, then the entries in
 * order up to an end line. Reading goes from loadDemo to parseDemo to a DemoReader, which takes
 * one line at a time and stops at the first error. Writing is done by demoHeaderText and
 * demoEntryText, whose output must stay in the form the reader accepts. Both sides share the table
 * of settings, the quoting of texts and the version number, so a change to one side needs the same
 * change to the other.
 */
#include "host/demo_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

namespace starwake::host {

namespace {

// The game's 16-bit settings, by the game's own names.
struct WordSetting {
    const char* name;
    // A pointer to member, so one loop over the table can read or set the field in whichever
    // GameSettings it is given.
    int16_t GameSettings::*field;
};

// A row here is at once written to the header, accepted by the reader and required by it, so
// adding one makes the reader refuse demos recorded without it. The rows' order is the order of
// writing; the reader takes the settings in any order.
constexpr WordSetting WORD_SETTINGS[] = {
    {"playerCount", &GameSettings::playerCount},
    {"laserOverheat", &GameSettings::laserOverheat},
    {"humanShield", &GameSettings::humanShield},
    {"droneShield", &GameSettings::droneShield},
    {"gameType", &GameSettings::gameType},
    {"gameLimit", &GameSettings::gameLimit},
    {"frameTestCount", &GameSettings::frameTestCount},
    {"asteroidShading", &GameSettings::asteroidShading},
    {"shipType", &GameSettings::shipType},
    {"midiState", &GameSettings::midiState},
    {"netDebug", &GameSettings::netDebug},
    {"playerNumber", &GameSettings::playerNumber},
    {"networkGame", &GameSettings::networkGame},
};
constexpr const char* SHIP_COLOURS = "shipColours";
constexpr const char* SERVER_HOST = "serverHost";
// 13 rows and 3 more make 16, the size seen_ must reach before an entry is accepted.
constexpr std::size_t SETTING_COUNT = std::size(WORD_SETTINGS) + 3;  // + colours, host, seed

// A whole word as a number within min..max: decimal with an optional
// minus sign, or 0x and hex digits.
bool parseInteger(const std::string& word, int64_t min, int64_t max, int64_t* value) {
    std::size_t i = 0;
    bool negative = false;
    int base = 10;
    // The sign and the hex prefix exclude each other: "-0x10" stays decimal and is refused at the
    // "x".
    if (i < word.size() && word[i] == '-') {
        negative = true;
        ++i;
    } else if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        i = 2;
    }
    // Ten digits are enough for 4294967295, and even ten hex digits stay below 2^40, so v cannot
    // overflow. Leading zeros count towards the ten. A lone "-" is refused here as well.
    if (i >= word.size() || word.size() - i > 10) return false;
    int64_t v = 0;
    for (; i < word.size(); ++i) {
        const char c = word[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        v = v * base + digit;
    }
    // The sign is applied before the range check, so min and max bound the signed value: "-32768"
    // passes as a 16-bit setting, "32768" does not.
    if (negative) v = -v;
    if (v < min || v > max) return false;
    *value = v;
    return true;
}

std::vector<std::string> wordsOf(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

// Text of blanks alone gives an empty string, which callers treat as no value.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// These words are the ones DemoReader::entry compares against; a new kind needs its word in both
// places.
const char* kindWord(DemoKind kind) {
    switch (kind) {
        case DemoKind::frame: return "frame";
        case DemoKind::show: return "show";
        case DemoKind::keys: return "keys";
        case DemoKind::ticks: return "ticks";
        case DemoKind::quit: return "quit";
        case DemoKind::line: return "line";
        case DemoKind::key: return "key";
        case DemoKind::end: return "end";
    }
    return "?";
}

// The parse of one file, kept apart from its result until it is whole.
class DemoReader {
public:
    // Both pointers are borrowed and must outlive the reader. The demo is filled as lines are
    // read, so after a failure it holds a part of the file.
    DemoReader(Demo* demo, std::string* error) : demo_(demo), error_(error) {}

    bool read(const std::string& text) {
        std::istringstream in(text);
        std::string raw;
        while (std::getline(in, raw)) {
            ++lineNumber_;
            if (!raw.empty() && raw.back() == '\r') raw.pop_back();
            // The version is checked before anything else is read, so no comment or blank line may
            // stand above it.
            if (lineNumber_ == 1) {
                if (!versionLine(raw)) return false;
                continue;
            }
            const std::string line = trimmed(raw);
            if (line.empty() || line[0] == '#') continue;
            // Blank lines and comments were skipped above, so they may still follow the end line.
            if (ended_) return fail("nothing may follow the end line");
            // Only the first space divides the entry's word from the rest, which keeps the blanks
            // inside a quoted text. With no space the whole line is the word and the rest is
            // empty.
            const std::size_t space = line.find(' ');
            const std::string word = line.substr(0, space);
            const std::string rest = space == std::string::npos ? "" : trimmed(line.substr(space));
            if (!entry(word, rest)) return false;
        }
        if (lineNumber_ == 0) return fail("the file is empty: not a Starwake demo", 1);
        if (!ended_) {
            return fail("the demo stops before its end line: the recording was cut short",
                        lineNumber_ + 1);
        }
        return true;
    }

private:
    // Returns false so that a caller can report and give up in one statement. A line of 0 stands
    // for the line being read.
    bool fail(const std::string& why, int line = 0) {
        *error_ = "line " + std::to_string(line == 0 ? lineNumber_ : line) + ": " + why;
        return false;
    }

    bool versionLine(const std::string& line) {
        const std::vector<std::string> words = wordsOf(line);
        const std::string expected = std::string(DEMO_MAGIC) + " " + std::to_string(DEMO_VERSION);
        if (words.size() != 2 || words[0] != DEMO_MAGIC) {
            return fail("not a Starwake demo (the first line of a demo is \"" + expected + "\")");
        }
        int64_t version = 0;
        // Parsed before it is compared, so that a word that is no number gets a different message
        // from a version this program does not play.
        if (!parseInteger(words[1], 1, INT32_MAX, &version)) {
            return fail("\"" + words[1] + "\" is not a demo version");
        }
        if (version != DEMO_VERSION) {
            return fail("a demo of version " + words[1] + "; this Starwake plays version " +
                        std::to_string(DEMO_VERSION));
        }
        return true;
    }

    // Adds the error message to parseInteger, with the range in it; a caller only has to pass the
    // false on.
    bool number(const std::string& text, int64_t min, int64_t max, const char* what,
                int64_t* value) {
        if (!parseInteger(text, min, max, value)) {
            return fail("\"" + text + "\" is not " + what + " (" + std::to_string(min) + " to " +
                        std::to_string(max) + ")");
        }
        return true;
    }

    bool setting(const std::string& rest) {
        // The first entry closes the settings: from then on they are known to be complete.
        if (!demo_->entries.empty()) return fail("settings come before the first frame");
        const std::size_t space = rest.find(' ');
        const std::string name = rest.substr(0, space);
        const std::string value = space == std::string::npos ? "" : trimmed(rest.substr(space));
        // insert reports whether the name was new, so a repeated setting is refused rather than
        // overriding the first.
        if (!seen_.insert(name).second) return fail("the setting " + name + " is given twice");
        for (const auto& s : WORD_SETTINGS) {
            if (name != s.name) continue;
            int64_t v = 0;
            if (!number(value, INT16_MIN, INT16_MAX, "a 16-bit setting", &v)) return false;
            // number() has held v to the 16-bit range, so the cast keeps its value.
            demo_->settings.*s.field = static_cast<int16_t>(v);
            return true;
        }
        if (name == SHIP_COLOURS) {
            const std::vector<std::string> words = wordsOf(value);
            if (words.size() != 3) return fail("shipColours takes three colours");
            for (int i = 0; i < 3; ++i) {
                int64_t v = 0;
                if (!number(words[static_cast<std::size_t>(i)], 0, 255, "a colour", &v)) return false;
                demo_->settings.shipColours[i] = static_cast<uint8_t>(v);
            }
            return true;
        }
        if (name == SERVER_HOST) {
            std::string host;
            if (!unquoteText(value, &host)) return fail("serverHost is a quoted text");
            // The size must be below the array's, to leave room for the closing zero. A zero byte,
            // which the text can hold as \x00, would end the name early when read as a C string.
            if (host.size() >= sizeof demo_->settings.serverHost || host.find('\0') != std::string::npos) {
                return fail("serverHost is too long or holds a zero byte");
            }
            std::memcpy(demo_->settings.serverHost, host.c_str(), host.size() + 1);
            return true;
        }
        // Keeps seen_ to names the game has, as its size is compared with SETTING_COUNT.
        seen_.erase(name);
        return fail("\"" + name + "\" is not a setting of the game");
    }

    bool entry(const std::string& word, const std::string& rest) {
        if (word == "setting") return setting(rest);
        if (word == "seed") {
            // The seed is noted in the same set as the settings, so it counts towards the total
            // entry() demands.
            if (!seen_.insert("seed").second) return fail("the seed is given twice");
            if (!demo_->entries.empty()) return fail("the seed comes before the first frame");
            int64_t v = 0;
            if (!number(rest, 0, UINT32_MAX, "a seed", &v)) return false;
            demo_->settings.randomSeed = static_cast<uint32_t>(v);
            return true;
        }
        DemoEntry e;
        e.line = lineNumber_;
        if (word == "frame") {
            e.kind = DemoKind::frame;
            if (!number(rest, 1, UINT32_MAX, "a frame number", &e.number)) return false;
            // lastFrame_ starts at 0, so the first frame must be 1; after frame 7 only 8 is
            // accepted.
            if (static_cast<uint64_t>(e.number) != lastFrame_ + 1) {
                return fail("frame " + rest + " follows frame " + std::to_string(lastFrame_) +
                            ": frames go up one at a time");
            }
            lastFrame_ = static_cast<uint64_t>(e.number);
        } else if (word == "keys") {
            e.kind = DemoKind::keys;
            for (const auto& b : wordsOf(rest)) {
                int64_t v = 0;
                if (!number(b, 0, 255, "a key byte", &v)) return false;
                e.bytes.push_back(static_cast<uint8_t>(v));
            }
            if (e.bytes.empty()) return fail("keys without bytes");
        } else if (word == "ticks") {
            e.kind = DemoKind::ticks;
            if (!number(rest, 1, DEMO_TICKS_MAX, "a tick count", &e.number)) return false;
        } else if (word == "key") {
            e.kind = DemoKind::key;
            if (!number(rest, -1, 255, "a console key", &e.number)) return false;
        } else if (word == "line") {
            e.kind = DemoKind::line;
            // The unquoted word none marks an entry without a line, which is not the same as an
            // empty line, written "" in quotes.
            e.none = rest == "none";
            if (!e.none && !unquoteText(rest, &e.text)) {
                return fail("a console line is a quoted text, or none");
            }
            if (e.text.size() > DEMO_LINE_MAX) return fail("the console line is too long");
        } else if (word == "show" || word == "quit" || word == "end") {
            e.kind = word == "show" ? DemoKind::show : word == "quit" ? DemoKind::quit : DemoKind::end;
            if (!rest.empty()) return fail(word + " takes nothing after it");
        } else {
            return fail("\"" + word + "\" is not an entry of a demo");
        }
        // Every setting and the seed stand before the first entry.
        if (seen_.size() != SETTING_COUNT) return missingSetting();
        // The end line is stored as an entry like the others; the flag makes read() refuse further
        // entries.
        if (e.kind == DemoKind::end) ended_ = true;
        demo_->entries.push_back(std::move(e));
        return true;
    }

    // Called when seen_ is short of its full count, to name the first one absent. If every setting
    // is there, only the seed can be lacking.
    bool missingSetting() {
        for (const auto& s : WORD_SETTINGS) {
            if (seen_.count(s.name) == 0) return fail(std::string("the setting ") + s.name + " is missing");
        }
        for (const char* name : {SHIP_COLOURS, SERVER_HOST}) {
            if (seen_.count(name) == 0) return fail(std::string("the setting ") + name + " is missing");
        }
        return fail("the seed is missing");
    }

    Demo* demo_;
    std::string* error_;
    int lineNumber_ = 0;
    // 64 bits wide, so that adding 1 after frame 4294967295 does not wrap to 0.
    uint64_t lastFrame_ = 0;
    bool ended_ = false;
    std::set<std::string> seen_;
};

}  // namespace

// The result is printable ASCII on one line, so a text with a line break cannot split a demo's
// line. The bytes a, quote, line feed come out as "a\"\x0a".
std::string quoteText(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        // As unsigned, a byte such as 0xE9 compares above 0x7F and prints as two hex digits; a
        // negative char would print as eight.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out + "\"";
}

// Undoes quoteText, and also takes unescaped bytes outside printable ASCII as they are. *text is
// set only on success.
bool unquoteText(const std::string& quoted, std::string* text) {
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return false;
    std::string out;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        const char c = quoted[i];
        // A quote inside must be escaped, so this one would end the text before its last
        // character.
        if (c == '"') return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        // The backslash needs a character before the closing quote. In "\" the last quote is the
        // escaped one, so nothing closes the text.
        if (i + 2 >= quoted.size()) return false;
        const char next = quoted[++i];
        if (next == '"' || next == '\\') {
            out += next;
        } else if (next == 'x' && i + 3 < quoted.size()) {
            // Here i is at the "x", and the condition has made sure of two characters and the
            // closing quote after it.
            int64_t v = 0;
            // The added prefix makes parseInteger read hex: 41 becomes 0x41, 65. It also rules out
            // a sign, as "0x-1" is refused.
            if (!parseInteger(std::string("0x") + quoted.substr(i + 1, 2), 0, 255, &v)) return false;
            out += static_cast<char>(v);
            i += 2;
        } else {
            return false;
        }
    }
    *text = std::move(out);
    return true;
}

// Parses into a local Demo, so the caller's is replaced only by a whole one.
bool parseDemo(const std::string& text, Demo* demo, std::string* error) {
    Demo result;
    DemoReader reader(&result, error);
    if (!reader.read(text)) return false;
    *demo = std::move(result);
    return true;
}

bool loadDemo(const std::string& path, Demo* demo, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::string text;
    bool readable = file != nullptr;
    // Meaningful only if the open failed; a successful read ends without looking at it.
    int cause = errno;
    if (file != nullptr) {
        char chunk[65536];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
        // fread returns 0 at the end of the file and on an error alike; ferror tells them apart,
        // so a partly read file is not parsed as a short demo.
        readable = std::ferror(file) == 0;
        // Saved before fclose, which may change errno.
        cause = errno;
        std::fclose(file);
    }
    if (!readable) {
        *error = "cannot read the demo \"" + path + "\": " + std::strerror(cause);
        return false;
    }
    std::string why;
    if (!parseDemo(text, demo, &why)) {
        *error = "demo \"" + path + "\" refused, " + why;
        return false;
    }
    return true;
}

std::string demoHeaderText(const GameSettings& settings) {
    std::string text = std::string(DEMO_MAGIC) + " " + std::to_string(DEMO_VERSION) + "\n";
    // Both lines begin with "#", so the reader skips them.
    text += "# A Starwake demo: the game's settings and seed, then what the game was\n"
            "# given, in order. starwake --play=FILE replays it.\n";
    for (const auto& s : WORD_SETTINGS) {
        text += std::string("setting ") + s.name + " " + std::to_string(settings.*s.field) + "\n";
    }
    text += std::string("setting ") + SHIP_COLOURS;
    for (uint8_t c : settings.shipColours) {
        text += ' ';
        text += std::to_string(c);
    }
    text += "\n";
    // The bound keeps the scan inside the array even without a closing zero, and the name short
    // enough for the reader's size check.
    const std::size_t hostLength = strnlen(settings.serverHost, sizeof settings.serverHost - 1);
    text += std::string("setting ") + SERVER_HOST + " " +
            quoteText(std::string(settings.serverHost, hostLength)) + "\n";
    text += "seed " + std::to_string(settings.randomSeed) + "\n";
    return text;
}

// Gives one whole line with its line break; the entry's source line number is not written.
std::string demoEntryText(const DemoEntry& e) {
    std::string text = kindWord(e.kind);
    switch (e.kind) {
        case DemoKind::frame:
        case DemoKind::ticks:
        case DemoKind::key:
            text += ' ';
            text += std::to_string(e.number);
            break;
        case DemoKind::keys:
            for (uint8_t b : e.bytes) {
                // A space, "0x", two digits and the closing zero fill the six bytes exactly.
                char hex[6];
                std::snprintf(hex, sizeof hex, " 0x%02x", b);
                text += hex;
            }
            break;
        case DemoKind::line:
            text += ' ';
            text += e.none ? std::string("none") : quoteText(e.text);
            break;
        // show, quit and end are their word alone; the reader refuses anything after them.
        default:
            break;
    }
    return text + "\n";
}

}  // namespace starwake::host
