// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/demo/demo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "base/printable.h"
#include "core/host_interface.h"
#include "host/system/file_writer.h"
#include "host/system/ticks.h"

namespace starwake::host {

namespace {

enum class Mode { none, recording, replaying };
Mode mode = Mode::none;

// Recording: the file, and the run of key bytes or ticks not yet written
// (consecutive deliveries of one kind share a line). Whole lines go out at
// least once a second of play, so that a recording cut short (the program
// killed, the machine stopped) holds every frame up to about a second
// before; the file takes the place of an earlier one with its first write.
FileWriter out;
constexpr uint64_t FLUSH_PERIOD_NS = NS_PER_SECOND / 2;
constexpr std::size_t FLUSH_BYTES = 1 << 16;
uint64_t lastFlushNs = 0;
// Where the page of each frame ends in the file, for the frames whose
// bytes may not all have reached it yet; once they have, the frame is
// whole in the file (a replay of the file plays it through).
struct FrameMark {
    unsigned long long end;
    uint32_t frame;
};
std::deque<FrameMark> unconfirmedFrames;
uint32_t framesInFile = 0;   // frames a replay of the file as it stands plays whole
uint32_t recordedFrame = 0;  // the frame under way in the recording
bool demoTooLarge = false;
std::vector<uint8_t> pendingKeys;
int64_t pendingTicks = 0;
int kitDepth = 0;         // inside a call of the network kit
std::string lastNetText;  // the last net entry written, while nothing followed it
int64_t againCount = 0;   // how often it came again since
bool lastWasNet = false;  // the last entry written (or replayed) was the kit's

// Replaying: the demo, read entry by entry (or held whole, from a test), and
// the entry it has come to.
Demo heldDemo;
bool demoHeld = false;
std::size_t heldAt = 0;
FileReader demoFile;
std::unique_ptr<DemoStream> demoStream;
DemoSummary summary;
std::string demoPath;
DemoEntry head;          // the entry the replay has come to
DemoEntry taken;         // the entry the replay took last
int64_t timesTaken = 0;  // of the head, when it came more than once
bool cutReached = false;
// Calls of the kit in a row that found nothing of theirs in the demo: a
// replay that waits on the kit for what the demo never gives would wait
// for ever, so after this many the replay is out of step (or, past the
// place where the recording was cut, ends there).
constexpr int64_t IDLE_KIT_CALLS_MAX = 20000000;
constexpr int64_t IDLE_KIT_CALLS_PAST_CUT = 100000;
int64_t idleKitCalls = 0;
uint64_t firstFrameNs = 0;

DemoEntry entryOf(DemoKind kind, int64_t number = 0) {
    DemoEntry e;
    e.kind = kind;
    e.number = number;
    return e;
}

void write(const std::string& text) {
    out.add(text);
    if (out.pending() >= FLUSH_BYTES) out.flush();
}

// Whole lines to the file: the first time it also takes the place of an
// earlier demo. A demo that would outgrow what a replay reads stops here.
void flushRecording() {
    if (demoTooLarge || out.written() + out.pending() > DEMO_FILE_SIZE_MAX) {
        demoTooLarge = true;
        return;
    }
    out.putInPlace();
    lastFlushNs = monotonicNs();
}

void flushAgain();

// The frames whose every byte has reached the file.
uint32_t confirmedFrames() {
    while (!unconfirmedFrames.empty() && unconfirmedFrames.front().end <= out.written()) {
        framesInFile = unconfirmedFrames.front().frame;
        unconfirmedFrames.pop_front();
    }
    return framesInFile;
}

void flushPending() {
    if (!pendingKeys.empty() || pendingTicks > 0) flushAgain();
    if (!pendingKeys.empty()) {
        DemoEntry e = entryOf(DemoKind::keys);
        e.bytes = std::move(pendingKeys);
        pendingKeys.clear();
        write(demoEntryText(e));
    }
    if (pendingTicks > 0) {
        DemoEntry e = entryOf(DemoKind::ticks);
        e.number = pendingTicks;
        pendingTicks = 0;
        write(demoEntryText(e));
    }
}

void flushAgain() {
    if (againCount > 0) write("again " + std::to_string(againCount) + "\n");
    againCount = 0;
    lastNetText.clear();
}

void writeEntry(const DemoEntry& e) {
    const std::string text = demoEntryText(e);
    // The same answer again with nothing between: counted, not repeated.
    if (e.kind == DemoKind::net && e.op != "wait" && text == lastNetText && pendingKeys.empty() &&
        pendingTicks == 0 && againCount < DEMO_AGAIN_MAX) {
        ++againCount;
        return;
    }
    flushAgain();
    flushPending();
    write(text);
    lastWasNet = e.kind == DemoKind::net;
    if (lastWasNet && e.op != "wait") lastNetText = text;
}

// The page of the frame under way has just been added to the file's bytes:
// where its line ends. A replay that has it plays that frame through.
void markShown() {
    if (out.failed()) return;
    unconfirmedFrames.push_back({out.written() + out.pending(), recordedFrame});
    confirmedFrames();  // keeps only the marks of bytes not yet written
}

// Keys or ticks given inside the kit's waits after a frame began or a page
// was shown: a mark first, so that a replay gives them inside the kit too
// and not at the frame's start.
void markKitWait() {
    if (kitDepth == 0 || lastWasNet) return;
    DemoEntry e = entryOf(DemoKind::net);
    e.op = "wait";
    writeEntry(e);
}

const char* kindName(DemoKind kind) {
    switch (kind) {
        case DemoKind::frame: return "the start of a frame";
        case DemoKind::show: return "a page shown";
        case DemoKind::keys: return "key bytes";
        case DemoKind::ticks: return "timer ticks";
        case DemoKind::quit: return "the player's quit";
        case DemoKind::line: return "a console line";
        case DemoKind::key: return "a console key";
        case DemoKind::net: return "an answer of the network kit";
        case DemoKind::end: return "the end of the program";
        case DemoKind::check: return "a check of the game's state";
        case DemoKind::cut: return "the place where the recording was cut";
    }
    return "?";
}

std::string quotedPath() { return quotedText(demoPath); }

// The replay no longer matches the demo (a demo of another build, or an
// edited one): say where, and stop.
[[noreturn]] void outOfStep(const std::string& what) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "starwake: demo %s, line %d: the replay went out of step: %s where the "
                 "demo has %s\n",
                 quotedPath().c_str(), head.line, what.c_str(), kindName(head.kind));
    mode = Mode::none;
    std::exit(1);
}

