// The seam between the game and the machine it runs on. The game calls these
// hooks where the original touched the VGA card, the console or the MIDI
// interface; the host layer fills them in. The defaults are headless: no
// window, no MIDI interface, console keys read from standard input.
#pragma once
#include <cstddef>
#include <cstdint>

namespace starwake {

struct PlatformHooks {
    // Game mode on and off (a window, or nothing when headless).
    void (*openDisplay)();
    void (*closeDisplay)();
    // The shown page or the palette changed: present it, then deliver any
    // elapsed ticks and pending keys.
    void (*present)();
    // Deliver elapsed ticks and pending keys (called inside wait loops).
    void (*pump)();
    // Called by the frame loop before step 1 of each frame, frames counted
    // from 1 (scripted keys are delivered here).
    void (*beginFrame)(uint32_t frameNumber);
    // Wait for one key at the console and return it (end of input counts as
    // a key).
    int (*consoleWaitKey)();
    // Read one line from the console into buf (at most cap - 1 characters
    // kept, the rest of the line discarded); false at end of input.
    bool (*consoleReadLine)(char* buf, std::size_t cap);
    // The MPU-401 ports: status (0x331 read), command (0x331 write),
    // data in and out (0x330).
    uint8_t (*midiStatus)();
    void (*midiCommand)(uint8_t command);
    uint8_t (*midiReadData)();
    void (*midiWriteData)(uint8_t byte);
};

extern PlatformHooks platform;

// The headless defaults, for hosts that want to restore one hook.
PlatformHooks headlessPlatform();

}  // namespace starwake
