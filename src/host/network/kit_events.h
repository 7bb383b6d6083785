// SPDX-License-Identifier: GPL-2.0-or-later
// The socket kit's event queue and timers. One queue holds every event of
// every class in the order they happened; the game takes them by class mask.
// An event is never queued twice, except the kit's own error reports, each
// of which the player is meant to see.
#pragma once
#include <cstdint>

namespace starwake::host {

constexpr int KIT_QUEUE_MAX = 500;  // the last place is kept for report 501

void clearKitEvents();

// Appends unless an identical event is queued; givenBack marks an event the
// game handed back because it was not its own (see kitEventsWaiting).
void postKitEvent(int eventClass, int event, int data, bool givenBack = false);
// Appends an error report (class 4, event 1), also when the same code waits.
void postKitReport(int code);

// Removes and returns the oldest event of a class in the mask (0: none).
int takeKitEvent(int mask, int* eventClass, int* data);
bool kitEventQueued(int eventClass, int event, int data);
// Drops every queued event of a class with this data (a closed handle's).
void dropKitEvents(int eventClass, int data);
// Drops one event if it is queued.
void dropKitEvent(int eventClass, int event, int data);
int kitEventCount();

// Whether an event of the mask waits that the game has not yet handed back
// since the kit last waited: when not, the caller would only go round the
// queue again, and the kit waits a moment first instead of spinning. Once
// the game keeps an event it took, it has moved on (the server reads the
// next client): everything handed back before counts as news again.
bool kitEventsWaiting(int mask);
// Whether any event of the mask is queued, handed back or not.
bool kitEventsQueued(int mask);
// The kit has waited: events handed back are new again.
void forgetGivenBack();

// Timers: an event scheduled for a tick of the kit's clock.
void scheduleKitTimer(uint32_t due, int eventClass, int event, int data);
void cancelKitTimer(int eventClass, int event, int data);
bool kitTimerPending(int eventClass, int event, int data);
// Removes one timer that is due at tick now (32-bit wrapping comparison).
bool takeDueKitTimer(uint32_t now, int* eventClass, int* event, int* data);
// The ticks from now until the soonest timer not yet due at tick now;
// false when every timer is due (or there is none).
bool nextKitTimerIn(uint32_t now, uint32_t* ticksLeft);

}  // namespace starwake::host