// The next entry of the demo becomes the head.
void advance() {
    timesTaken = 0;
    if (demoHeld) {
        if (heldAt < heldDemo.entries.size()) {
            head = heldDemo.entries[heldAt++];
        } else {
            head = DemoEntry{};
            head.kind = heldDemo.cut ? DemoKind::cut : DemoKind::end;
            head.line = heldDemo.cutLine;
        }
        return;
    }
    std::string error;
    DemoEntry e;
    switch (demoStream->next(&e, &error)) {
        case DemoNext::entry: head = std::move(e); return;
        case DemoNext::end:
        case DemoNext::cut:
            head = DemoEntry{};
            head.kind = DemoKind::cut;
            head.line = demoStream->cutLine();
            return;
        case DemoNext::failed:
            // Read through once before play, so only a file changed since.
            std::fflush(stdout);
            std::fprintf(stderr, "starwake: demo %s changed during the replay, %s\n",
                         quotedPath().c_str(), printable(error).c_str());
            mode = Mode::none;
            std::exit(1);
    }
}

// The replay has come to where the recording was cut short: the game ends
// here as if the player had quit (statistics, status 0), and the end of the
// program says where the demo was cut.
[[noreturn]] void reachCut() {
    static bool ending = false;
    cutReached = true;
    if (!ending && playRunning()) {
        ending = true;
        requestEndGame();
    }
    std::fflush(nullptr);
    std::exit(0);
}

// The entry the replay has come to, which must be of the kind the game asks
// for now; taken, and the next one becomes the head.
const DemoEntry& expect(DemoKind kind, const std::string& what) {
    if (head.kind == DemoKind::cut) reachCut();
    if (head.kind != kind) outOfStep(what);
    lastWasNet = false;
    idleKitCalls = 0;
    taken = std::move(head);
    advance();
    return taken;
}

bool isDelivery(DemoKind kind) {
    return kind == DemoKind::keys || kind == DemoKind::ticks || kind == DemoKind::quit;
}

// Gives the game what the recording gave it after the point just passed.
void deliverFollowing() {
    while (isDelivery(head.kind)) {
        taken = std::move(head);
        advance();
        const DemoEntry& e = taken;
        switch (e.kind) {
            case DemoKind::keys:
                for (uint8_t b : e.bytes) hostKeyByte(b);
                break;
            case DemoKind::ticks: deliverTicks(static_cast<int>(e.number)); break;
            default:
                requestEndGame();  // the player's quit; returns only outside play
                break;
        }
    }
}

}  // namespace

bool startRecording(const std::string& path, std::string* error) {
    if (!out.begin(path)) {
        *error = "cannot write the demo \"" + printable(path) + "\": " + out.why();
        return false;
    }
    lastFlushNs = monotonicNs();
    demoTooLarge = false;
    unconfirmedFrames.clear();
    framesInFile = 0;
    recordedFrame = 0;
    mode = Mode::recording;
    return true;
}

