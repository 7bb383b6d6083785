// SPDX-License-Identifier: GPL-2.0-or-later
// The credits overlay that dissolves the radar and scrolls through it.
#pragma once
#include <cstdint>

namespace starwake {

constexpr int CREDIT_LINES = 72;
extern char creditLines[CREDIT_LINES][19];
extern int16_t creditState;
extern int32_t creditScroll;

void creditsStep();
void creditsStop();

}  // namespace starwake
