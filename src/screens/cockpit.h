// The cockpit panel around the view and its instruments.
#pragma once
#include <cstdint>

namespace starwake {

extern const uint8_t NAME_COLOURS[11];  // by player number 1..10; entry 0 unused

void drawCockpit();
void drawRadarPanel();
void erasePage();
void drawHud();

}  // namespace starwake
