// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/demo/demo_file.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>

#include "base/printable.h"
#include "host/demo/number_word.h"

namespace starwake::host {

namespace {

// The game's 16-bit settings, by the game's own names.
struct WordSetting {
    // The word after "setting" in the file. It is matched exactly, case included, so renaming it
    // here makes demos already written unreadable.
    const char* name;
    // A pointer to the member, so that the parser, the check for missing settings and the header
    // writer all work from the one table without a branch for each setting.
    int16_t GameSettings::*field;
};

// demoHeaderText writes the settings in this order, but the parser takes them in any order. A row
// added here becomes required at once: a demo without it is refused by missingSetting().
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
// Thirteen words and the three others make 16. The reader compares this with the size of seen_,
// which works because a name given twice is refused and an unknown one is taken out again.
constexpr std::size_t SETTING_COUNT = std::size(WORD_SETTINGS) + 3;  // + colours, host, seed

// A whole word as a number within min..max: decimal with an optional
// minus sign, or 0x and hex digits; never more than ten digits.
bool parseInteger(const std::string& word, int64_t min, int64_t max, int64_t* value) {
    // The value is stored only on success, so a caller's preset survives a refused word. An empty
    // word is looked at for its sign only after the test for emptiness.
    const bool negative = !word.empty() && word[0] == '-';
    std::string_view digits(word);
    if (negative) digits.remove_prefix(1);
    // The prefix counts as hex only with something after it, and is left out of the ten-digit
    // count: 0x00000000ff has ten digits and passes that test.
    const bool hex =
        digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    // A minus sign goes with decimal digits only.
    if ((negative && hex) || digits.size() - (hex ? 2 : 0) > 10) return false;
    // Ten decimal digits reach 9,999,999,999 and ten hex digits 2^40 - 1, so the limit of 2^40
    // shuts out neither. It also keeps the magnitude far inside int64_t, so the cast and the
    // negation below cannot overflow.
    uint64_t magnitude = 0;
    if (!parseUnsignedWord(digits, uint64_t{1} << 40, &magnitude)) return false;
    const int64_t v = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (v < min || v > max) return false;
    *value = v;
    return true;
}

// Splits at any run of white space, so no word is ever empty and blank text gives no words. Quoted
// texts must not go through here, as their spaces would be lost; they are passed on whole to
// unquoteText.
std::vector<std::string> wordsOf(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

// Text of nothing but blanks becomes empty, which the line readers then skip like an empty line.
// Tabs and carriage returns are taken off as well as spaces.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// These words must stay the ones DemoReader::entry compares with, or a written demo cannot be read
// back. The exception is cut: entry() has no branch for it, so a line with that word is refused.
const char* kindWord(DemoKind kind) {
    switch (kind) {
        case DemoKind::frame: return "frame";
        case DemoKind::show: return "show";
        case DemoKind::keys: return "keys";
        case DemoKind::ticks: return "ticks";
        case DemoKind::quit: return "quit";
        case DemoKind::line: return "line";
        case DemoKind::key: return "key";
        case DemoKind::net: return "net";
        case DemoKind::end: return "end";
        case DemoKind::check: return "check";
        case DemoKind::cut: return "cut";
    }
    return "?";
}

// The kit's operations as a demo keeps them: how many arguments tell one
// call from another, and what the result is.
enum class NetResult { none, numbers, record, read, text };
// One row tells the parser how many words to expect on each side of the "=" and tells the writer
// how to lay out the answer. The results count is looked at only for NetResult::numbers; the other
// forms check their own shape.
struct NetOp {
    const char* name;
    int args;
    NetResult result;
    int results;  // numbers
};
// For example, the row for event asks for one argument and three numbers, so "net event 2 = 1 0 5"
// parses and "net event 2 = 1 0" is refused.
constexpr NetOp NET_OPS[] = {
    {"init", 0, NetResult::numbers, 1},       {"event", 1, NetResult::numbers, 3},
    {"take", 1, NetResult::numbers, 3},       {"lookup", 0, NetResult::record, 0},
    {"namelookup", 0, NetResult::numbers, 1}, {"lookupresult", 1, NetResult::record, 0},
    {"open", 1, NetResult::numbers, 1},       {"listen", 1, NetResult::numbers, 1},
    {"status", 1, NetResult::numbers, 1},     {"read", 1, NetResult::read, 0},
    {"write", 1, NetResult::numbers, 1},      {"errortext", 1, NetResult::text, 0},
    {"clock", 0, NetResult::numbers, 1},      {"wait", 0, NetResult::none, 0},
    {"peer", 1, NetResult::text, 0},          {"micros", 0, NetResult::numbers, 1},
};

// The pointer leads into the constant table and stays valid for the whole run. An unknown name
// gives nullptr, which both the parser and the writer test for.
const NetOp* netOpNamed(const std::string& name) {
    for (const auto& op : NET_OPS) {
        if (name == op.name) return &op;
    }
    return nullptr;
}

// Two lower-case digits for each byte, high half first: 0xAF becomes "af". No bytes give an empty
// string.
std::string hexOf(const std::vector<uint8_t>& bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * bytes.size());
    for (uint8_t b : bytes) {
        hex += DIGITS[b >> 4];
        hex += DIGITS[b & 15];
    }
    return hex;
}

// Takes digits of either case, so "1f" gives 1 * 16 + 15 = 31. Empty text succeeds with no bytes,
// so callers that need a certain length check it themselves. After a bad digit the bytes before it
// are left in the output.
bool bytesOfHex(const std::string& hex, std::vector<uint8_t>* bytes) {
    if (hex.size() % 2 != 0) return false;
    bytes->clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int v = 0;
        for (int j = 0; j < 2; ++j) {
            const char c = hex[i + static_cast<std::size_t>(j)];
            int d;
            if (c >= '0' && c <= '9') {
                d = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                d = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                d = c - 'A' + 10;
            } else {
                return false;
            }
            v = v * 16 + d;
        }
        bytes->push_back(static_cast<uint8_t>(v));
    }
    return true;
}

}  // namespace