bool startPlayback(const std::string& path, std::string* error) {
    if (!openDemo(path, &demoFile, &summary, error)) return false;
    demoStream = std::make_unique<DemoStream>(demoFile);
    GameSettings settings{};
    DemoLead lead;
    if (!demoStream->readHeader(&settings, &lead, error)) return false;
    demoHeld = false;
    demoPath = path;
    mode = Mode::replaying;
    cutReached = false;
    advance();
    return true;
}

void startPlayback(Demo played, const std::string& path) {
    heldDemo = std::move(played);
    summary = DemoSummary{};
    summary.settings = heldDemo.settings;
    summary.lead = heldDemo.lead;
    summary.version = heldDemo.version;
    summary.cut = heldDemo.cut;
    summary.cutLine = heldDemo.cutLine;
    demoHeld = true;
    heldAt = 0;
    demoPath = path;
    mode = Mode::replaying;
    cutReached = false;
    advance();
}

bool demoRecording() { return mode == Mode::recording; }
bool demoReplaying() { return mode == Mode::replaying; }

void recordKeyByte(uint8_t byte) {
    if (mode != Mode::recording) return;
    markKitWait();
    if (pendingTicks > 0) flushPending();
    pendingKeys.push_back(byte);
}

void recordTicks(int count) {
    if (mode != Mode::recording || count <= 0) return;
    markKitWait();
    if (!pendingKeys.empty() || pendingTicks + count > DEMO_TICKS_MAX) flushPending();
    pendingTicks += count;
}

void recordQuit() {
    if (mode != Mode::recording) return;
    markKitWait();
    writeEntry(entryOf(DemoKind::quit));
}

void enterKitCall() { ++kitDepth; }
void leaveKitCall() { --kitDepth; }

void recordNetEntry(const DemoEntry& entry) {
    if (mode == Mode::recording) writeEntry(entry);
}

const DemoEntry* replayNetAnswer(const std::string& op, const std::vector<int64_t>& args,
                                 bool required) {
    if (mode != Mode::replaying) return nullptr;
    // Keys and ticks the recording's host gave inside the kit's waits come
    // at the first call of the kit that finds them.
    if (head.kind == DemoKind::net && head.op == "wait") {
        advance();
        lastWasNet = true;
        deliverFollowing();
    } else if (lastWasNet) {
        deliverFollowing();
    }
    if (head.kind == DemoKind::net && head.op == op && head.args == args) {
        idleKitCalls = 0;
        lastWasNet = true;
        if (timesTaken + 1 >= head.times) {
            taken = std::move(head);
            advance();
        } else {
            ++timesTaken;
            taken = head;
        }
        return &taken;
    }
    if (head.kind == DemoKind::cut && (required || ++idleKitCalls > IDLE_KIT_CALLS_PAST_CUT)) {
        reachCut();
    }
    if (required) outOfStep("the game asked the network kit for " + op);
    if (++idleKitCalls > IDLE_KIT_CALLS_MAX) {
        outOfStep("the game waits on the network kit for what the demo does not give");
    }
    return nullptr;
}

void demoSettingsRead() {
    if (mode == Mode::recording) {
        const NetworkLead lead = networkLead();
        write(demoHeaderText(gameSettings(), DemoLead{true, lead.frames, lead.framePeriodMicros}));
    } else if (mode == Mode::replaying) {
        // Sound is the watcher's choice: a replay stays silent when the
        // host has none (--no-sound), as when the recording had -M.
        GameSettings settings = summary.settings;
        if (gameSettings().midiState == -1) settings.midiState = -1;
        setGameSettings(settings);
        // A client ran ahead of its server as its lead and frame length
        // said: the replay does the same whatever its own --lead and pace.
        // A demo without them replays with the replay's own.
        if (summary.lead.given) {
            setNetworkLead(summary.lead.frames, summary.lead.framePeriodMicros);
        }
    }
}

void demoBeginFrame(uint32_t frame) {
    if (mode == Mode::recording) {
        DemoEntry e = entryOf(DemoKind::frame);
        e.number = frame;
        writeEntry(e);
        recordedFrame = frame;
        writeEntry(entryOf(DemoKind::check, static_cast<int64_t>(gameStateCheck())));
        if (monotonicNs() - lastFlushNs >= FLUSH_PERIOD_NS) flushRecording();
    } else if (mode == Mode::replaying) {
        deliverFollowing();  // any the kit did not come to take
        if (head.kind == DemoKind::frame && head.number != frame) {
            outOfStep("the game began frame " + std::to_string(frame));
        }
        expect(DemoKind::frame, "the game began frame " + std::to_string(frame));
        if (head.kind == DemoKind::check) {
            if (static_cast<uint64_t>(head.number) != gameStateCheck()) {
                std::fflush(stdout);
                std::fprintf(stderr,
                             "starwake: demo %s, line %d: the replay parted from the recording "
                             "at frame %u: the game's state is not the one recorded there\n",
                             quotedPath().c_str(), head.line, frame);
                mode = Mode::none;
                std::exit(1);
            }
            advance();
        }
        if (frame == 1) firstFrameNs = monotonicNs();
        deliverFollowing();
    }
}

