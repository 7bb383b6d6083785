// SPDX-License-Identifier: GPL-2.0-or-later
// The page's sound: the game's MIDI interface in software, its notes handed
// to the built-in percussion synthesizer, which plays in the page's audio
// worklet once the player's first key or click has let the page make sound.
#pragma once

namespace starwake::web {

void startWebSound();

}  // namespace starwake::web
