#include "core/host_interface.h"

#include "core/game.h"
#include "core/shutdown.h"
#include "devices/keyboard.h"
#include "devices/midi.h"
#include "net/lobby.h"
#include "video/video.h"

namespace starwake {

bool hostKeyByte(uint8_t scanCode) {
    if (!keyboardHandlerInstalled()) return false;
    keyboardHandler(scanCode);
    return true;
}

bool hostTick() {
    if (!timerHandlerInstalled()) return false;
    timerHandler();
    return true;
}

const uint8_t* shownPagePixels() { return &videoPages[shownPage & 1][0][0]; }
const uint8_t* shownPalette() { return displayPalette; }

bool playRunning() { return graphicsActive == 1; }
bool frameTestRunning() { return frameTestCount != -1; }
uint32_t framesCompleted() { return frameCount; }

void disableMidi() { midiState = -1; }

void requestEndGame() {
    if (playRunning()) endGame();
    if (lobbyUnderway) abandonLobby();
}

}  // namespace starwake