void demoShow() {
    if (mode == Mode::recording) {
        writeEntry(entryOf(DemoKind::show));
        markShown();
    } else if (mode == Mode::replaying) {
        deliverFollowing();
        expect(DemoKind::show, "the game showed a page");
        deliverFollowing();
    }
}

int demoWaitKey(int (*console)(int), int limitMs) {
    if (mode == Mode::replaying) {
        // Past where the recording was cut, the input has ended.
        if (head.kind == DemoKind::cut) {
            cutReached = true;
            return -1;
        }
        return static_cast<int>(expect(DemoKind::key, "the game waited for a key").number);
    }
    const int key = console(limitMs);
    if (mode == Mode::recording) {
        DemoEntry e = entryOf(DemoKind::key);
        e.number = key < 0 ? -1 : key;
        writeEntry(e);
    }
    return key;
}

bool demoReadLine(char* buf, std::size_t cap, bool (*console)(char*, std::size_t)) {
    if (mode == Mode::replaying) {
        if (head.kind == DemoKind::cut) {
            cutReached = true;
            return false;
        }
        const DemoEntry& e = expect(DemoKind::line, "the game read a line");
        if (cap > 0) {
            const std::size_t n = e.text.size() < cap - 1 ? e.text.size() : cap - 1;
            std::memcpy(buf, e.text.data(), n);
            buf[n] = '\0';
        }
        return !e.none;
    }
    const bool got = console(buf, cap);
    if (mode == Mode::recording) {
        DemoEntry e = entryOf(DemoKind::line);
        e.none = !got;
        if (got && cap > 0) e.text = std::string(buf, strnlen(buf, cap));
        writeEntry(e);
    }
    return got;
}

int finishDemo(bool timeDemo) {
    int status = 0;
    if (mode == Mode::recording) {
        // The state at the end (the statistics with it), then the end line.
        writeEntry(entryOf(DemoKind::check, static_cast<int64_t>(gameStateCheck())));
        writeEntry(entryOf(DemoKind::end));
        flushAgain();
        const bool tooLarge = demoTooLarge || out.written() + out.pending() > DEMO_FILE_SIZE_MAX;
        if (tooLarge) out.abandon();
        if (tooLarge || !out.finish()) {
            std::fflush(stdout);
            std::fprintf(stderr, "starwake: the demo \"%s\" could not be written whole: %s%s\n",
                         printable(out.path()).c_str(),
                         tooLarge ? "it reached the largest size a demo may have"
                                  : printable(out.why()).c_str(),
                         out.inPlace() ? (" (it holds the game up to frame " +
                                          std::to_string(confirmedFrames()) + ")")
                                             .c_str()
                                       : "; no demo was written");
            status = FILE_NOT_WRITTEN_STATUS;
        }
    } else if (mode == Mode::replaying) {
        if (!cutReached && head.kind == DemoKind::check) {
            if (static_cast<uint64_t>(head.number) != gameStateCheck()) {
                std::fprintf(stderr,
                             "starwake: demo %s, line %d: the replay parted from the recording "
                             "by the end of the game (after frame %u): the final state and "
                             "statistics are not the ones recorded\n",
                             quotedPath().c_str(), head.line, framesCompleted());
                status = 1;
            }
            advance();
        }
        if (cutReached || head.kind == DemoKind::cut) {
            std::fprintf(stderr,
                         "starwake: demo %s was cut short at line %d (the recording stopped "
                         "there): the replay ran to that point, %u frames\n",
                         quotedPath().c_str(), head.line, framesCompleted());
        } else if (status == 0 && head.kind != DemoKind::end) {
            std::fprintf(stderr,
                         "starwake: demo %s, line %d: the replay parted from the recording: "
                         "the game ended after frame %u, before the end of the demo\n",
                         quotedPath().c_str(), head.line, framesCompleted());
            status = 1;
        }
        if (timeDemo && firstFrameNs != 0) {
            const double seconds = static_cast<double>(monotonicNs() - firstFrameNs) / 1e9;
            const uint32_t frames = framesCompleted();
            std::printf("Time demo: %u frames in %.3f seconds = %.1f frames/second.\n", frames,
                        seconds, seconds > 0 ? frames / seconds : 0.0);
            std::fflush(stdout);
        }
        demoStream.reset();
    }
    mode = Mode::none;
    return status;
}

}  // namespace starwake::host
