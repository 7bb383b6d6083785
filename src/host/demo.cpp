#include "host/demo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/host_interface.h"
#include "host/ticks.h"

namespace starwake::host {

namespace {

enum class Mode { none, recording, replaying };
Mode mode = Mode::none;

// Recording: the file, and the run of key bytes or ticks not yet written
// (consecutive deliveries of one kind share a line).
std::FILE* out = nullptr;
std::string outPath;
bool outFailed = false;
std::vector<uint8_t> pendingKeys;
int64_t pendingTicks = 0;
int kitDepth = 0;         // inside a call of the network kit
std::string lastNetText;  // the last net entry written, while nothing followed it
int64_t againCount = 0;   // how often it came again since
bool lastWasNet = false;  // the last entry written (or replayed) was the kit's

// Replaying: the demo and the entry it has come to.
Demo demo;
std::string demoPath;
std::size_t next = 0;
int64_t timesTaken = 0;  // of the entry at next, when it came more than once
// Calls of the kit in a row that found nothing of theirs in the demo: a
// replay that waits on the kit for what the demo never gives would wait
// for ever, so after this many the replay is out of step.
constexpr int64_t IDLE_KIT_CALLS_MAX = 20000000;
int64_t idleKitCalls = 0;
uint64_t firstFrameNs = 0;

DemoEntry entryOf(DemoKind kind, int64_t number = 0) {
    DemoEntry e;
    e.kind = kind;
    e.number = number;
    return e;
}

void write(const std::string& text) {
    if (out == nullptr || outFailed) return;
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) outFailed = true;
}

void flushAgain();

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
    }
    return "?";
}

// The replay no longer matches the demo (a demo of another build, or an
// edited one): say where, and stop.
[[noreturn]] void outOfStep(const std::string& what) {
    const DemoEntry& e = demo.entries[next];
    std::fflush(stdout);
    std::fprintf(stderr,
                 "starwake: demo \"%s\", line %d: the replay went out of step: %s where the "
                 "demo has %s\n",
                 demoPath.c_str(), e.line, what.c_str(), kindName(e.kind));
    mode = Mode::none;
    std::exit(1);
}

// The entry the replay has come to, which must be of the kind the game asks
// for now.
const DemoEntry& expect(DemoKind kind, const std::string& what) {
    if (demo.entries[next].kind != kind) outOfStep(what);
    lastWasNet = false;
    idleKitCalls = 0;
    return demo.entries[next++];
}

bool isDelivery(DemoKind kind) {
    return kind == DemoKind::keys || kind == DemoKind::ticks || kind == DemoKind::quit;
}

// Gives the game what the recording gave it after the point just passed.
void deliverFollowing() {
    while (isDelivery(demo.entries[next].kind)) {
        const DemoEntry& e = demo.entries[next++];
        switch (e.kind) {
            case DemoKind::keys:
                for (uint8_t b : e.bytes) hostKeyByte(b);
                break;
            case DemoKind::ticks:
                deliverTicks(static_cast<int>(e.number));
                break;
            default:
                requestEndGame();  // the player's quit; returns only outside play
                break;
        }
    }
}

}  // namespace

bool startRecording(const std::string& path, std::string* error) {
    out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        *error = "cannot write the demo \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    outPath = path;
    mode = Mode::recording;
    return true;
}

void startPlayback(Demo played, const std::string& path) {
    demo = std::move(played);
    demoPath = path;
    next = 0;
    mode = Mode::replaying;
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
    const DemoEntry* head = &demo.entries[next];
    if (head->kind == DemoKind::net && head->op == "wait") {
        ++next;
        lastWasNet = true;
        deliverFollowing();
    } else if (lastWasNet) {
        deliverFollowing();
    }
    head = &demo.entries[next];
    if (head->kind == DemoKind::net && head->op == op && head->args == args) {
        idleKitCalls = 0;
        if (++timesTaken >= head->times) {
            timesTaken = 0;
            ++next;
        }
        lastWasNet = true;
        return head;
    }
    if (required) outOfStep("the game asked the network kit for " + op);
    if (++idleKitCalls > IDLE_KIT_CALLS_MAX) {
        outOfStep("the game waits on the network kit for what the demo does not give");
    }
    return nullptr;
}

void demoSettingsRead() {
    if (mode == Mode::recording) {
        write(demoHeaderText(gameSettings()));
    } else if (mode == Mode::replaying) {
        // Sound is the watcher's choice: a replay stays silent when the
        // host has none (--no-sound), as when the recording had -M.
        GameSettings settings = demo.settings;
        if (gameSettings().midiState == -1) settings.midiState = -1;
        setGameSettings(settings);
    }
}

void demoBeginFrame(uint32_t frame) {
    if (mode == Mode::recording) {
        DemoEntry e = entryOf(DemoKind::frame);
        e.number = frame;
        writeEntry(e);
    } else if (mode == Mode::replaying) {
        deliverFollowing();  // any the kit did not come to take
        const DemoEntry& e = expect(DemoKind::frame, "the game began frame " + std::to_string(frame));
        if (e.number != frame) {
            --next;
            outOfStep("the game began frame " + std::to_string(frame));
        }
        if (frame == 1) firstFrameNs = monotonicNs();
        deliverFollowing();
    }
}

void demoShow() {
    if (mode == Mode::recording) {
        writeEntry(entryOf(DemoKind::show));
    } else if (mode == Mode::replaying) {
        deliverFollowing();
        expect(DemoKind::show, "the game showed a page");
        deliverFollowing();
    }
}

int demoWaitKey(int (*console)()) {
    if (mode == Mode::replaying) {
        return static_cast<int>(expect(DemoKind::key, "the game waited for a key").number);
    }
    const int key = console();
    if (mode == Mode::recording) {
        DemoEntry e = entryOf(DemoKind::key);
        e.number = key < 0 ? -1 : key;
        writeEntry(e);
    }
    return key;
}

bool demoReadLine(char* buf, std::size_t cap, bool (*console)(char*, std::size_t)) {
    if (mode == Mode::replaying) {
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

void finishDemo(bool timeDemo) {
    if (mode == Mode::recording) {
        writeEntry(entryOf(DemoKind::end));
        if (std::fclose(out) != 0) outFailed = true;
        out = nullptr;
        if (outFailed) {
            std::fprintf(stderr, "starwake: the demo \"%s\" could not be written whole: %s\n",
                         outPath.c_str(), std::strerror(errno));
        }
    } else if (mode == Mode::replaying) {
        const DemoEntry& e = demo.entries[next];
        if (e.kind != DemoKind::end) {
            std::fprintf(stderr,
                         "starwake: demo \"%s\": the replay ended at line %d, before the end of "
                         "the demo\n",
                         demoPath.c_str(), e.line);
        }
        if (timeDemo && firstFrameNs != 0) {
            const double seconds = static_cast<double>(monotonicNs() - firstFrameNs) / 1e9;
            const uint32_t frames = framesCompleted();
            std::printf("Time demo: %u frames in %.3f seconds = %.1f frames/second.\n", frames,
                        seconds, seconds > 0 ? frames / seconds : 0.0);
            std::fflush(stdout);
        }
    }
    mode = Mode::none;
}

}  // namespace starwake::host
