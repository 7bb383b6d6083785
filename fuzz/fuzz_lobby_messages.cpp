// SPDX-License-Identifier: GPL-2.0-or-later
// What a peer sends in the lobby: the reply to the lobby open, a client's
// name and ship model (any number), and the settings block. Every message is checked; a
// settings block that passes is then used as the game uses it (names copied,
// the cockpit's name rows drawn for its player count), which must stay in
// bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "net/connection.h"
#include "net/lobby.h"
#include "screens/cockpit.h"
#include "sim/records.h"
#include "sim/world.h"

using namespace starwake;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    char message[200];
    int value = 0;
    if (parsePlayerNumber(data, size, &value, message, sizeof message)) {
        if (value < 2 || value > MAX_PLAYERS) __builtin_trap();
    }
    // Any ship model travels, as a 16-bit number.
    if (!parseShipModel(data, size, &value, message, sizeof message) || value < -32768 ||
        value > 32767) {
        __builtin_trap();
    }
    if (size >= NAME_SENT_MAX) {
        char slot[NAME_SLOT_SIZE];
        takeName(slot, data);
        char shown[NAME_SENT_MAX + 1];
        terminalSafeName(shown, slot, NAME_SENT_MAX);
        for (const char* c = shown; *c != '\0'; ++c) {
            if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) __builtin_trap();
        }
    }
    if (size >= CONFIG_SIZE) {
        configstruct settings{};
        readConfig(data, settings);
        const int own = 2 + data[0] % 8;
        if (checkSettings(&settings, own, message, sizeof message)) {
            configInfo = settings;
            numPlayers = settings.playerCount;
            for (int p = 1; p <= numPlayers; ++p) {
                char slot[NAME_SLOT_SIZE];
                takeName(slot, reinterpret_cast<const uint8_t*>(configInfo.names[p]));
                std::memcpy(playerNames[p], slot, sizeof slot);
            }
            drawCockpit();
        }
    }
    return 0;
}
