// This machine's part in the game as the network sees it: whether the game
// is networked, the pilot's name, the pilots joined, the request to clear
// the scores and the network debugging. The options and the frame loop set
// them; the lobby, the exchange and the scoreboard read them.
#pragma once
#include <cstdint>

namespace starwake {

extern int16_t networkGame;
extern int16_t netDebug;
// Pilots in the game so far, the server's own included: what a server
// tells those who look for games on the network.
extern int16_t pilotsJoined;
extern char pilotName[16];
extern int16_t resetScoresRequest;
// 1 from the start of the frame loop (graphics mode on) to the end of the
// game: only then does a peer's silence end the game.
extern int16_t graphicsActive;

// The end of the game on this machine (statistics, scoreboard, exit status
// 0): the frame loop fills it in before the lobby opens, and the network
// ends the game through it when a peer goes quiet or sends its scores
// during play.
using gameender = void (*)();
extern gameender gameEnder;
// Ends the game through gameEnder; a program without a frame loop (one
// that drives the network alone) exits with status 0.
[[noreturn]] void endNetworkGame();

// Ticks of play time spent waiting rather than playing: the first frame
// exchange (the others still pressing their key) and the last wait for a
// peer who had gone. The statistics' frame rate leaves them out.
extern int32_t waitedOutTicks;

}  // namespace starwake