// The parse of one demo, line by line: the version line and the settings
// first, then one entry at a time, each handed out once the line after it
// is read (an "again" line adds to the entry before it).
class DemoReader {
public:
    // Only a reference and a pointer are kept, so the file and the error string must outlive the
    // reader.
    DemoReader(FileReader& in, std::string* error) : in_(in), error_(error) {}

    // Must run before next(): it sets settings_, which the setting lines write through. It reads
    // up to and including the first entry, since only that line shows that the settings are over,
    // and leaves the entry in pending_ for next(). Settings are stored as their lines are read, so
    // a failure can leave them partly filled.
    bool readHeader(GameSettings* settings) {
        settings_ = settings;
        for (;;) {
            std::string raw;
            const FileReader::Line got = in_.nextLine(&raw);
            lineNumber_ = in_.lineNumber();
            // The line that could not be read has not been counted, hence one more than the last
            // line number.
            if (got == FileReader::Line::failed) return fail(in_.why(), lineNumber_ + 1);
            if (got == FileReader::Line::end) {
                if (lineNumber_ == 0) return fail("the file is empty: not a Starwake demo", 1);
                return fail("the demo was cut short within its settings", lineNumber_ + 1);
            }
            if (!raw.empty() && raw.back() == '\r') raw.pop_back();
            // The version has to be on the very first line, before any comment or blank. It is
            // checked before the test for a cut line, so that a short file of another kind is
            // called no demo instead of a demo cut short.
            if (lineNumber_ == 1) {
                if (!versionLine(raw)) return false;
                continue;
            }
            if (got == FileReader::Line::cut) {
                return fail("the demo was cut short within its settings");
            }
            const std::string line = trimmed(raw);
            if (line.empty() || line[0] == '#') continue;
            // Only a space parts the word from the rest; a tab there would stay in the word and
            // make it unknown. Without a space, find gives npos and substr takes the whole line.
            const std::size_t space = line.find(' ');
            const std::string word = line.substr(0, space);
            const std::string rest = space == std::string::npos ? "" : trimmed(line.substr(space));
            // The lead is accepted here but is not in seen_ and not counted in SETTING_COUNT, so a
            // demo may leave it out.
            if (word == "setting" || word == "seed" || word == "lead") {
                if (!entry(word, rest)) return false;
                continue;
            }
            // Every setting and the seed stand before the first entry.
            if (seen_.size() != SETTING_COUNT) return missingSetting();
            // This parses the first entry itself. Reading another line instead would lose it.
            if (!entry(word, rest)) return false;
            return true;
        }
    }

