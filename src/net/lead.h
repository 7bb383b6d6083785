// SPDX-License-Identifier: GPL-2.0-or-later
// The client's run-ahead: a client sends its frame block and goes on to the
// next frame without the server's answer, as long as no more than leadFrames
// of its blocks are unanswered. Every server block is still applied once,
// in order, at the first frame that finds it arrived; only later. With a
// lead of 0 the client waits for each answer, strictly in lock-step. The
// bytes on the connection are the same either way.
#pragma once
#include <cstdint>
#include <cstdio>

namespace starwake {

// The longest lead: a second of play at the default frame rate.
constexpr int MAX_LEAD = 30;
// leadSetting: sized from the measured round trip.
constexpr int16_t LEAD_AUTO = -1;

// LEAD_AUTO (the default) or a fixed lead of 0 to MAX_LEAD frames.
extern int16_t leadSetting;
// The lead in force; auto starts in lock-step and sizes it from the round
// trips it measures.
extern int16_t leadFrames;

// The length of a frame at the rate the host paces play, in microseconds
// (default: 30 frames a second). Auto keeps the lead at 0 while the round
// trip stays under half of it.
void setLeadFramePeriod(uint32_t micros);
// The frame length auto sizes the lead against, in microseconds.
uint32_t leadFramePeriod();

// The lead for this frame: the fixed one, or what auto has sized so far.
int leadInForce();

// Blocks sent and not yet answered, oldest first.
int unansweredBlocks();
// Ticks of the read time-out's clock when the oldest unanswered block was
// sent: waits for an answer count from there.
uint32_t oldestUnansweredTicks();
// A block is on its way: when it left, and the pilot's counters as they
// stood when its score was worked out.
void noteBlockSent();
// The answer to the oldest unanswered block arrived; waited tells whether
// the client had to stop for it. A returned score of 0 (the server's reset)
// clears the counters as they stood when the block left; what the pilot did
// since stays.
void noteBlockAnswered(int16_t returnedScore, bool waited);

// One line with the round trip (median and longest) and the largest lead
// used, when a lead was used at all.
void printLinkStatistics(std::FILE* out);

}  // namespace starwake
