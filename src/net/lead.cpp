// SPDX-License-Identifier: GPL-2.0-or-later
// The client's run-ahead and how far it goes.
//
// The round trip is measured from the frames themselves: from the moment a
// block leaves to the moment the server's block of the same frame arrives.
// That time also holds whatever the server spent before it answered (its
// own pace, the other pilots), so it is never less than the network's round
// trip. Auto sizes the lead from it. Play stays in strict lock-step, as it
// always was, while lock-step keeps the frame rate or the shortest round
// trip of the last few seconds is under half a frame (a LAN, this machine);
// otherwise the lead covers the usual round trip and one frame more. A lead
// that grows is taken at once; one that shrinks only after a long spell,
// and a frame at a time, since the client then has to stop until the server
// has caught up.
//
// A block the client had to stop for while running ahead says how far
// ahead it ran, not how far away the server is: it is left out of the
// sizing. When the client still stops again and again for long, the link
// has grown slower than the lead covers, and the lead grows by a frame.
#include "net/lead.h"

#include <algorithm>
#include <array>

#include "base/state_list.h"
#include "net/connection.h"
#include "net/tcp_kit.h"
#include "sim/world.h"

namespace starwake {

int16_t leadSetting = LEAD_AUTO;
int16_t leadFrames = 0;

namespace {

constexpr uint64_t MICROS_PER_TICK = 54925;  // 1 / 18.2065 Hz
constexpr int WINDOW = 128;                  // round trips the sizing looks at
constexpr int FIRST_LOOK = 3;                // round trips before a far link is sized
constexpr int MIN_SAMPLES = 16;              // before a near one is
constexpr int SHRINK_FRAMES = 150;           // five seconds at the default rate
constexpr int WAIT_WINDOW = 32;              // answers the stops are judged over
constexpr int HISTOGRAM_MS = 2000;           // the statistics' round trips, by millisecond

// One unanswered block.
struct sentblock {
    uint64_t micros;
    uint32_t ticks;
    int16_t shipHits;
    int16_t deaths;
    int16_t shotsFired;
    int16_t humanKills;
};

uint32_t framePeriodMicros = 33333;

std::array<sentblock, MAX_LEAD + 2> sent{};  // a ring, oldest at sentFirst
int sentFirst = 0;
int sentCount = 0;

std::array<uint32_t, WINDOW> window{};  // round trips in microseconds, a ring
int windowNext = 0;
int windowCount = 0;
int shrinkSpell = 0;  // frames in a row that wanted a shorter lead
int answersSeen = 0;

constexpr int PERIODS = 16;
std::array<uint32_t, PERIODS> periods{};  // lock-step frames, send to send, a ring
int periodNext = 0;
int periodCount = 0;
uint64_t lastSentMicros = 0;

std::array<uint8_t, WAIT_WINDOW> waitedRing{};  // 1: the client stopped for the answer
std::array<uint32_t, WAIT_WINDOW> waitRing{};   // and the round trip of that answer
int waitNext = 0;

std::array<uint32_t, HISTOGRAM_MS + 1> histogram{};  // the last bucket: 2 s or more
uint32_t longestMicros = 0;
uint32_t samplesTaken = 0;
int16_t largestLead = 0;

const statelist stateList{{STATE(leadSetting), STATE(leadFrames),    STATE(framePeriodMicros),
                           STATE(sent),        STATE(sentFirst),     STATE(sentCount),
                           STATE(window),      STATE(windowNext),    STATE(windowCount),
                           STATE(shrinkSpell), STATE(answersSeen),   STATE(periods),
                           STATE(periodNext),  STATE(periodCount),   STATE(lastSentMicros),
                           STATE(waitedRing),  STATE(waitRing),      STATE(waitNext),
                           STATE(histogram),   STATE(longestMicros), STATE(samplesTaken),
                           STATE(largestLead)}};

uint64_t nowMicros() {
    if (tcpKit.clockMicros != nullptr) return tcpKit.clockMicros();
    return static_cast<uint64_t>(tcpKit.clockTicks()) * MICROS_PER_TICK;
}

int16_t clampShort(int value) { return static_cast<int16_t>(value < 0 ? 0 : value); }

// The round trip that sizes the lead: at the given fraction of the window,
// in order.
uint32_t windowAt(int percent) {
    std::array<uint32_t, WINDOW> sorted{};
    std::copy(window.begin(), window.begin() + windowCount, sorted.begin());
    std::sort(sorted.begin(), sorted.begin() + windowCount);
    return sorted[static_cast<std::size_t>((windowCount - 1) * percent / 100)];
}

int framesFor(uint64_t micros) {
    const uint64_t frames = (micros + framePeriodMicros - 1) / framePeriodMicros;
    return static_cast<int>(std::min<uint64_t>(frames, MAX_LEAD));
}

void setLead(int frames) {
    leadFrames = static_cast<int16_t>(std::clamp(frames, 0, MAX_LEAD));
    largestLead = std::max(largestLead, leadFrames);
}

// Whether the frames of lock-step come more slowly than the pace of play:
// the median of the last few, a tenth over a frame.
bool lockStepLosesFrames() {
    if (periodCount < FIRST_LOOK) return false;
    std::array<uint32_t, PERIODS> sorted = periods;
    std::sort(sorted.begin(), sorted.begin() + periodCount);
    const uint64_t median = sorted[static_cast<std::size_t>(periodCount / 2)];
    return median * 10 > static_cast<uint64_t>(framePeriodMicros) * 11;
}

// The lead the measured round trips ask for.
void sizeLead() {
    if (windowCount < FIRST_LOOK) return;
    const uint32_t shortest = windowAt(0);
    // A link plainly far away is sized at once; a near one only once enough
    // round trips show it, so that a few slow frames of a busy machine do
    // not take play out of lock-step.
    if (windowCount < MIN_SAMPLES && shortest < 2 * framePeriodMicros) return;
    int wanted = 0;
    // In lock-step a client also waits while the server keeps its own pace,
    // which costs nothing; only a lock-step that loses the frame rate leaves
    // it.
    // (Round trips of two frames and more lose it for sure.)
    if (shortest >= framePeriodMicros / 2 &&
        (leadFrames > 0 || shortest >= 2 * framePeriodMicros || lockStepLosesFrames())) {
        wanted = std::min(framesFor(windowAt(50)) + 1, MAX_LEAD);
    }
    if (wanted > leadFrames) {
        setLead(wanted);
        shrinkSpell = 0;
    } else if (wanted < leadFrames) {
        if (++shrinkSpell >= SHRINK_FRAMES) {
            setLead(leadFrames - 1);
            shrinkSpell = 0;
        }
    } else {
        shrinkSpell = 0;
    }
}

// Stops for most answers, each long: the link needs more than the lead.
void growIfStopping() {
    int stops = 0;
    uint64_t longRoundTrips = 0;
    for (int i = 0; i < WAIT_WINDOW; ++i) {
        if (!waitedRing[static_cast<std::size_t>(i)]) continue;
        ++stops;
        const uint64_t covered = static_cast<uint64_t>(leadFrames) * framePeriodMicros;
        if (waitRing[static_cast<std::size_t>(i)] > covered + framePeriodMicros / 2)
            ++longRoundTrips;
    }
    if (stops > WAIT_WINDOW / 2 && longRoundTrips > WAIT_WINDOW / 2 && leadFrames < MAX_LEAD) {
        setLead(leadFrames + 1);
        waitedRing.fill(0);
    }
}

void addToStatistics(uint32_t micros) {
    const uint32_t ms = micros / 1000u;
    ++histogram[std::min<uint32_t>(ms, HISTOGRAM_MS)];
    longestMicros = std::max(longestMicros, micros);
    ++samplesTaken;
}

}  // namespace

void setLeadFramePeriod(uint32_t micros) {
    if (micros > 0) framePeriodMicros = micros;
}

uint32_t leadFramePeriod() { return framePeriodMicros; }

int leadInForce() {
    if (leadSetting != LEAD_AUTO && leadFrames != leadSetting) setLead(leadSetting);
    return leadFrames;
}

int unansweredBlocks() { return sentCount; }

uint32_t oldestUnansweredTicks() {
    return sentCount > 0 ? sent[static_cast<std::size_t>(sentFirst)].ticks : tcpKit.clockTicks();
}

void noteBlockSent() {
    if (sentCount == static_cast<int>(sent.size())) return;  // never: the lead is bounded
    sentblock& b = sent[static_cast<std::size_t>((sentFirst + sentCount) % sent.size())];
    b.ticks = tcpKit.clockTicks();
    b.micros = nowMicros();
    if (leadSetting == LEAD_AUTO && leadFrames == 0 && answersSeen > 0) {
        periods[static_cast<std::size_t>(periodNext)] = static_cast<uint32_t>(
            std::min<uint64_t>(b.micros - std::min(b.micros, lastSentMicros), UINT32_MAX));
        periodNext = (periodNext + 1) % PERIODS;
        periodCount = std::min(periodCount + 1, PERIODS);
    }
    lastSentMicros = b.micros;
    b.shipHits = shipHits;
    b.deaths = deaths;
    b.shotsFired = shotsFired;
    b.humanKills = humanKills;
    ++sentCount;
}

void noteBlockAnswered(int16_t returnedScore, bool waited) {
    if (sentCount == 0) return;
    const sentblock b = sent[static_cast<std::size_t>(sentFirst)];
    sentFirst = (sentFirst + 1) % static_cast<int>(sent.size());
    --sentCount;

    if (returnedScore == 0) {
        // The reset clears what the counters held when the block left; the
        // blocks still on their way held it too.
        shipHits = clampShort(shipHits - b.shipHits);
        deaths = clampShort(deaths - b.deaths);
        shotsFired = clampShort(shotsFired - b.shotsFired);
        humanKills = clampShort(humanKills - b.humanKills);
        for (int i = 0; i < sentCount; ++i) {
            sentblock& later = sent[static_cast<std::size_t>((sentFirst + i) % sent.size())];
            later.shipHits = clampShort(later.shipHits - b.shipHits);
            later.deaths = clampShort(later.deaths - b.deaths);
            later.shotsFired = clampShort(later.shotsFired - b.shotsFired);
            later.humanKills = clampShort(later.humanKills - b.humanKills);
        }
    }

    // The first answer waited for every machine to start: no round trip.
    if (++answersSeen == 1 || leadSetting == 0) return;
    const uint64_t now = nowMicros();
    const uint32_t micros =
        static_cast<uint32_t>(std::min<uint64_t>(now > b.micros ? now - b.micros : 0, UINT32_MAX));
    addToStatistics(micros);
    if (leadSetting != LEAD_AUTO) return;

    const bool ranInto = waited && leadFrames > 0;
    waitedRing[static_cast<std::size_t>(waitNext)] = ranInto ? 1 : 0;
    waitRing[static_cast<std::size_t>(waitNext)] = micros;
    waitNext = (waitNext + 1) % WAIT_WINDOW;
    if (!ranInto) {
        window[static_cast<std::size_t>(windowNext)] = micros;
        windowNext = (windowNext + 1) % WINDOW;
        windowCount = std::min(windowCount + 1, WINDOW);
        sizeLead();
    } else {
        growIfStopping();
    }
}

void printLinkStatistics(std::FILE* out) {
    if (largestLead == 0 || samplesTaken == 0) return;
    uint32_t seen = 0;
    uint32_t median = 0;
    for (uint32_t ms = 0; ms <= HISTOGRAM_MS; ++ms) {
        seen += histogram[ms];
        if (seen * 2 >= samplesTaken) {
            median = ms;
            break;
        }
    }
    std::fprintf(out, "Round trip to the server: median %u ms, max %u ms.  Lead: %d frames.\n\n",
                 static_cast<unsigned>(median), static_cast<unsigned>(longestMicros / 1000u),
                 static_cast<int>(largestLead));
}

}  // namespace starwake