    // An entry is held back until a second one has been read, because "again" lines may still add
    // to it. With "net clock = 5", "again 3" and "frame 1", the clock entry goes out only once the
    // frame is in, with 3 added to its times. At the end of the file the last entry goes out
    // alone.
    DemoNext next(DemoEntry* out) {
        while (pending_.size() < 2 && !finished_ && !failed_) readLine();
        // A failure comes before what is still pending, so a good entry just before a damaged line
        // is not handed out. failed_ is never cleared, so later calls fail too.
        if (failed_) return DemoNext::failed;
        if (!pending_.empty()) {
            *out = std::move(pending_.front());
            // pending_ holds two entries at most, so taking one from the front moves at most one
            // other.
            pending_.erase(pending_.begin());
            return DemoNext::entry;
        }
        // Reached only when the file is finished and pending_ is empty; further calls give the
        // same answer.
        return ending_;
    }

    int version() const { return version_; }
    int lineNumber() const { return lineNumber_; }
    const DemoLead& lead() const { return lead_; }

private:
    // One more line: an entry goes to the end of pending_, an "again" adds
    // to the one there; the end of the file or a cut line finishes.
    void readLine() {
        std::string raw;
        const FileReader::Line got = in_.nextLine(&raw);
        lineNumber_ = in_.lineNumber();
        if (got == FileReader::Line::failed) {
            fail(in_.why(), lineNumber_ + 1);
            failed_ = true;
            return;
        }
        if (got == FileReader::Line::end) {
            finished_ = true;
            // Running out of lines is a proper end only if the end line was read; otherwise the
            // recording stopped early, which is reported as a cut and not as damage.
            ending_ = ended_ ? DemoNext::end : DemoNext::cut;
            cutLine_ = lineNumber_ + 1;
            return;
        }
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        const std::string line = trimmed(raw);
        // A last line without its line end is where a recording was cut
        // (unless it is the end line itself).
        if (got == FileReader::Line::cut && !(line == "end" && !ended_)) {
            // The unfinished line is dropped without being parsed, because it could look whole and
            // be wrong: "ticks 120" cut after the 2 reads as "ticks 12". The entries before it are
            // still handed out.
            finished_ = true;
            ending_ = ended_ ? DemoNext::end : DemoNext::cut;
            cutLine_ = lineNumber_;
            if (ended_ && !line.empty() && line[0] != '#') {
                fail("nothing may follow the end line");
                failed_ = true;
            }
            return;
        }
        // This stands before the test of ended_, so blank lines and comments are allowed after the
        // end line.
        if (line.empty() || line[0] == '#') return;
        if (ended_) {
            fail("nothing may follow the end line");
            failed_ = true;
            return;
        }
        const std::size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : trimmed(line.substr(space));
        // entry() has already put its message in *error_; only the flag that stops next() is left
        // to set.
        if (!entry(word, rest)) failed_ = true;
    }

