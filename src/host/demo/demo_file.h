// SPDX-License-Identifier: GPL-2.0-or-later
// The demo file: plain text, a version line first, then the game's
// settings and seed, then everything the game was given, in the order it
// was given, and an end line. One entry a line:
//
//   starwake-demo 2
//   setting humanShield 10          the game's settings, each once
//   seed 1712345678                 the seed the options gave
//   lead auto 33333                 the client's lead (auto or frames) and the
//                                   frame length in microseconds it was sized
//                                   against; a replay runs ahead as they say
//   line "Ace"                      a line the console read (the pilot's name;
//                                   line none: the input had ended)
//   key 13                          a key the console waited for (-1: end of input)
//   frame 1                         the frame loop began frame 1
//   check 0123456789abcdef          the game's state as that frame began
//                                   (and, before the end line, at the end)
//   keys 0x39                       key bytes the keyboard handler took
//   show                            the game showed a page (flipPage)
//   ticks 2                         timer ticks the timer handler took
//   quit                            the player closed the window or pressed Ctrl+C
//   net event 16 = 2 16 3           what the network kit answered (see below)
//   end                             the program ended
//
// A recording is written out at least once a second of play, whole lines at
// a time: a recording cut short (the program killed, the machine stopped)
// replays up to where it was cut. Demos of version 1 have no checks; demos
// recorded before the lead was kept have no lead line, and replay with the
// lead the replay's own options give.
//
// Keys and ticks belong to the entry before them: a replay gives them to
// the game at the same point of the game's run as the recording did.
//
// In a network game the kit's answers are kept as "net OP ARGS = RESULTS":
// every answer that tells the game something (an event, the bytes of a
// read, a handle, a lookup, every reading of the time-out clock and of a
// connection's status, a write that was not taken whole); a call that only
// says "nothing yet" is not kept. "net wait" marks the point where, inside the
// kit's waits, the host gave the game keys or ticks again after a frame
// began or a page was shown.
//
//   net init = 0                    tcpKit.init's result
//   net event MASK = EV CLASS DATA  tcpKit.getEvent (take: tcpKit.takeEvent)
//   net lookup = none | FAMILY ADDRESS TIMEOUT   tcpKit.lookupHost
//   net namelookup = ID             tcpKit.startNameLookup
//   net lookupresult ID = none | FAMILY ADDRESS TIMEOUT
//   net open PORT = HANDLE          (listen PORT = HANDLE likewise)
//   net status HANDLE = VALUE       a connection's status
//   net read HANDLE = COUNT HEX     tcpKit.read and the bytes it gave
//   net write HANDLE = COUNT        a write not taken whole
//   net errortext CODE = "TEXT"
//   net clock = TICKS               the time-out clock
//   net wait
//   again N                         the net entry before it came N more times
//                                   (a wait that takes another connection's
//                                   event and gives it back, over and over)
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/file_reader.h"
#include "core/host_interface.h"

namespace starwake::host {

constexpr const char* DEMO_MAGIC = "starwake-demo";
constexpr int DEMO_VERSION = 2;
constexpr int DEMO_VERSION_OLDEST = 1;
constexpr uint32_t DEMO_TICKS_MAX = 1000000;  // ticks in one entry
constexpr std::size_t DEMO_LINE_MAX = 1023;   // characters of a console line

// cut: not in a file; where a replay finds the recording cut short.
enum class DemoKind { frame, show, keys, ticks, quit, line, key, net, end, check, cut };

constexpr int DEMO_READ_MAX = 65536;  // bytes of one read
// A demo is read line by line, never whole: a long one is fine, but not one
// without end. The longest line is a read's bytes in hex.
constexpr uint64_t DEMO_FILE_SIZE_MAX = uint64_t{4} << 30;
constexpr std::size_t DEMO_LINE_MAX_BYTES = 2 * DEMO_READ_MAX + 256;
constexpr int64_t DEMO_AGAIN_MAX = 1000000000;  // repeats of one entry

struct DemoEntry {
    DemoKind kind = DemoKind::end;
    int line = 0;                // where it stands in the file (from 1)
    int64_t number = 0;          // frame, ticks, key; a check's 64 bits
    std::vector<uint8_t> bytes;  // keys; a read's bytes; a host record's address
    std::string text;            // line; an error text
    bool none = false;           // line none; a lookup that found nothing
    // net: the kit's operation, the arguments that tell one call from
    // another, and the results.
    std::string op;
    std::vector<int64_t> args;
    std::vector<int64_t> results;
    int64_t times = 1;  // net: how often it came in a row ("again")
};

// The lead line: given, or not in the demo.
struct DemoLead {
    bool given = false;
    int frames = -1;  // -1: auto; else 0 to NETWORK_LEAD_MAX
    uint32_t framePeriodMicros = 0;
};
constexpr uint32_t DEMO_FRAME_PERIOD_MAX = 1000000;  // a frame a second

struct Demo {
    GameSettings settings{};
    DemoLead lead{};
    std::vector<DemoEntry> entries;  // the last is the end entry, unless cut
    int version = DEMO_VERSION;
    bool cut = false;  // the file ends without its end line
    int cutLine = 0;   // where
};

enum class DemoNext { entry, end, cut, failed };
class DemoReader;

// A demo read entry by entry through the one reader of outside files.
class DemoStream {
public:
    explicit DemoStream(FileReader& in);
    ~DemoStream();
    DemoStream(const DemoStream&) = delete;
    DemoStream& operator=(const DemoStream&) = delete;

    // The version line, the settings, the seed and the lead. A damaged or
    // foreign file is refused: false with error "line N: what is wrong".
    bool readHeader(GameSettings* settings, DemoLead* lead, std::string* error);
    // The next entry; end after the end line, cut when the file ends
    // without it (the last line, if it has no line end, is where it was
    // cut), failed with error "line N: what is wrong".
    DemoNext next(DemoEntry* entry, std::string* error);
    int version() const;
    int cutLine() const;

private:
    std::unique_ptr<DemoReader> reader_;
    std::string error_;
};

// Reads a whole demo's text (tests and fuzzing; a replay reads its file
// entry by entry). A damaged or foreign one is refused: false with error
// "line N: what is wrong".
bool parseDemo(const std::string& text, Demo* demo, std::string* error);

// What reading a demo through once found.
struct DemoSummary {
    GameSettings settings{};
    DemoLead lead{};
    int version = DEMO_VERSION;
    int64_t frames = 0;  // the last frame it begins
    bool cut = false;
    int cutLine = 0;
};

// Reads a whole demo file (tests); the error names the file.
bool loadDemo(const std::string& path, Demo* demo, std::string* error);

// Opens the demo file and reads it through once, keeping nothing but the
// summary, then rewinds it for the replay. The error names the file.
bool openDemo(const std::string& path, FileReader* in, DemoSummary* summary, std::string* error);

// The text of the version line, the settings and the lead (when given); and
// of one entry, with its line end.
std::string demoHeaderText(const GameSettings& settings, const DemoLead& lead = {});
std::string demoEntryText(const DemoEntry& entry);

// A line of text as the demo quotes it, and back ("\"", "\\" and bytes
// outside printable ASCII escaped); unquote is false on a malformed string.
std::string quoteText(const std::string& text);
bool unquoteText(const std::string& quoted, std::string* text);

}  // namespace starwake::host
