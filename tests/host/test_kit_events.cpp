// SPDX-License-Identifier: GPL-2.0-or-later
// The kit's event queue and timers: order, no duplicates, masks, events
// handed back, a full queue, and timers due on a wrapping clock.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "host/network/kit_events.h"

namespace starwake::host {
namespace {

using Taken = std::tuple<int, int, int>;  // event, class, data

std::vector<Taken> takeAll(int mask) {
    std::vector<Taken> all;
    int eventClass = 0;
    int data = 0;
    for (int event = takeKitEvent(mask, &eventClass, &data); event != 0;
         event = takeKitEvent(mask, &eventClass, &data)) {
        all.emplace_back(event, eventClass, data);
    }
    return all;
}

class KitEvents : public ::testing::Test {
protected:
    void SetUp() override { clearKitEvents(); }
    void TearDown() override { clearKitEvents(); }
};

TEST_F(KitEvents, OldestFirstByMaskWithoutDuplicates) {
    postKitEvent(16, 2, 5);
    postKitEvent(1, 2, 0);
    postKitEvent(16, 1, 3);
    postKitEvent(16, 2, 5);  // already queued: dropped
    postKitEvent(16, 2, 6);  // other data: a new event
    postKitEvent(16, 3, 5);  // other event: a new event
    postKitEvent(4, 1, 507);
    postKitEvent(4, 1, 507);  // an identical event, posted as one: dropped
    EXPECT_EQ(kitEventCount(), 6);

    EXPECT_EQ(takeAll(4), (std::vector<Taken>{{1, 4, 507}}));
    EXPECT_EQ(takeAll(16), (std::vector<Taken>{{2, 16, 5}, {1, 16, 3}, {2, 16, 6}, {3, 16, 5}}));
    EXPECT_EQ(takeAll(17), (std::vector<Taken>{{2, 1, 0}}));
    EXPECT_EQ(kitEventCount(), 0);

    // Once taken, the same event may be queued again.
    postKitEvent(16, 2, 5);
    EXPECT_EQ(takeAll(16 | 4 | 1), (std::vector<Taken>{{2, 16, 5}}));
}

TEST_F(KitEvents, ReportsAreNeverMerged) {
    postKitReport(902);
    postKitReport(902);
    postKitEvent(4, 1, 902);  // as the game would post it: one is queued
    EXPECT_EQ(takeAll(4), (std::vector<Taken>{{1, 4, 902}, {1, 4, 902}}));
}

TEST_F(KitEvents, DropForAHandle) {
    postKitEvent(16, 2, 5);
    postKitEvent(16, 3, 6);
    postKitEvent(16, 1, 5);
    postKitEvent(1, 2, 5);
    dropKitEvents(16, 5);
    EXPECT_EQ(takeAll(17), (std::vector<Taken>{{3, 16, 6}, {2, 1, 5}}));
}

// What the game handed back is not waiting news until the kit has waited.
TEST_F(KitEvents, HandedBackEventsWaitForTheNextWait) {
    postKitEvent(16, 2, 5, true);
    postKitEvent(1, 2, 0);
    EXPECT_FALSE(kitEventsWaiting(16));
    EXPECT_TRUE(kitEventsWaiting(1));
    EXPECT_TRUE(kitEventsWaiting(17));
    postKitEvent(16, 2, 6);
    EXPECT_TRUE(kitEventsWaiting(16));
    int eventClass = 0;
    int data = 0;
    EXPECT_EQ(takeKitEvent(16, &eventClass, &data), 2);
    EXPECT_EQ(data, 5);  // the order holds: handed back or not
    EXPECT_TRUE(kitEventsWaiting(16));
    postKitEvent(16, 2, 5, true);
    takeKitEvent(16, &eventClass, &data);
    EXPECT_EQ(data, 6);
    postKitEvent(16, 2, 6, true);
    EXPECT_FALSE(kitEventsWaiting(16));
    forgetGivenBack();
    EXPECT_TRUE(kitEventsWaiting(16));
}

// The server reads its clients in turn: the events it handed back while it
// waited for client 5 are what it wants when it reads client 6, without a
// wait in between.
TEST_F(KitEvents, AKeptEventMakesHandedBackEventsNewsAgain) {
    postKitEvent(16, 2, 6);
    postKitEvent(16, 2, 5);
    int eventClass = 0;
    int data = 0;
    ASSERT_EQ(takeKitEvent(16, &eventClass, &data), 2);
    EXPECT_EQ(data, 6);
    postKitEvent(16, 2, 6, true);  // not client 5's
    EXPECT_TRUE(kitEventsWaiting(16));
    ASSERT_EQ(takeKitEvent(16, &eventClass, &data), 2);
    EXPECT_EQ(data, 5);                 // kept: client 5 is read
    EXPECT_TRUE(kitEventsWaiting(16));  // client 6's data is news for its read
    ASSERT_EQ(takeKitEvent(16, &eventClass, &data), 2);
    EXPECT_EQ(data, 6);
    postKitEvent(16, 2, 6, true);  // handed back once more: a wait comes first
    EXPECT_FALSE(kitEventsWaiting(16));
}

TEST_F(KitEvents, AFullQueueKeepsItsLastPlaceForReport501) {
    for (int i = 0; i < KIT_QUEUE_MAX + 20; ++i) postKitEvent(16, 2, i);
    EXPECT_EQ(kitEventCount(), KIT_QUEUE_MAX);
    const std::vector<Taken> all = takeAll(16 | 4);
    ASSERT_EQ(static_cast<int>(all.size()), KIT_QUEUE_MAX);
    EXPECT_EQ(all[KIT_QUEUE_MAX - 2], Taken(2, 16, KIT_QUEUE_MAX - 2));
    EXPECT_EQ(all.back(), Taken(1, 4, 501));
}

TEST_F(KitEvents, TimersFallDueInTheirOwnTime) {
    scheduleKitTimer(0xFFFFFFF0u, 16, 4, 2);  // due across the wrap of the clock
    scheduleKitTimer(0x00000010u, 16, 4, 3);
    scheduleKitTimer(0xFFFFFFF8u, 16, 4, 2);  // the same timer again: moved, not doubled
    int eventClass = 0;
    int event = 0;
    int data = 0;
    // How long a wait may last: until the soonest timer not yet due.
    uint32_t left = 0;
    ASSERT_TRUE(nextKitTimerIn(0xFFFFFFF0u, &left));
    EXPECT_EQ(left, 8u);
    ASSERT_TRUE(nextKitTimerIn(0xFFFFFFF8u, &left));  // one due, the other across the wrap
    EXPECT_EQ(left, 0x18u);
    EXPECT_FALSE(nextKitTimerIn(0x00000010u, &left));  // both due
    EXPECT_FALSE(takeDueKitTimer(0xFFFFFFF7u, &eventClass, &event, &data));
    EXPECT_TRUE(kitTimerPending(16, 4, 2));
    ASSERT_TRUE(takeDueKitTimer(0xFFFFFFF8u, &eventClass, &event, &data));
    EXPECT_EQ(data, 2);
    EXPECT_FALSE(takeDueKitTimer(0x0000000Fu, &eventClass, &event, &data));
    cancelKitTimer(16, 4, 3);
    EXPECT_FALSE(kitTimerPending(16, 4, 3));
    EXPECT_FALSE(takeDueKitTimer(0x00001000u, &eventClass, &event, &data));
}

}  // namespace
}  // namespace starwake::host