    // Returns false in every case, so that a parser can refuse and report in one statement. A line
    // of 0 stands for the line now being read, since line numbers start at 1.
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
        if (!parseInteger(words[1], 1, INT32_MAX, &version)) {
            return fail(quotedText(words[1]) + " is not a demo version");
        }
        // Older versions within the range are read by the same code; version_ then decides which
        // entries are allowed, as with check.
        if (version < DEMO_VERSION_OLDEST || version > DEMO_VERSION) {
            return fail("a demo of version " + words[1] + "; this Starwake plays versions " +
                        std::to_string(DEMO_VERSION_OLDEST) + " to " +
                        std::to_string(DEMO_VERSION));
        }
        version_ = static_cast<int>(version);
        return true;
    }

    // parseInteger with a message. The words in what, with the range, are shown to the user, so
    // they should read well after "is not".
    bool number(const std::string& text, int64_t min, int64_t max, const char* what,
                int64_t* value) {
        if (!parseInteger(text, min, max, value)) {
            return fail(quotedText(text) + " is not " + what + " (" + std::to_string(min) + " to " +
                        std::to_string(max) + ")");
        }
        return true;
    }

    // The name is entered in seen_ before its value is looked at. That is harmless because any
    // refusal ends the parse.
    bool setting(const std::string& rest) {
        if (entries_ > 0) return fail("settings come before the first frame");
        const std::size_t space = rest.find(' ');
        const std::string name = rest.substr(0, space);
        const std::string value = space == std::string::npos ? "" : trimmed(rest.substr(space));
        if (!seen_.insert(name).second) {
            return fail("the setting " + printable(name) + " is given twice");
        }
        for (const auto& s : WORD_SETTINGS) {
            if (name != s.name) continue;
            int64_t v = 0;
            // The range is that of the signed type, for hex as well: 0x7fff is accepted, while
            // 0xffff is 65535 and is refused, so -1 has to be written in decimal.
            if (!number(value, INT16_MIN, INT16_MAX, "a 16-bit setting", &v)) return false;
            settings_->*s.field = static_cast<int16_t>(v);
            return true;
        }
        if (name == SHIP_COLOURS) {
            const std::vector<std::string> words = wordsOf(value);
            if (words.size() != 3) return fail("shipColours takes three colours");
            for (int i = 0; i < 3; ++i) {
                int64_t v = 0;
                if (!number(words[static_cast<std::size_t>(i)], 0, 255, "a colour", &v))
                    return false;
                settings_->shipColours[i] = static_cast<uint8_t>(v);
            }
            return true;
        }
        if (name == SERVER_HOST) {
            std::string host;
            if (!unquoteText(value, &host)) return fail("serverHost is a quoted text");
            // The length must be below the array's size to leave room for the closing zero. A zero
            // byte inside would end the C string early and leave the game with a shorter host name
            // than the demo holds.
            if (host.size() >= sizeof settings_->serverHost ||
                host.find('\0') != std::string::npos) {
                return fail("serverHost is too long or holds a zero byte");
            }
            std::memcpy(settings_->serverHost, host.c_str(), host.size() + 1);
            return true;
        }
        // Takes the unknown name out again, so that it cannot count towards SETTING_COUNT in place
        // of a real setting.
        seen_.erase(name);
        return fail(quotedText(name) + " is not a setting of the game");
    }

    // Lines that are not entries (setting, seed, lead, again) change the reader's state and return
    // early. The others fill in e and meet at the bottom, where the entry is counted and queued.
    bool entry(const std::string& word, const std::string& rest) {
        if (word == "setting") return setting(rest);
        if (word == "seed") {
            if (!seen_.insert("seed").second) return fail("the seed is given twice");
            if (entries_ > 0) return fail("the seed comes before the first frame");
            int64_t v = 0;
            if (!number(rest, 0, UINT32_MAX, "a seed", &v)) return false;
            settings_->randomSeed = static_cast<uint32_t>(v);
            return true;
        }
        if (word == "lead") return leadLine(rest);
        if (word == "again") {
            // The answer being repeated is still in pending_, because next() does not give out the
            // newest entry before it has read on. Any other entry in between breaks the link, and
            // a wait has no answer to repeat.
            if (pending_.empty() || pending_.back().kind != DemoKind::net ||
                pending_.back().op == "wait") {
                return fail("again follows an answer of the network kit");
            }
            int64_t n = 0;
            if (!number(rest, 1, DEMO_AGAIN_MAX, "a count of repeats", &n)) return false;
            int64_t& times = pending_.back().times;
            // Compared by subtraction, so that the sum is never formed when it would pass the
            // limit. Several "again" lines in a row add up under the same limit.
            if (times > DEMO_AGAIN_MAX - n) return fail("too many repeats");
            times += n;
            return true;
        }
        DemoEntry e;
        e.line = lineNumber_;
        if (word == "frame") {
            e.kind = DemoKind::frame;
            if (!number(rest, 1, UINT32_MAX, "a frame number", &e.number)) return false;
            // lastFrame_ starts at 0, so the first frame must be 1, and after frame 41 only 42 is
            // accepted. openDemo relies on this when it takes the last frame's number as the count
            // of frames.
            if (static_cast<uint64_t>(e.number) != lastFrame_ + 1) {
                return fail("frame " + printable(rest) + " follows frame " +
                            std::to_string(lastFrame_) + ": frames go up one at a time");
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
            // The bare word none is kept apart from an empty line, which is "", and from a typed
            // line that reads none, which stands in quotes.
            e.none = rest == "none";
            if (!e.none && !unquoteText(rest, &e.text)) {
                return fail("a console line is a quoted text, or none");
            }
            // Measures the text after its escapes are resolved: \x09 counts as one byte, not four.
            if (e.text.size() > DEMO_LINE_MAX) return fail("the console line is too long");
        } else if (word == "net") {
            e.kind = DemoKind::net;
            if (!netEntry(rest, &e)) return false;
        } else if (word == "check" && version_ >= 2) {
            // In a version 1 demo the word check matches no branch and is refused as an unknown
            // entry.
            e.kind = DemoKind::check;
            std::vector<uint8_t> hash;
            // The length is tested on its own because bytesOfHex takes any even number of digits.
            if (rest.size() != 16 || !bytesOfHex(rest, &hash)) {
                return fail("a check is 16 hex digits");
            }
            // Puts the eight bytes together, first byte highest, to match the %016llx of
            // demoEntryText. The shifting is done unsigned; a hash with its top bit set ends up as
            // a negative number, with the same bits.
            for (uint8_t b : hash)
                e.number = static_cast<int64_t>(static_cast<uint64_t>(e.number) << 8 | b);
        } else if (word == "show" || word == "quit" || word == "end") {
            e.kind = word == "show"   ? DemoKind::show
                     : word == "quit" ? DemoKind::quit
                                      : DemoKind::end;
            if (!rest.empty()) return fail(word + " takes nothing after it");
        } else {
            return fail(quotedText(word) + " is not an entry of a demo");
        }
        // Every setting and the seed stand before the first entry.
        if (seen_.size() != SETTING_COUNT) return missingSetting();
        // Set only after the entry has passed every test. From here on, readLine() refuses any
        // further entry.
        if (e.kind == DemoKind::end) ended_ = true;
        // From the first entry on, this count makes later setting, seed and lead lines fail.
        ++entries_;
        pending_.push_back(std::move(e));
        return true;
    }

    // "auto PERIOD" or "FRAMES PERIOD": the lead, once, among the settings.
    bool leadLine(const std::string& rest) {
        if (entries_ > 0) return fail("the lead comes before the first frame");
        if (lead_.given) return fail("the lead is given twice");
        const std::vector<std::string> words = wordsOf(rest);
        if (words.size() != 2) {
            return fail("the lead is auto or a number of frames, then the frame length");
        }
        // -1 is what auto is kept as; demoHeaderText turns any negative number of frames back into
        // the word. Typed as a number, -1 is refused, as the range starts at 0.
        int64_t frames = -1;
        if (words[0] != "auto" &&
            !number(words[0], 0, NETWORK_LEAD_MAX, "a lead in frames, or auto", &frames)) {
            return false;
        }
        int64_t period = 0;
        if (!number(words[1], 1, DEMO_FRAME_PERIOD_MAX, "a frame length in microseconds",
                    &period)) {
            return false;
        }
        lead_ = DemoLead{true, static_cast<int>(frames), static_cast<uint32_t>(period)};
        return true;
    }

    // "OP ARGS = RESULTS" of a net entry.
    bool netEntry(const std::string& text, DemoEntry* e) {
        // Splits at the first "=" only, so an "=" inside a quoted answer stays part of the result.
        // The arguments are numbers and cannot hold one.
        const std::size_t eq = text.find('=');
        const std::vector<std::string> call = wordsOf(text.substr(0, eq));
        const std::string result = eq == std::string::npos ? "" : trimmed(text.substr(eq + 1));
        if (call.empty()) return fail("net without an operation of the kit");
        const NetOp* op = netOpNamed(call[0]);
        if (op == nullptr) return fail(quotedText(call[0]) + " is not an operation of the kit");
        e->op = op->name;
        // The first word is the operation itself, so it is not counted as an argument.
        if (static_cast<int>(call.size()) - 1 != op->args) {
            return fail("net " + e->op + " takes " + std::to_string(op->args) + " argument(s)");
        }
        for (std::size_t i = 1; i < call.size(); ++i) {
            int64_t v = 0;
            if (!number(call[i], INT32_MIN, INT32_MAX, "an argument", &v)) return false;
            e->args.push_back(v);
        }
        if (op->result == NetResult::none) {
            if (eq != std::string::npos) return fail("net " + e->op + " has no result");
            return true;
        }
        // Tested through eq and not through an empty result, so that a missing "=" gets its own
        // message.
        if (eq == std::string::npos) return fail("net " + e->op + " needs \"= result\"");
        const std::vector<std::string> words = wordsOf(result);
        switch (op->result) {
            case NetResult::numbers: {
                if (static_cast<int>(words.size()) != op->results) {
                    return fail("net " + e->op + " has " + std::to_string(op->results) +
                                " result(s)");
                }
                for (const auto& w : words) {
                    int64_t v = 0;
                    // The clocks count up from 0; the finer one needs more
                    // than 32 bits after an hour and a quarter.
                    const bool clock = e->op == "clock" || e->op == "micros";
                    const int64_t min = clock ? 0 : INT32_MIN;
                    const int64_t max = e->op == "clock"    ? UINT32_MAX
                                        : e->op == "micros" ? INT64_MAX
                                                            : INT32_MAX;
                    if (!number(w, min, max, "a result", &v)) return false;
                    e->results.push_back(v);
                }
                return true;
            }
            case NetResult::record: {
                if (words.size() == 1 && words[0] == "none") {
                    e->none = true;
                    return true;
                }
                int64_t family = 0;
                int64_t timeout = 0;
                // The count of words is tested first, so words[1] is not touched when it is
                // missing. The address takes 16 bytes, 32 hex digits, for family 4 as well as for
                // family 6.
                if (words.size() != 3 || !bytesOfHex(words[1], &e->bytes) ||
                    e->bytes.size() != 16) {
                    return fail(
                        "a host record is none, or FAMILY ADDRESS TIMEOUT with 16 address bytes");
                }
                // The range alone would let 5 through, hence the second test. The message from
                // number() is replaced by the one below.
                if (!number(words[0], 4, 6, "an address family", &family) ||
                    (family != 4 && family != 6)) {
                    return fail("an address family is 4 or 6");
                }
                if (!number(words[2], INT32_MIN, INT32_MAX, "a time-out", &timeout)) return false;
                // demoEntryText reads these by position, family first and then time-out, so the
                // order must stay the same in both.
                e->results = {family, timeout};
                return true;
            }
            case NetResult::read: {
                int64_t count = 0;
                if (words.empty() ||
                    !number(words[0], -2, DEMO_READ_MAX, "a read's count", &count)) {
                    // When the count is missing no message exists yet; when number() refused it,
                    // the message is already set and must not be overwritten.
                    return words.empty() ? fail("net read needs its count") : false;
                }
                e->results = {count};
                // Zero and the negative counts stand alone. A positive count must match its data
                // exactly: "3 616263" is right, "3 6162" is refused.
                if (count <= 0) {
                    if (words.size() != 1) return fail("a read of no bytes has no data");
                    return true;
                }
                if (words.size() != 2 || !bytesOfHex(words[1], &e->bytes) ||
                    static_cast<int64_t>(e->bytes.size()) != count) {
                    return fail("a read of " + printable(words[0]) + " bytes needs their " +
                                printable(words[0]) + " bytes in hex");
                }
                return true;
            }
            case NetResult::text:
                // Uses the untouched result and not its words, so that the spaces within the
                // quotes are kept.
                if (!unquoteText(result, &e->text)) return fail("an error text is a quoted text");
                return true;
            // Already answered before the switch; it is listed so that the switch names every kind
            // of result.
            case NetResult::none: break;
        }
        return true;
    }

    // Called once the count is known to be short. It names the first missing setting in table
    // order; if none is missing, only the seed can be.
    bool missingSetting() {
        for (const auto& s : WORD_SETTINGS) {
            if (seen_.count(s.name) == 0)
                return fail(std::string("the setting ") + s.name + " is missing");
        }
        for (const char* name : {SHIP_COLOURS, SERVER_HOST}) {
            if (seen_.count(name) == 0)
                return fail(std::string("the setting ") + name + " is missing");
        }
        return fail("the seed is missing");
    }

    FileReader& in_;
    std::string* error_;
    // Null until readHeader() sets it, and owned by the caller.
    GameSettings* settings_ = nullptr;
    DemoLead lead_{};
    int version_ = DEMO_VERSION;
    int lineNumber_ = 0;
    uint64_t lastFrame_ = 0;
    // The end line has been read. finished_ is different: it means that no more lines will be
    // read, which also happens when the file is cut.
    bool ended_ = false;
    // The names of the settings read so far, with "seed" among them.
    std::set<std::string> seen_;
    std::vector<DemoEntry> pending_;  // read, not yet handed out
    int64_t entries_ = 0;
    bool finished_ = false;
    bool failed_ = false;
    DemoNext ending_ = DemoNext::end;

public:
    int cutLine_ = 0;  // where the file was cut
};

