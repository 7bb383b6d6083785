// A game that plays on when a pilot is lost: the server's choice. A pilot
// whose connection closes or breaks during play, or who stays silent too
// long, is taken over by a drone that flies his ship on from where it was;
// the others play on. The server marks the ship as a drone in the frame
// block it sends, which is how every client learns of it.
#pragma once
#include <cstdint>

#include "base/fixed.h"
#include "net/connection.h"

namespace starwake {

// 1: the server takes a lost pilot's ship over instead of ending the game.
extern int16_t keepPlaying;

// Server: remembers where a pilot's ship moved since his last frame block
// (slot s, its new position), so that a drone taking it over flies on at
// its speed.
void notePilotMove(int s, const vec3& next);

// Server: player p is lost. One line says so, his connection is closed (he
// will send nothing more that counts, and will not report a final score),
// and a drone flies his ship from now on, marked as a drone in every frame
// block.
void takeOverPilot(int p, LeftHow how);

// Server: player p was let go as the game began (the lobby has said so):
// a drone flies his ship from its starting place, marked as a drone in
// every frame block.
void takeOverAbsentPilot(int p);

// Client: after a frame block came, a line for each pilot whose ship the
// server now marks as a drone, once; pilotLeftLastBlock tells whether the
// last block brought such news (a server that falls silent right after it
// has ended the game).
extern int16_t pilotLeftLastBlock;
void noteTakenOverPilots();

}  // namespace starwake
