// The laser: heat and cooling, firing, the hit test along the gunsight, the
// shield bookkeeping of the merged events with deaths and respawns, and the
// score. Combat is decided by the shooter's machine; every machine applies
// the same merged events to its own shield counts.
#include "sim/lasers.h"

#include <cstdint>

#include "base/percussion_notes.h"
#include "devices/keyboard.h"
#include "devices/midi.h"
#include "sim/frame_view.h"
#include "sim/records.h"
#include "sim/universe.h"
#include "sim/world.h"
#include "video/video.h"

namespace starwake {

namespace {

// Percussion notes' velocities.
constexpr int16_t VELOCITY_SHOT = 96;
constexpr int16_t VELOCITY_OWN_SHIP = 127;
constexpr int16_t VELOCITY_OVERHEAT = 112;

// Nothing the gunsight can reach lies this deep.
constexpr fixed NO_DEPTH = 0x40000000;

int64_t magnitude(fixed v) { return v < 0 ? -static_cast<int64_t>(v) : v; }

// The hit marker at the centre of the gunsight, darker the farther the
// target: a 4 x 4 diamond with a brighter 2 x 2 core.
void drawHitMarker(int32_t dist) {
    const auto c = static_cast<uint8_t>(159 - (dist >> 24));
    const auto core = static_cast<uint8_t>(c + 64);
    verticalLine(158, 81, 82, c);
    verticalLine(159, 80, 83, c);
    verticalLine(160, 80, 83, c);
    verticalLine(161, 81, 82, c);
    verticalLine(159, 81, 82, core);
    verticalLine(160, 81, 82, core);
}

void hitTest() {
    const int t = laserTarget();
    if (t == -1) return;
    objecthead* target = nearList[t];
    if (target->kind == KIND_PLANET) {
        playNote(NOTE_BLAST, VELOCITY_SHOT);
        planetHits += 1;
        return;
    }
    const int s = shipSlotOf(target);
    if (s < 0) return;
    playNote(NOTE_BLAST, VELOCITY_SHOT);
    // A shot reports only its hit, even when the ship also collided.
    myShip.me.hitBits = static_cast<uint16_t>(1u << s);
    if (ships[s].shields == 1) {
        if (s < numPlayers) {
            humanKills += 1;
        } else {
            droneKills += 1;
        }
    }
    shipHits += 1;
    drawHitMarker(target->dist);
    hitMarkerShown = 1;
}

}  // namespace

void drawGunFlash(uint8_t colour) {
    drawLine(5, 140, 157, 84, colour);
    drawLine(314, 140, 162, 84, colour);
    drawLine(5, 121, 156, 83, colour);
    drawLine(314, 121, 163, 83, colour);
}

void laserCooling() {
    if (laserHeat != 0) {
        if (drawPage == 1) laserHeat -= 1;
        coolFrameCounter = 0;
    } else if (drawPage == 1) {
        // A cold laser earns a shield point every 31 drawing frames.
        if (coolFrameCounter == REGEN_INTERVAL) {
            myShip.regenBits = playerBit;
            coolFrameCounter = 0;
        } else {
            coolFrameCounter += 1;
        }
    }
    if (laserHeat < COOL_BELOW) laserOverheated = 0;
}

void fireLaser() {
    keyentry& space = keyTable[SC_SPACE];
    if (laserOverheated) {
        if (drawPage == 1) playNote(NOTE_OVERHEAT, VELOCITY_OVERHEAT);
        space.pressed = space.held;
        return;
    }
    if (!space.pressed) return;
    if (drawPage == 1 && viewDirection == 0) {
        if (configInfo.laserOverheat) laserHeat += HEAT_PER_SHOT;
        playNote(NOTE_LASER, VELOCITY_SHOT);
        myShip.fireBits = playerBit;
        hitTest();
        shotsFired += 1;
        drawGunFlash(GUN_FLASH_COLOUR);
        if (laserHeat > OVERHEAT_ABOVE) laserOverheated = 1;
        laserFlashDrawn = 1;
    }
    space.pressed = space.held;
}

int laserTarget() {
    fixed best = NO_DEPTH;
    int found = -1;
    for (int i = 0; i < nearCount; ++i) {
        const objecthead* rec = nearList[i];
        const fixed x = rec->relPos.x;
        const fixed y = rec->relPos.y;
        const fixed z = rec->relPos.z;
        const int32_t r = rec->radius;
        if (z <= 0 || magnitude(x) >= r || magnitude(y) >= r) continue;
        if (fixSqrt(fixSquare(x) + fixSquare(y)) >= r) continue;
        // Nearest in depth wins; a tie keeps the earlier, farther-listed one.
        if (z < best) {
            best = z;
            found = i;
        }
    }
    return found;
}

void applyShipEvents() {
    if (netships.regenBits == 0 && netships.hitBits == 0 && netships.killBits == 0) return;
    const int own = playerNumber - 1;

    // Regeneration: human ships only, never above their starting shields.
    for (int s = 0; s < numPlayers && s < SHIP_SLOTS; ++s) {
        if ((netships.regenBits & (1u << s)) && ships[s].shields < configInfo.humanShield) {
            ships[s].shields += 1;
        }
    }

    // Hits: one shield per slot, however many pilots hit it this frame.
    for (int s = 0; s < SHIP_SLOTS; ++s) {
        if (!(netships.hitBits & (1u << s))) continue;
        ships[s].shields -= 1;
        if (s == own) {
            playNote(NOTE_BLAST, VELOCITY_OWN_SHIP);
            clearViewRequest[drawPage & 1] = 1;
        }
        if (ships[s].shields < 1) netships.killBits |= static_cast<uint16_t>(1u << s);
    }

    // Destroyed pilots start again at a random place. Drones are put back
    // after this frame's picture has shown them exploding.
    for (int s = 0; s < numPlayers && s < SHIP_SLOTS; ++s) {
        if (!(netships.killBits & (1u << s))) continue;
        totalKills += 1;
        randomPosition(&ships[s].pos);
        ships[s].shields = configInfo.humanShield;
        if (s == own) {
            clearViewRequest[drawPage & 1] = 1;
            playNote(NOTE_SHIP_LOST, VELOCITY_OWN_SHIP);
            playNote(NOTE_BLAST, VELOCITY_OWN_SHIP);
            laserOverheated = 0;
            laserHeat = 0;
            deaths += 1;
            shipPosition = ships[s].pos;
            vecScaleTo(&shipVelocity, &shipForward, RESPAWN_SPEED);
        }
    }
}

void updateScore() { myShip.me.score = scoreOf(shipHits, deaths, shotsFired); }

}  // namespace starwake