// The result is printable ASCII without line breaks, so an entry stays on its line whatever the
// text holds. A tab becomes \x09, and each byte above 0x7E gets an escape of its own.
std::string quoteText(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        // Where char is signed, a byte such as 0xC3 would be negative and print as ffffffc3; the
        // cast keeps it at two digits.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else {
            // Room for the backslash, the x, two digits and the closing zero.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out + "\"";
}

bool unquoteText(const std::string& quoted, std::string* text) {
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return false;
    std::string out;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        const char c = quoted[i];
        if (c == '"') return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash just before the closing quote would escape that quote and leave the text
        // open: in "a\" the index is 2 and the size 4, so it is refused.
        if (i + 2 >= quoted.size()) return false;
        const char next = quoted[++i];
        if (next == '"' || next == '\\') {
            // For \x, i now stands on the x; the two digits are at i + 1 and i + 2, and i + 3 must
            // still be inside the text, since the closing quote may not serve as a digit.
            out += next;
        } else if (next == 'x' && i + 3 < quoted.size()) {
            int64_t v = 0;
            if (!parseInteger(std::string("0x") + quoted.substr(i + 1, 2), 0, 255, &v))
                return false;
            out += static_cast<char>(v);
            // Steps over the two digits; the loop's own step then passes the second one.
            i += 2;
        } else {
            return false;
        }
    }
    *text = std::move(out);
    return true;
}

