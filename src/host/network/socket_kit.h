// The TCP/IP kit over the host's sockets: non-blocking sockets and poll(),
// the kit's one event queue, its timers, name lookup and its configuration
// file. The game reaches it only through tcpKit.
//
// Where the kit waits: the game never spins. When it asks for a lookup or
// connection event and none is waiting (getEvent with class 1 or 16 in the
// mask), when it gives the kit a moment (poll) and no socket has news, or
// when a write finds the send buffer full, the kit blocks in poll() on all
// its sockets for one short slice, so news wakes it at once and an idle
// wait costs next to nothing. Around every slice it lets the host pump its
// clock, window and signals. The error drain (getEvent for class 4 only),
// tick and takeEvent never block.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace starwake::host {

constexpr int GAME_PORT_BASE = 300;   // the port numbers the game itself uses
constexpr int KIT_SLICE_MS = 2;       // one wait in poll()

struct SocketKitSettings {
    // Game port P is TCP port P - 300 + portBase (local and remote alike).
    int portBase = GAME_PORT_BASE;
    // Keeps the host alive while the kit waits (ticks, window, Ctrl+C).
    void (*pump)() = nullptr;
    // Tried after "config.tel" (or CONFIG.TEL) and the PATH list.
    std::vector<std::string> shippedConfigFiles;
    // The clock of the kit's own timers in 18.2 Hz ticks; null: real time.
    uint32_t (*kitClock)() = nullptr;
    // The read time-out's clock (tcpKit.clockTicks); null: play time.
    uint32_t (*playClock)() = nullptr;
};

// Fills tcpKit with the socket kit; the kit starts with tcpKit.init.
void installSocketKit(const SocketKitSettings& settings);

// The TCP port of a game port under the port base; -1 when out of range.
int tcpPortOf(int gamePort);

}  // namespace starwake::host
