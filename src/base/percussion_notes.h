// SPDX-License-Identifier: GPL-2.0-or-later
// The percussion notes the game plays on MIDI channel 10, one name each:
// the game plays them for its events and the host's synthesizer gives each
// one its own sound.
#pragma once
#include <cstdint>

namespace starwake {

constexpr uint8_t NOTE_OVERHEAT = 71;   // the laser is overheated: a warning whistle
constexpr uint8_t NOTE_SHIP_LOST = 77;  // the pilot's own ship is lost: a wood knock
constexpr uint8_t NOTE_BOOST = 93;      // held while the boost key is down
constexpr uint8_t NOTE_LASER = 98;      // a shot
constexpr uint8_t NOTE_BLAST = 99;      // a hit or an explosion

}  // namespace starwake