DemoStream::DemoStream(FileReader& in) : reader_(std::make_unique<DemoReader>(in, &error_)) {}
// Defined here, where DemoReader is a complete type, as the unique_ptr needs that to delete it.
DemoStream::~DemoStream() = default;

// On failure the lead is left alone, but the settings may already be partly overwritten, so the
// caller should not use them.
bool DemoStream::readHeader(GameSettings* settings, DemoLead* lead, std::string* error) {
    if (!reader_->readHeader(settings)) {
        *error = error_;
        return false;
    }
    *lead = reader_->lead();
    return true;
}

// The error is written only for DemoNext::failed; a cut or an end leaves it as it was.
DemoNext DemoStream::next(DemoEntry* entry, std::string* error) {
    const DemoNext got = reader_->next(entry);
    if (got == DemoNext::failed) *error = error_;
    return got;
}

int DemoStream::version() const { return reader_->version(); }
int DemoStream::cutLine() const { return reader_->cutLine_; }

bool parseDemo(const std::string& text, Demo* demo, std::string* error) {
    FileReader in;
    if (!in.openText(text, DEMO_FILE_SIZE_MAX, DEMO_LINE_MAX_BYTES)) {
        *error = "line 1: " + in.why();
        return false;
    }
    // Everything is gathered here and moved to the caller at the very end, so a refused demo
    // leaves the caller's own untouched.
    Demo result;
    DemoStream stream(in);
    if (!stream.readHeader(&result.settings, &result.lead, error)) return false;
    for (;;) {
        DemoEntry e;
        const DemoNext got = stream.next(&e, error);
        if (got == DemoNext::failed) return false;
        if (got == DemoNext::entry) {
            result.entries.push_back(std::move(e));
            continue;
        }
        // A cut is no failure: the entries before it are kept, and the flag tells the replay that
        // the recording stopped early.
        result.cut = got == DemoNext::cut;
        result.cutLine = stream.cutLine();
        break;
    }
    result.version = stream.version();
    *demo = std::move(result);
    return true;
}

