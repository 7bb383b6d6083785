// SPDX-License-Identifier: GPL-2.0-or-later
// The host's way into the game: everything the platform layer may do with
// the game, and nothing else. The host hands over key bytes and timer ticks
// as the PC's interrupts did, paces frames, and asks the game to end when
// the player closes the window or a signal arrives. The pages it shows come
// to it through the display service (video/display.h).
#pragma once
#include <cstdint>
#include <span>

namespace starwake {

// One raw set-1 keyboard byte, taken only while the game's keyboard handler
// is installed (during play); false when it was not taken.
bool hostKeyByte(uint8_t scanCode);
// One 18.2 Hz timer tick, taken only while the game's timer handler is
// installed; false when it was not taken.
bool hostTick();

// Whether play runs: from the start of the frame loop to the end of the
// game. Only then do keys and ticks count, and only then can the game be
// ended from outside.
bool playRunning();
// The pilot's own name as typed, and the pilots in the game so far (the
// server's own included): what a server tells those looking for games.
const char* ownPilotName();
int pilotsInGame();
// Whether a frame test (-*n) runs: such a game measures speed, so the host
// leaves it unpaced unless asked.
bool frameTestRunning();
// The frames completed so far.
uint32_t framesCompleted();

// The settings the game's options gave: the built-in defaults, then
// "defaults.swk", then the command line and the option files. A demo keeps
// them, seed included (the calendar clock's or -R's), and a replay puts them
// back in place of what its own options gave.
struct GameSettings {
    int16_t playerCount;
    uint32_t randomSeed;
    int16_t laserOverheat;
    int16_t humanShield;
    int16_t droneShield;
    int16_t gameType;
    int16_t gameLimit;
    int16_t frameTestCount;
    int16_t asteroidShading;
    uint8_t shipColours[3];
    int16_t shipType;
    int16_t midiState;
    int16_t netDebug;
    int16_t playerNumber;
    int16_t networkGame;
    char serverHost[256];
};
GameSettings gameSettings();
void setGameSettings(const GameSettings& settings);

// A check of the game's state: the pilot's pose and motion, every planet
// and ship of the world, the statistics, the settings that shape the game
// (not the sound, not the network debugging), and the tick count and key
// table the handlers keep. Two runs that went the
// same way have the same check; one that parted from the other, almost
// surely not. A demo keeps it, so that a replay knows where it parts.
uint64_t gameStateCheck();

// The host has no sound to give (--no-sound): the game looks for no MIDI
// interface, as with its own option -M. Called before the game starts.
void disableMidi();

// The server plays on when a pilot is lost during play (his ship flown by a
// drone from then on) instead of ending the game. Called before the game
// starts; a client has no say in it.
void keepPlayingWithoutLostPilots();

// How far a client may run ahead of the server's answers: -1 sizes the lead
// from the measured round trip (the default), 0 is strict lock-step, N a
// fixed lead of N frames (at most 30). framePeriodMicros is the length of a
// frame at the rate the host paces play (0: unpaced; a frame of the default
// rate is assumed). Called before the game starts; the server has no lead.
void setNetworkLead(int frames, uint32_t framePeriodMicros);
constexpr int NETWORK_LEAD_MAX = 30;

// The lead as setNetworkLead left it (frames -1: auto) and the frame length
// in microseconds it is sized against: a demo keeps them, so that its replay
// runs ahead exactly as the recording did.
struct NetworkLead {
    int frames;
    uint32_t framePeriodMicros;
};
NetworkLead networkLead();

// Ends the game on this machine as Esc would (statistics, scoreboard, exit
// status 0). Before play, while a networked game's lobby waits, abandons the
// game (a line saying so, exit status 1). Otherwise it does nothing and
// returns.
void requestEndGame();

// The game's options as its -? lists them, one line each (continuation
// lines start with blanks), for the host's own help.
std::span<const char* const> gameOptionLines();

// The game's own entry point: options, lobby, universe, then the frame loop
// until the game ends. Never returns.
[[noreturn]] void gameMain(int argc, char** argv);

}  // namespace starwake
