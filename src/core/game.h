// The program frame: the switches and counters the frame loop owns, and the
// entry point of the game.
#pragma once
#include <cstdint>

// The switches the frame loop sets and the floors below read.
#include "net/session.h"
#include "render/view_switches.h"
#include "screens/cockpit.h"
#include "sim/frame_view.h"

namespace starwake {

extern int16_t frameTestCount;  // -1: no frame test
extern int16_t gunsightErase[2];
extern int16_t panelRedrawFrames;
extern int16_t starDensityStep;

constexpr int STAR_DENSITY_STEP_COUNT = 17;
extern const int16_t STAR_DENSITY_STEPS[STAR_DENSITY_STEP_COUNT];

// One frame of the loop (steps 1 to 25); returns false when a frame test has
// run out, after which the caller ends the game.
bool runFrame();

// The pieces of a frame that depend on nothing but the keys and the basis.
// The keys of the frame loop: F1 to F4, the view keys, the credits, [ and ],
// and K (Esc is read later in the frame by escEndsGame).
void frameKeys();
// Turn the camera basis to the view direction for drawing, and back again.
void rotateView(int16_t direction);
void restoreView(int16_t direction);
// Whether the end rule of the game type is met (the caller asks only on the
// server).
bool endRuleMet();
// Whether Esc ends the game on this machine: always on the server, on a
// client only in a game of type 0.
bool escEndsGame();

}  // namespace starwake