bool loadDemo(const std::string& path, Demo* demo, std::string* error) {
    FileReader in;
    DemoSummary summary;
    // Parses the file once to check it, and leaves it rewound for readAll. The summary is not
    // needed, since parseDemo works everything out again from the text.
    if (!openDemo(path, &in, &summary, error)) return false;
    std::string text;
    if (!in.readAll(&text)) {
        *error = "cannot read the demo \"" + printable(path) + "\": " + in.why();
        return false;
    }
    return parseDemo(text, demo, error);
}

// On success the file is left open at its start, ready for a new DemoStream to read it from the
// version line on.
bool openDemo(const std::string& path, FileReader* in, DemoSummary* summary, std::string* error) {
    const std::string named = quotedText(path);
    if (!in->open(path, DEMO_FILE_SIZE_MAX, DEMO_LINE_MAX_BYTES)) {
        *error = "cannot read the demo " + named + ": " + in->why();
        return false;
    }
    // The whole file is read through once before play, entry by entry and
    // nothing kept, so that a damaged one is refused before it starts.
    DemoSummary result;
    std::string why;
    {
        // This stream serves the checking pass alone. Its state (last frame, settings seen, end
        // reached) cannot be wound back with the file, so the replay needs a stream of its own.
        DemoStream stream(*in);
        bool ok = stream.readHeader(&result.settings, &result.lead, &why);
        for (DemoNext got = DemoNext::entry; ok && got == DemoNext::entry;) {
            DemoEntry e;
            got = stream.next(&e, &why);
            // Frames count up from 1 without gaps, so the last number is also how many there are:
            // a demo that ends in frame 120 has 120.
            if (got == DemoNext::entry && e.kind == DemoKind::frame) result.frames = e.number;
            ok = got != DemoNext::failed;
            if (got == DemoNext::cut) {
                result.cut = true;
                result.cutLine = stream.cutLine();
            }
        }
        if (!ok) {
            *error = "demo " + named + " refused, " + why;
            return false;
        }
        result.version = stream.version();
    }
    if (!in->rewind()) {
        *error = "cannot read the demo " + named + " again";
        return false;
    }
    *summary = result;
    return true;
}

