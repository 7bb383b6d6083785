// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/network/kit_events.h"

#include <deque>
#include <vector>

#include "net/kit_errors.h"

namespace starwake::host {

namespace {

// Two entries count as the same event when class, event and data match; givenBack is a mark on the
// entry and takes no part in that comparison.
struct QueuedEvent {
    int eventClass;
    int event;
    int data;
    bool givenBack;
};

struct Timer {
    // A tick of a 32-bit clock that wraps, so compare it only through a signed difference.
    uint32_t due;
    int eventClass;
    int event;
    int data;
};

constexpr int EVENT_CLASS_ERROR = 4;

std::deque<QueuedEvent> queue;
std::vector<Timer> timers;

// The event the game took last, and whether it kept it (did not hand it
// back). A kept event means the game has moved on, to another connection's
// read say: what it handed back before may be exactly what it wants now.
QueuedEvent lastTaken{0, 0, 0, false};
bool lastKept = false;

bool same(const QueuedEvent& q, int eventClass, int event, int data) {
    return q.eventClass == eventClass && q.event == event && q.data == data;
}

// The last place of a full queue goes to one report that events were lost.
bool roomFor(int eventClass, int event, int data) {
    // With KIT_QUEUE_MAX at 500, an event arriving at size 498 gets in. The next one, at 499, is
    // lost and the report takes place 500. From then on everything is refused without another
    // report.
    const int size = static_cast<int>(queue.size());
    if (size < KIT_QUEUE_MAX - 1) return true;
    // The caller is posting that very report, so it takes the last place itself.
    if (size == KIT_QUEUE_MAX - 1 && eventClass == EVENT_CLASS_ERROR && event == 1 &&
        data == REPORT_QUEUE_FILLED) {
        return true;
    }
    if (size == KIT_QUEUE_MAX - 1)
        queue.push_back({EVENT_CLASS_ERROR, 1, REPORT_QUEUE_FILLED, false});
    return false;
}

}  // namespace

void clearKitEvents() {
    queue.clear();
    timers.clear();
    // lastTaken may stay stale, since it is read only while lastKept is true.
    lastKept = false;
}

void postKitEvent(int eventClass, int event, int data, bool givenBack) {
    // Must come before the duplicate and room checks: the event was handed back even if it is not
    // appended.
    if (givenBack && lastKept && same(lastTaken, eventClass, event, data)) lastKept = false;
    for (QueuedEvent& q : queue) {
        // The queued copy keeps its place and its givenBack mark.
        if (same(q, eventClass, event, data)) return;
    }
    if (!roomFor(eventClass, event, data)) return;
    queue.push_back({eventClass, event, data, givenBack});
}

void postKitReport(int code) {
    if (!roomFor(EVENT_CLASS_ERROR, 1, code)) return;
    queue.push_back({EVENT_CLASS_ERROR, 1, code, false});
}

int takeKitEvent(int mask, int* eventClass, int* data) {
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if ((it->eventClass & mask) == 0) continue;
        const int event = it->event;
        *eventClass = it->eventClass;
        *data = it->data;
        lastTaken = *it;
        // Counts as kept until postKitEvent hands back the same event.
        lastKept = true;
        queue.erase(it);
        return event;
    }
    return 0;
}

bool kitEventQueued(int eventClass, int event, int data) {
    for (const QueuedEvent& q : queue) {
        if (same(q, eventClass, event, data)) return true;
    }
    return false;
}

void dropKitEvents(int eventClass, int data) {
    std::erase_if(queue, [&](const QueuedEvent& q) {
        return q.eventClass == eventClass && q.data == data;
    });
}

void dropKitEvent(int eventClass, int event, int data) {
    std::erase_if(queue, [&](const QueuedEvent& q) { return same(q, eventClass, event, data); });
}

int kitEventCount() { return static_cast<int>(queue.size()); }

bool kitEventsWaiting(int mask) {
    // If the game took A, handed it back and then kept B, lastKept is still true here, so A
    // becomes news again.
    if (lastKept) forgetGivenBack();
    for (const QueuedEvent& q : queue) {
        if ((q.eventClass & mask) != 0 && !q.givenBack) return true;
    }
    return false;
}

bool kitEventsQueued(int mask) {
    for (const QueuedEvent& q : queue) {
        if ((q.eventClass & mask) != 0) return true;
    }
    return false;
}

void forgetGivenBack() {
    for (QueuedEvent& q : queue) q.givenBack = false;
    lastKept = false;
}

void scheduleKitTimer(uint32_t due, int eventClass, int event, int data) {
    // Leaves at most one timer for each class, event and data; scheduling again replaces the due
    // tick.
    cancelKitTimer(eventClass, event, data);
    timers.push_back({due, eventClass, event, data});
}

void cancelKitTimer(int eventClass, int event, int data) {
    std::erase_if(timers, [&](const Timer& t) {
        return t.eventClass == eventClass && t.event == event && t.data == data;
    });
}

bool kitTimerPending(int eventClass, int event, int data) {
    for (const Timer& t : timers) {
        if (t.eventClass == eventClass && t.event == event && t.data == data) return true;
    }
    return false;
}

// Takes the first due timer in scheduling order, not the one due earliest; serviceTimers calls it
// until it returns false.
bool takeDueKitTimer(uint32_t now, int* eventClass, int* event, int* data) {
    for (auto it = timers.begin(); it != timers.end(); ++it) {
        // With due 0xFFFFFFF0 and now 0x10 the difference is 32, so the timer is due although now
        // is the smaller number.
        if (static_cast<int32_t>(now - it->due) < 0) continue;
        *eventClass = it->eventClass;
        *event = it->event;
        *data = it->data;
        timers.erase(it);
        return true;
    }
    return false;
}

bool nextKitTimerIn(uint32_t now, uint32_t* ticksLeft) {
    bool found = false;
    for (const Timer& t : timers) {
        const uint32_t left = t.due - now;
        // At now 100, timers due at 90, 118 and 105 leave -10, 18 and 5: the first is skipped and
        // the result is 5.
        if (static_cast<int32_t>(left) <= 0) continue;
        // Testing found first keeps the caller's unset *ticksLeft from being read.
        if (!found || left < *ticksLeft) *ticksLeft = left;
        found = true;
    }
    return found;
}

}  // namespace starwake::host
