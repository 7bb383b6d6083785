// The way the pilot looks and the frames flown so far: the frame loop sets
// them, the laser (which flashes only in the forward view), the drones
// (which straighten their bases in turn) and the floors above read them.
#pragma once
#include <cstdint>

namespace starwake {

extern int16_t viewDirection;  // 0 FWD, 1 BACK, 2 LEFT, 3 RIGHT, 4 UP, 5 DOWN
extern uint32_t frameCount;

}  // namespace starwake