// Writes the present version whatever demo the settings came from. Every setting and the seed are
// written, as readHeader refuses a file that lacks one.
std::string demoHeaderText(const GameSettings& settings, const DemoLead& lead) {
    std::string text = std::string(DEMO_MAGIC) + " " + std::to_string(DEMO_VERSION) + "\n";
    text +=
        "# A Starwake demo: the game's settings and seed, then what the game was\n"
        "# given, in order, with checks of the game's state. starwake --play=FILE\n"
        "# replays it.\n";
    for (const auto& s : WORD_SETTINGS) {
        text += std::string("setting ") + s.name + " " + std::to_string(settings.*s.field) + "\n";
    }
    text += std::string("setting ") + SHIP_COLOURS;
    for (uint8_t c : settings.shipColours) {
        text += ' ';
        text += std::to_string(c);
    }
    text += "\n";
    // Stops one short of the array's size, so an array without a closing zero is not read past its
    // end, and the name written is short enough for setting() to take back.
    const std::size_t hostLength = strnlen(settings.serverHost, sizeof settings.serverHost - 1);
    text += std::string("setting ") + SERVER_HOST + " " +
            quoteText(std::string(settings.serverHost, hostLength)) + "\n";
    text += "seed " + std::to_string(settings.randomSeed) + "\n";
    if (lead.given) {
        // A lead of -1 frames with a period of 40000 is written as "lead auto 40000"; without a
        // given lead the line is left out.
        text += "lead " + (lead.frames < 0 ? std::string("auto") : std::to_string(lead.frames)) +
                " " + std::to_string(lead.framePeriodMicros) + "\n";
    }
    return text;
}

// The counterpart of entry(): what is written here has to parse there. The result ends with a line
// end, without which the reader would take the last line as cut.
std::string demoEntryText(const DemoEntry& e) {
    std::string text = kindWord(e.kind);
    switch (e.kind) {
        case DemoKind::frame:
        case DemoKind::ticks:
        case DemoKind::key:
            text += ' ';
            text += std::to_string(e.number);
            break;
        case DemoKind::check: {
            char hex[20];
            // Printed unsigned and padded to 16 digits, the exact length the parser asks for;
            // small values keep their leading zeros.
            std::snprintf(hex, sizeof hex, " %016llx", static_cast<unsigned long long>(e.number));
            text += hex;
            break;
        }
        case DemoKind::keys:
            for (uint8_t b : e.bytes) {
                char hex[6];
                std::snprintf(hex, sizeof hex, " 0x%02x", b);
                text += hex;
            }
            break;
        case DemoKind::line:
            text += ' ';
            text += e.none ? std::string("none") : quoteText(e.text);
            break;
        case DemoKind::net: {
            text += ' ';
            text += e.op;
            for (int64_t a : e.args) {
                text += ' ';
                text += std::to_string(a);
            }
            const NetOp* op = netOpNamed(e.op);
            // A wait is written as the bare call, and so is an operation that is not in the table.
            if (op == nullptr || op->result == NetResult::none) break;
            text += " =";
            if (op->result == NetResult::record && e.none) {
                text += " none";
            } else if (op->result == NetResult::record) {
                text += ' ';
                // A record without its numbers is written with family 4 and time-out 0, so that
                // the line still has its three parts when the address is there.
                text += std::to_string(e.results.empty() ? 4 : e.results[0]);
                text += ' ';
                text += hexOf(e.bytes);
                text += ' ';
                text += std::to_string(e.results.size() < 2 ? 0 : e.results[1]);
            } else if (op->result == NetResult::text) {
                text += ' ';
                text += quoteText(e.text);
            } else {
                for (int64_t r : e.results) {
                    text += ' ';
                    text += std::to_string(r);
                }
                if (op->result == NetResult::read && !e.bytes.empty()) {
                    text += ' ';
                    text += hexOf(e.bytes);
                }
            }
            // The entry itself stands for the first time, so times of 4 gives "again 3" on a
            // second line, which the parser adds back.
            if (e.times > 1) {
                text += "\nagain ";
                text += std::to_string(e.times - 1);
            }
            break;
        }
        // The remaining kinds carry nothing, and the parser refuses show, quit or end with
        // anything after the word.
        default: break;
    }
    return text + "\n";
}

}  // namespace starwake::host
