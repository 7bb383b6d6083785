// SPDX-License-Identifier: GPL-2.0-or-later
// The meeting of the machines before play. The server takes the clients one
// at a time on the lobby port, gives each the next player number and learns
// its name and ship model; once every client has opened its play connection
// it sends them all its settings block. A one-player game needs no network:
// the lobby only settles the player count, the seed and the pilot's own name
// and ship, and the game goes on alone against the drones.
//
// Every value a peer sends is checked before it is used as a count, an index
// or a string; a bad one stops this machine with a message that names the
// peer and the value.
#include "net/lobby.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "base/printable.h"
#include "base/state_list.h"
#include "net/connection.h"
#include "net/session.h"
#include "sim/records.h"

namespace starwake {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char PLAYER_NUM_PREFIX[] = "Player Num= ";
constexpr int PLAYER_NUM_PREFIX_LENGTH = sizeof PLAYER_NUM_PREFIX - 1;  // 12
constexpr int PLAYER_NUM_TEXT_MAX = 100;
constexpr int REPLY_MAX = 10;
constexpr const char ACKNAME[] = "ACKNAME";
constexpr const char ACKCON[] = "ACKCON";
constexpr int ACKCON_LENGTH = sizeof ACKCON - 1;
constexpr int MESSAGE_MAX = 160;

// The server's door. A caller (a connection on the lobby port) is told the
// next player number and must give his name within CALLER_WAIT, and after
// "ACKNAME" his ship model within MODEL_WAIT; one that closes, stays silent,
// dribbles or speaks out of turn (a client of ours says nothing before it
// is told its number, and no more than its name before "ACKNAME") is let
// go. The oldest caller is told first; when he has not given his whole name
// within TELL_OTHERS_AFTER, every caller is told the same number and the
// first to give his name takes it, so slow or silent strangers at the door
// never keep a pilot out for long. At most CALLERS_PER_ADDRESS callers from
// one address wait at the door: a newer one takes the place of the oldest.
// With every place at the door taken, a told caller silent for
// CROWD_SILENCE makes room. A pilot who joined opens his play port within
// PLAY_OPEN_WAIT, or his number goes to the next pilot.
constexpr auto CALLER_WAIT = std::chrono::seconds(5);
constexpr auto MODEL_WAIT = std::chrono::seconds(2);
constexpr auto TELL_OTHERS_AFTER = std::chrono::seconds(1);
constexpr auto CROWD_SILENCE = std::chrono::milliseconds(500);
constexpr auto PLAY_OPEN_WAIT = std::chrono::seconds(10);
constexpr int CALLERS_MAX = 16;
constexpr int CALLERS_PER_ADDRESS = 4;

// The play ports. Every connection to one is a candidate until it shows
// whose it is: a pilot's client opens it from the address the door gave
// the number to and says nothing until the settings block has come; then
// it answers "ACKCON". A candidate that closes at once (a port scan) costs
// nobody anything; one from another address, or one that speaks before the
// settings, is closed on; one there before anyone has the number waits
// CALLER_WAIT for him. Each port keeps listening until play begins.
constexpr int CANDIDATES_MAX = 4;
// A play connection from the pilot's address that closes after this long
// was his own: he left. One that closes sooner was a probe, unless no other
// of his comes within this time.
constexpr auto PROBE_TIME = std::chrono::seconds(1);
// Once the settings are sent, a pilot answers within this or the game
// begins without him (a drone flies his ship), so that a machine paused at
// that moment (Ctrl+Z, a laptop lid) holds nobody up.
constexpr auto SETTINGS_WAIT = std::chrono::seconds(5);
// The server's waits look at their connections at most this often when
// news keeps coming (bytes a stranger sent sit unread): a wait costs next
// to nothing however busy the door is.
constexpr auto TURN_MIN = std::chrono::milliseconds(4);

// A client knocks once more, a second later, when the server closes on it
// before it has its number: a server just starting is not taken for one
// whose game has begun. It starts over when the server closes on it after
// its number (another pilot took the number first) at most this often.
constexpr int LOBBY_TRIES_MAX = 10;
constexpr int NO_SERVER_REMINDER_SECONDS = 10;

// One turn of a wait without a time limit that found nothing. The kit itself
// rests in its waits and lets the host look at a stop asked for (which
// abandons the lobby); this only keeps a kit that does not rest from
// spinning.
void lobbyIdle() { std::this_thread::yield(); }

void copyName(char (&slot)[NAME_SLOT_SIZE], const char* name) {
    std::memset(slot, 0, sizeof slot);
    std::memcpy(slot, name, strnlen(name, NAME_SENT_MAX));
}

// What a peer sent, shown safely in a message: at most 24 bytes, control
// characters replaced.
void quoteText(char* out, std::size_t cap, const uint8_t* bytes, std::size_t length) {
    char raw[25];
    const std::size_t n = length < 24 ? length : 24;
    std::memcpy(raw, bytes, n);
    raw[n] = '\0';
    char safe[24 * 4 + 1];
    terminalSafeName(safe, raw, 24);
    std::snprintf(out, cap, "\"%s\"", safe);
}

void printLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void printLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

// What a client's wait in the lobby watches besides its connection: a reply
// that the server gives at once (reply), or, while the others join, the
// server's machine through the finder's question (server). A server found
// stopped ends this machine's lobby with a line saying so (status 1, as
// for a server that left the lobby).
enum class Watch { none, reply, server };

struct ServerWatch {
    Watch kind = Watch::none;
    const hostrecord* server = nullptr;
    Clock::time_point since = Clock::now();
    Clock::time_point asked{};
    Clock::time_point heard{};
    Clock::time_point looked = Clock::now();
    bool everHeard = false;
};

// A gap this long between two looks was a pause of this machine itself
// (Ctrl+Z, a closed laptop lid): no silence of the server's.
constexpr auto OWN_PAUSE = std::chrono::seconds(1);

constexpr auto SERVER_SILENCE = std::chrono::seconds(SERVER_SILENCE_SECONDS);
// How often the waiting client asks the server's machine; each answer
// travels once, and a few may be lost on the way.
constexpr auto SERVER_ASK_EVERY = std::chrono::seconds(2);

[[noreturn]] void serverStopped() {
    fatalError("the server stopped answering in the lobby (silent for %d seconds).",
               SERVER_SILENCE_SECONDS);
}

void keepWatch(ServerWatch& w) {
    if (w.kind == Watch::none) return;
    const Clock::time_point now = Clock::now();
    if (now - w.looked >= OWN_PAUSE) {
        w.since += now - w.looked;
        w.heard += now - w.looked;
    }
    w.looked = now;
    if (w.kind == Watch::reply) {
        if (now - w.since >= SERVER_SILENCE) serverStopped();
        return;
    }
    if (serverProbe.ask == nullptr || serverProbe.heard == nullptr || w.server == nullptr) return;
    if (serverProbe.heard()) {
        w.everHeard = true;
        w.heard = now;
    }
    if (w.everHeard && now - w.heard >= SERVER_SILENCE) serverStopped();
    if (w.asked == Clock::time_point{} || now - w.asked >= SERVER_ASK_EVERY) {
        serverProbe.ask(w.server);
        w.asked = now;
    }
}

// Part of a lobby message from the peer: the read of the connection helpers
// as it stands before play, where it has no time limit (the same -X lines,
// what was received shown with its control characters replaced), with one
// change: a peer whose connection closes has left the lobby rather than
// keeping this machine waiting for ever (-1). A stop asked for on this
// machine abandons the wait (the kit pumps the host while it waits). A
// watch given gives up on a server that stopped answering.
int readSome(int handle, uint8_t* buffer, int max, bool show = true, ServerWatch* watch = nullptr) {
    tcpKit.push(handle);
    for (;;) {
        if (watch != nullptr) keepWatch(*watch);
        int eventClass = 0;
        int data = 0;
        const int event = nextEvent(EVENT_CLASS_CONNECTION, &eventClass, &data);
        if (event == 0) {
            lobbyIdle();
            continue;
        }
        if (netDebug) std::printf("nread: class=%d ev=%d dat=%d\n", eventClass, event, data);
        if (data != handle) {
            // Another connection's event, for whoever waits on it.
            tcpKit.postEvent(eventClass, event, data);
            lobbyIdle();
            continue;
        }
        if (event != CONDATA && event != CONCLOSE) continue;
        // After a close, what the peer sent before it is still there.
        const int n = tcpKit.read(handle, buffer, max);
        if (n > 0) {
            if (netDebug && show) {
                char safe[(PLAYER_NUM_TEXT_MAX + CONFIG_SIZE) * 4 + 1];
                terminalSafeName(safe, reinterpret_cast<const char*>(buffer),
                                 static_cast<std::size_t>(n));
                std::printf("received %s\n", safe);
            }
            return n;
        }
        if (n < 0 || event == CONCLOSE) return -1;
    }
}

int receiveSome(int handle, uint8_t* buffer, int max, const char* peer,
                ServerWatch* watch = nullptr) {
    const int n = readSome(handle, buffer, max, true, watch);
    if (n < 0) fatalError("%s left the lobby.", peer);
    return n;
}

// A whole block of a lobby message, however the transport cuts it.
void gather(int handle, uint8_t* buffer, int length, const char* peer,
            ServerWatch* watch = nullptr) {
    int got = 0;
    while (got < length) got += receiveSome(handle, buffer + got, length - got, peer, watch);
}

// A port this machine cannot listen on: the kit has said which TCP port
// that is and why.
void listenOrStop(int16_t* handle, int port) {
    const int h = tcpKit.listen(port);
    if (h < 0) {
        drainErrors();
        fatalError("cannot listen on TCP port %d.", tcpKit.tcpPort(port));
    }
    *handle = static_cast<int16_t>(h);
}

// ---------------------------------------------------------------- the server

struct Caller {
    int handle = -1;
    bool connected = false;                // else a place listening for the next caller
    bool told = false;                     // has been told the number on offer
    bool named = false;                    // gave his name and was answered "ACKNAME"
    Clock::time_point since;               // arrived, told, or named: his time runs from here
    uint8_t name[NAME_SENT_MAX + 1] = {};  // one byte more shows a caller who says too much
    int nameBytes = 0;
    char address[PEER_ADDRESS_MAX] = "?";
};

// A connection to a play port, until it shows whose it is.
struct Candidate {
    int handle = -1;
    Clock::time_point since;
    char address[PEER_ADDRESS_MAX] = "?";
    uint8_t reply[ACKCON_LENGTH] = {};  // once the settings are sent: his answer so far
    int replyBytes = 0;
};

struct Seat {
    // The one place where the lobby knows that number p was given to the
    // machine at `address`: set when the door's caller takes the number,
    // cleared when the number is given back.
    bool joined = false;
    Clock::time_point joinedAt;
    Clock::time_point waitFrom;  // his play connection is awaited from here
    // A connection from his address closed at once: he left, unless
    // another of his comes within PROBE_TIME.
    bool mayHaveLeft = false;
    Clock::time_point mayHaveLeftAt;
    char address[PEER_ADDRESS_MAX] = "";
    Candidate candidates[CANDIDATES_MAX];
};

Caller callers[CALLERS_MAX];
Seat seats[MAX_PLAYERS + 1];
// When the door last said that a crowd from one address made room: a flood
// of callers is named once a second, not once a caller.
Clock::time_point crowdSaid;

// When the settings went out (the server) or came (a client): the key
// prompt's time runs from here.
Clock::time_point settingsMoment;

// The door's state, with the rest of the network game's.
const statelist stateList{{STATE(callers), STATE(seats), STATE(crowdSaid), STATE(settingsMoment)}};

// One turn of a server's wait: at most one every TURN_MIN.
void paceTurn(Clock::time_point turnStart) {
    const auto spent = Clock::now() - turnStart;
    if (spent < TURN_MIN) std::this_thread::sleep_for(TURN_MIN - spent);
}

int joinedCount() {
    int n = 0;
    for (int p = 2; p <= numPlayers; ++p) n += seats[p].joined ? 1 : 0;
    return n;
}

void printJoined() {
    const int n = joinedCount();
    pilotsJoined = static_cast<int16_t>(n + 1);
    printLine("%d%s", n, n == 1 ? " player connected.\n" : " players connected.\n");
}

// The lowest player number nobody holds; 0 when every number is taken.
int freeNumber() {
    for (int p = 2; p <= numPlayers; ++p) {
        if (!seats[p].joined) return p;
    }
    return 0;
}

void peerOf(int handle, char (&address)[PEER_ADDRESS_MAX]) {
    if (tcpKit.peerAddress(handle, address, PEER_ADDRESS_MAX) < 0) std::strcpy(address, "?");
}

void letGo(Caller& c, const char* why) {
    if (why != nullptr) printLine("A caller at %s %s\n", c.address, why);
    tcpKit.close(c.handle);
    c = Caller{};
}

// Keeps one place listening at the door while a number is free and there
// is room for another caller.
void keepDoorOpen() {
    if (freeNumber() == 0) return;
    Caller* place = nullptr;
    for (Caller& c : callers) {
        if (c.handle >= 0 && !c.connected) return;  // one listens already
        if (c.handle < 0 && place == nullptr) place = &c;
    }
    if (place == nullptr) return;
    int16_t h = -1;
    listenOrStop(&h, LOBBY_PORT);
    place->handle = h;
    if (netDebug) std::printf("Before CONOPEN comm_port = %d\n", h);
}

Caller* callerOf(int handle) {
    for (Caller& c : callers) {
        if (c.handle == handle) return &c;
    }
    return nullptr;
}

// A caller just come: at most CALLERS_PER_ADDRESS wait from one address,
// the newest kept (a pilot who comes after a crowd from his own machine
// still finds a place).
void limitPerAddress(const Caller& newcomer) {
    int count = 0;
    Caller* oldest = nullptr;
    for (Caller& c : callers) {
        if (!c.connected || std::strcmp(c.address, newcomer.address) != 0) continue;
        ++count;
        if (&c != &newcomer && !c.named && (oldest == nullptr || c.since < oldest->since))
            oldest = &c;
    }
    if (count <= CALLERS_PER_ADDRESS || oldest == nullptr) return;
    const Clock::time_point now = Clock::now();
    const bool say = now - crowdSaid >= std::chrono::seconds(1);
    if (say) crowdSaid = now;
    letGo(*oldest, say ? "made room for a newer caller from the same address." : nullptr);
}

// A play port's listener took a peer: he becomes a candidate, and the port
// listens again at once.
void takeCandidate(int p) {
    Seat& seat = seats[p];
    Candidate* place = nullptr;
    for (Candidate& k : seat.candidates) {
        if (k.handle < 0) {
            place = &k;
            break;
        }
    }
    if (place == nullptr) {
        // Full: the oldest that is not from the pilot's address makes room,
        // else the oldest of all.
        for (Candidate& k : seat.candidates) {
            const bool his = seat.joined && std::strcmp(k.address, seat.address) == 0;
            const bool placeHis =
                place != nullptr && seat.joined && std::strcmp(place->address, seat.address) == 0;
            if (place == nullptr || (placeHis && !his) ||
                (placeHis == his && k.since < place->since))
                place = &k;
        }
        printLine(
            "A connection from %s to the play port of player %d was closed: too many "
            "connections to that port.\n",
            place->address, p);
        tcpKit.close(place->handle);
    }
    *place = Candidate{};
    place->handle = playConnections[p];
    place->since = Clock::now();
    peerOf(place->handle, place->address);
    listenOrStop(&playConnections[p], playerPort(p));
}

// Every event is taken here: the opened events of the door and the play
// ports; the rest are only news that the reads and statuses below find.
void takeEvents() {
    int eventClass = 0;
    int data = 0;
    // A kit may queue a data event again while bytes wait: only so many
    // are taken a turn.
    for (int turn = 0; turn < 4 * KIT_MAX_CONNECTIONS; ++turn) {
        const int event = tcpKit.takeEvent(EVENT_CLASS_CONNECTION, &eventClass, &data);
        if (event == 0) break;
        if (event != CONOPEN) continue;
        tcpKit.cancelTimer(EVENT_CLASS_CONNECTION, CONTIMEOUT, data);
        if (netDebug) std::printf("Event= %d Data= %d \n", event, data);
        for (int p = 2; p <= numPlayers; ++p) {
            if (data == playConnections[p]) takeCandidate(p);
        }
        Caller* c = callerOf(data);
        if (c == nullptr || c->connected) continue;
        c->connected = true;
        c->since = Clock::now();
        peerOf(c->handle, c->address);
        if (netDebug) std::printf("After CONOPEN comm_port = %d\n", c->handle);
        limitPerAddress(*c);
    }
}

void tell(Caller& c, int p) {
    if (sendText(c.handle, "Player Num= %d", p) < 0) {
        letGo(c, "left the lobby before giving a name.");
        return;
    }
    c.told = true;
    c.since = Clock::now();
}

// Whether every place at the door holds a caller.
bool doorFull() {
    for (const Caller& c : callers) {
        if (c.handle < 0 || !c.connected) return false;
    }
    return true;
}

// The number on offer goes to the oldest caller first, and to every caller
// once the told ones have not given a whole name for a while (silent or
// dribbling), or at once when the door is crowded.
void tellCallers(int p) {
    Caller* oldest = nullptr;
    bool anyTold = false;
    Clock::time_point firstTold = Clock::now();
    for (Caller& c : callers) {
        if (!c.connected) continue;
        if (c.named) return;  // a pilot is giving his model: the number is his
        if (c.told) {
            anyTold = true;
            if (c.since < firstTold) firstTold = c.since;
        } else if (oldest == nullptr || c.since < oldest->since) {
            oldest = &c;
        }
    }
    if (oldest == nullptr) return;
    const bool crowded = doorFull();
    if (!anyTold && !crowded) {
        tell(*oldest, p);
        return;
    }
    if (!crowded && Clock::now() - firstTold < TELL_OTHERS_AFTER) return;
    for (Caller& c : callers) {
        if (c.connected && !c.told) tell(c, p);
    }
}

void joinSeat(Caller& winner, int p) {
    takeName(configInfo.names[p], winner.name);
    copyName(playerNames[p], configInfo.names[p]);
    if (netDebug) {
        char shown[NAME_SENT_MAX * 4 + 1];
        terminalSafeName(shown, configInfo.names[p], NAME_SENT_MAX);
        std::printf("Received name is: %s..\n", shown);
    }
    Seat& seat = seats[p];
    seat.joined = true;
    seat.joinedAt = Clock::now();
    seat.waitFrom = seat.joinedAt;
    std::memcpy(seat.address, winner.address, sizeof seat.address);
    if (playPortGiven != nullptr) playPortGiven(playerPort(p), seat.address);
}

// Whether a caller not yet told has spoken (a client of ours waits for its
// number) or hung up (a port scan).
const char* untoldTrouble(Caller& c) {
    if (tcpKit.status(c.handle) != 0) return "left the lobby before giving a name.";
    uint8_t byte = 0;
    const int n = tcpKit.read(c.handle, &byte, 1);
    if (n < 0) return "left the lobby before giving a name.";
    if (n > 0) return "spoke before it was told a number and was let go.";
    return nullptr;
}

// What the callers said since the last look: names, models, closes; and
// who has waited too long.
void hearCallers(int p) {
    const Clock::time_point now = Clock::now();
    int listening = 0;
    for (Caller& c : callers) listening += (c.handle >= 0 && !c.connected) ? 1 : 0;
    for (Caller& c : callers) {
        if (!c.connected) continue;
        if (!c.told) {
            // A caller not yet told only waits.
            if (const char* why = untoldTrouble(c)) letGo(c, why);
            continue;
        }
        if (!c.named) {
            const int n =
                tcpKit.read(c.handle, c.name + c.nameBytes, NAME_SENT_MAX + 1 - c.nameBytes);
            if (n < 0) {
                letGo(c, "left the lobby before giving a name.");
                continue;
            }
            c.nameBytes += n;
            if (c.nameBytes > NAME_SENT_MAX) {
                letGo(c, "said more than a name and was let go.");
                continue;
            }
            if (c.nameBytes < NAME_SENT_MAX) {
                if (now - c.since >= CALLER_WAIT) {
                    letGo(c, "gave no name in 5 seconds and was let go.");
                } else if (c.nameBytes == 0 && listening == 0 && now - c.since >= CROWD_SILENCE) {
                    letGo(c, "said nothing and was let go to make room at the door.");
                }
                continue;
            }
            // The first to give his whole name is answered; the others
            // told the number wait until it is taken.
            bool another = false;
            for (const Caller& other : callers)
                another = another || (other.connected && other.named);
            if (another) continue;
            if (sendText(c.handle, "%s", ACKNAME) < 0) {
                letGo(c, "left the lobby before giving a ship model.");
                continue;
            }
            c.named = true;
            c.since = now;
            continue;
        }
        uint8_t reply[REPLY_MAX];
        const int n = tcpKit.read(c.handle, reply, REPLY_MAX);
        if (n < 0) {
            letGo(c, "left the lobby before giving a ship model.");
        } else if (n == 0) {
            if (now - c.since >= MODEL_WAIT)
                letGo(c, "gave no ship model in 2 seconds and was let go.");
        } else {
            if (netDebug) {
                char safe[REPLY_MAX * 4 + 1];
                terminalSafeName(safe, reinterpret_cast<const char*>(reply),
                                 static_cast<std::size_t>(n));
                std::printf("received %s\n", safe);
            }
            int model = 0;
            char problem[MESSAGE_MAX];
            parseShipModel(reply, static_cast<std::size_t>(n), &model, problem, sizeof problem);
            joinSeat(c, p);
            configInfo.shipTypes[p] = static_cast<int16_t>(model);
            letGo(c, nullptr);
            // Whoever else was told this number must ask again.
            for (Caller& other : callers) {
                if (other.connected && other.told) letGo(other, nullptr);
            }
            printJoined();
            return;
        }
    }
}

bool isHis(const Seat& seat, const Candidate& k) {
    return seat.joined && std::strcmp(k.address, seat.address) == 0;
}

void closeCandidate(Candidate& k) {
    tcpKit.close(k.handle);
    k = Candidate{};
}

void refuseCandidate(Candidate& k, int p, const char* why) {
    printLine("A connection from %s to the play port of player %d was closed: %s\n", k.address, p,
              why);
    closeCandidate(k);
}

// Gives a number back: the pilot left before play began.
void freeSeat(int p, const char* why) {
    char shown[NAME_SENT_MAX * 4 + 1];
    terminalSafeName(shown, playerNames[p], NAME_SENT_MAX);
    printLine("Player %d (%s) %s\n", p, shown, why);
    Seat& seat = seats[p];
    for (Candidate& k : seat.candidates) {
        if (k.handle >= 0) closeCandidate(k);
    }
    seat = Seat{};
    if (playPortGiven != nullptr) playPortGiven(playerPort(p), nullptr);
    std::memset(configInfo.names[p], 0, sizeof configInfo.names[p]);
    std::memset(playerNames[p], 0, sizeof playerNames[p]);
    configInfo.shipTypes[p] = 0;
    printJoined();
}

// The play ports: each keeps the candidates that may be its pilot's client
// and goes on listening; a pilot whose own play connection closes, or who
// never opens one, gives his number back.
void watchPlayPorts() {
    const Clock::time_point now = Clock::now();
    for (int p = 2; p <= numPlayers; ++p) {
        Seat& seat = seats[p];
        bool hisOpen = false;
        bool hisLeft = false;
        for (Candidate& k : seat.candidates) {
            if (k.handle < 0) continue;
            if (tcpKit.status(k.handle) != 0) {
                // Hung up. Open a while: the pilot himself, who left. Closed
                // at once: a probe, or he left as soon as he came; which
                // one shows when no other connection of his comes within
                // PROBE_TIME.
                if (isHis(seat, k)) {
                    if (now - k.since >= PROBE_TIME) {
                        hisLeft = true;
                    } else if (!seat.mayHaveLeft) {
                        seat.mayHaveLeft = true;
                        seat.mayHaveLeftAt = now;
                    }
                    seat.waitFrom = now;
                }
                closeCandidate(k);
                continue;
            }
            uint8_t byte = 0;
            if (tcpKit.read(k.handle, &byte, 1) != 0) {
                refuseCandidate(k, p, "it spoke before the settings were sent.");
                continue;
            }
            if (!seat.joined) {
                if (now - k.since >= CALLER_WAIT)
                    refuseCandidate(k, p, "no pilot has that number yet.");
                continue;
            }
            if (!isHis(seat, k)) {
                refuseCandidate(k, p, "that port waits for another machine.");
                continue;
            }
            hisOpen = true;
        }
        if (hisOpen) seat.mayHaveLeft = false;
        if (!seat.joined || hisOpen) continue;
        hisLeft = hisLeft || (seat.mayHaveLeft && now - seat.mayHaveLeftAt >= PROBE_TIME);
        if (hisLeft) {
            freeSeat(p, "left before play began.");
        } else if (now - seat.waitFrom >= PLAY_OPEN_WAIT) {
            freeSeat(p, "did not open his play connection and was let go.");
        }
    }
}

bool everyoneIn() {
    connectedCount = 0;
    for (int p = 2; p <= numPlayers; ++p) {
        const Seat& seat = seats[p];
        bool in = false;
        for (const Candidate& k : seat.candidates) in = in || (k.handle >= 0 && isHis(seat, k));
        if (!in) continue;
        ++connectedCount;
        if (netDebug) std::printf("Player %d connected %d total \n", p, connectedCount);
    }
    return connectedCount == numPlayers - 1;
}

// The whole door and the play ports until every number has its pilot and
// every pilot his play connection.
void gatherPlayers() {
    for (Caller& c : callers) c = Caller{};
    for (Seat& seat : seats) seat = Seat{};
    for (;;) {
        const Clock::time_point turn = Clock::now();
        keepDoorOpen();
        tcpKit.poll(0);
        takeEvents();
        const int p = freeNumber();
        if (p != 0) tellCallers(p);
        hearCallers(p);
        watchPlayPorts();
        if (freeNumber() == 0 && everyoneIn()) break;
        paceTurn(turn);
    }
    // The door closes: callers still waiting are closed on, and so is every
    // later one, which tells a late pilot that the game has begun.
    for (Caller& c : callers) {
        if (c.handle >= 0) letGo(c, nullptr);
    }
    tcpKit.refuse(LOBBY_PORT);
}

// Step 8 for every client at once: the settings block to each play
// connection that may be his, then the first of them to answer "ACKCON"
// (other replies are ignored) is his for the game. A pilot none of whose
// connections answers within SETTINGS_WAIT (his machine paused, or gone at
// this moment) is let go with a line naming him, and the game begins
// without him: his connection is -1 and the exchange has a drone fly his
// ship from the first frame, as for a pilot lost in play, so that the
// others, who already hold the settings with his name, are not kept
// waiting and need nothing new on the wire.
void sendSettings() {
    settingsMoment = Clock::now();
    uint8_t block[CONFIG_SIZE];
    writeConfig(block, configInfo);
    for (int p = 2; p <= numPlayers; ++p) {
        // The port takes nobody more.
        tcpKit.close(playConnections[p]);
        playConnections[p] = -1;
        for (Candidate& k : seats[p].candidates) {
            if (k.handle < 0) continue;
            if (sendBlock(k.handle, block, static_cast<int>(CONFIG_SIZE)) < 0) closeCandidate(k);
        }
        if (netDebug) std::printf("Sent configInfo to player %d \n", p);
    }
    const Clock::time_point deadline = Clock::now() + SETTINGS_WAIT;
    bool settled[MAX_PLAYERS + 1] = {};
    int waiting = numPlayers - 1;
    while (waiting > 0) {
        const Clock::time_point turn = Clock::now();
        tcpKit.poll(0);
        int eventClass = 0;
        int data = 0;
        for (int i = 0; i < 4 * KIT_MAX_CONNECTIONS; ++i) {
            if (tcpKit.takeEvent(EVENT_CLASS_CONNECTION, &eventClass, &data) == 0) break;
        }
        waiting = 0;
        for (int p = 2; p <= numPlayers; ++p) {
            if (settled[p]) continue;
            bool any = false;
            for (Candidate& k : seats[p].candidates) {
                if (k.handle < 0) continue;
                const int n =
                    tcpKit.read(k.handle, k.reply + k.replyBytes, ACKCON_LENGTH - k.replyBytes);
                if (n < 0) {
                    closeCandidate(k);
                    continue;
                }
                any = true;
                k.replyBytes += n;
                if (k.replyBytes < ACKCON_LENGTH) continue;
                k.replyBytes = 0;
                if (std::memcmp(k.reply, ACKCON, ACKCON_LENGTH) != 0) continue;
                playConnections[p] = static_cast<int16_t>(k.handle);
                settled[p] = true;
                k = Candidate{};
                for (Candidate& other : seats[p].candidates) {
                    if (other.handle >= 0) closeCandidate(other);
                }
                break;
            }
            if (settled[p]) continue;
            if (!any) {
                char shown[NAME_SENT_MAX * 4 + 1];
                terminalSafeName(shown, playerNames[p], NAME_SENT_MAX);
                printLine("Player %d (%s) left as the game began; it begins without him.\n", p,
                          shown);
                settled[p] = true;
                continue;
            }
            ++waiting;
        }
        if (waiting == 0) break;
        if (Clock::now() >= deadline) {
            for (int p = 2; p <= numPlayers; ++p) {
                if (settled[p]) continue;
                char shown[NAME_SENT_MAX * 4 + 1];
                terminalSafeName(shown, playerNames[p], NAME_SENT_MAX);
                printLine(
                    "Player %d (%s) stopped answering and was let go after 5 seconds; "
                    "the game begins without him.\n",
                    p, shown);
                for (Candidate& k : seats[p].candidates) {
                    if (k.handle >= 0) closeCandidate(k);
                }
            }
            break;
        }
        paceTurn(turn);
    }
}

// ---------------------------------------------------------------- the client

enum class LobbyTalk { joined, closedBeforeNumber, closedAfterNumber };

// The server's name as it was given (a command-line word, or a word of an
// option file such as defaults.swk), its control bytes escaped for the
// terminal.
std::string shownHost(const char* serverHost) { return printable(serverHost); }

// A server named "ws://HOST:PORT/" is reached through its web port, which
// its name already says: the game's TCP port and --port-base are not what
// the player should check then.
bool throughWebPort(const char* serverHost) { return std::strncmp(serverHost, "ws://", 5) == 0; }

// "HOST (TCP port N)", or the web server's name as given.
std::string whereCalled(const char* serverHost) {
    if (throughWebPort(serverHost)) return shownHost(serverHost);
    return shownHost(serverHost) + " (TCP port " + std::to_string(tcpKit.tcpPort(LOBBY_PORT)) + ")";
}

// The client's lobby connection up to the server's first word: the open is
// tried again every second while no server answers. Returns the handle,
// or -1 when the server closed on it before saying anything.
// What the client has said of a server that does not answer, across its
// tries: one line, then a reminder every ten seconds.
struct Knocking {
    Clock::time_point firstTry = Clock::now();
    Clock::time_point lastSaid{};
    bool said = false;
};

int openLobby(const hostrecord* host, Knocking& k, const char* serverHost) {
    for (;;) {
        refusalsHidden = 1;
        const int c = openConnection(host, LOBBY_PORT, LOBBY_PORT);
        refusalsHidden = 0;
        if (c >= 0) {
            // The server tells a caller his number at once, or within
            // seconds when other callers are at its door (a caller silent
            // there is let go within a few seconds, a seat not taken up is
            // free again within ten): a server silent for longer has
            // stopped, though the system took the call.
            ServerWatch told;
            told.kind = Watch::reply;
            for (;;) {
                keepWatch(told);
                tcpKit.poll(0);
                int eventClass = 0;
                int data = 0;
                const int event = nextEvent(EVENT_CLASS_CONNECTION, &eventClass, &data);
                if (event == 0) {
                    lobbyIdle();
                    continue;
                }
                if (data != c) {
                    tcpKit.postEvent(eventClass, event, data);
                    lobbyIdle();
                    continue;
                }
                if (event == CONDATA) {
                    // Back to the queue for the read to find.
                    tcpKit.postEvent(eventClass, event, data);
                    return c;
                }
                if (event == CONCLOSE) break;
            }
            tcpKit.close(c);
            return -1;
        }
        const Clock::time_point now = Clock::now();
        Clock::time_point& lastSaid = k.lastSaid;
        bool& said = k.said;
        const Clock::time_point firstTry = k.firstTry;
        if (!said) {
            std::fprintf(stderr, "No game server answers at %s yet; trying again every second.%s\n",
                         whereCalled(serverHost).c_str(),
                         throughWebPort(serverHost)
                             ? ""
                             : " Every machine of a game must have the same --port-base.");
            said = true;
            lastSaid = now;
        } else if (now - lastSaid >= std::chrono::seconds(NO_SERVER_REMINDER_SECONDS)) {
            const auto waited =
                std::chrono::duration_cast<std::chrono::seconds>(now - firstTry).count();
            std::fprintf(stderr, "Still no game server at %s after %lld seconds.\n",
                         whereCalled(serverHost).c_str(), static_cast<long long>(waited));
            lastSaid = now;
        }
        std::fflush(stderr);
        tcpKit.poll(1);
    }
}

// Steps 4 to 8 on the lobby connection.
LobbyTalk talkToLobby(const hostrecord* host, Knocking& knocking, const char* serverHost,
                      int16_t shipType) {
    const int c = openLobby(host, knocking, serverHost);
    if (c < 0) return LobbyTalk::closedBeforeNumber;

    // "Player Num= %d" in one read, however the transport cuts it: shown as
    // one line.
    uint8_t text[PLAYER_NUM_TEXT_MAX + 1];
    int n = 0;
    // The rest of the number, as quickly.
    ServerWatch told;
    told.kind = Watch::reply;
    while (n < PLAYER_NUM_PREFIX_LENGTH + 1) {
        const int got = readSome(c, text + n, PLAYER_NUM_TEXT_MAX - n, false, &told);
        if (got < 0) {
            tcpKit.close(c);
            if (n == 0) return LobbyTalk::closedBeforeNumber;
            fatalError("the server left the lobby.");
        }
        n += got;
    }
    if (netDebug) {
        char safe[PLAYER_NUM_TEXT_MAX * 4 + 1];
        terminalSafeName(safe, reinterpret_cast<const char*>(text), static_cast<std::size_t>(n));
        std::printf("received %s\n", safe);
    }
    int player = 0;
    char problem[MESSAGE_MAX];
    if (!parsePlayerNumber(text, static_cast<std::size_t>(n), &player, problem, sizeof problem)) {
        fatalError("the server %s %s", shownHost(serverHost).c_str(), problem);
    }
    playerNumber = static_cast<int16_t>(player);
    if (netDebug) std::printf("Received that I am player %d \n", playerNumber);

    // The first 10 bytes of the name buffer: the name, then zeros.
    uint8_t name[NAME_SENT_MAX];
    std::memcpy(name, pilotName, NAME_SENT_MAX);
    sendBlock(c, name, NAME_SENT_MAX);

    uint8_t ack[sizeof ACKNAME - 1];
    int got = 0;
    ServerWatch named;
    named.kind = Watch::reply;
    while (got < static_cast<int>(sizeof ack)) {
        const int m = readSome(c, ack + got, static_cast<int>(sizeof ack) - got, true, &named);
        if (m < 0) {
            // Another pilot took this number first.
            tcpKit.close(c);
            return LobbyTalk::closedAfterNumber;
        }
        got += m;
    }
    if (netDebug && std::memcmp(ack, ACKNAME, sizeof ack) == 0) std::printf("ACKNAME received.\n");

    sendText(c, "%d", shipType);
    tcpKit.close(c);
    return LobbyTalk::joined;
}

}  // namespace

int keyPromptWaitLeftMs() {
    if (!networkGame) return -1;
    const auto left =
        std::chrono::milliseconds(KEY_PROMPT_WAIT_MS) - (Clock::now() - settingsMoment);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
    return ms <= 0 ? 0 : static_cast<int>(ms);
}

void takeName(char (&slot)[NAME_SLOT_SIZE], const uint8_t* bytes) {
    std::memset(slot, 0, sizeof slot);
    for (int i = 0; i < NAME_SENT_MAX && bytes[i] != 0; ++i) slot[i] = static_cast<char>(bytes[i]);
}

bool parsePlayerNumber(const uint8_t* text, std::size_t length, int* player, char* message,
                       std::size_t cap) {
    char buffer[PLAYER_NUM_TEXT_MAX + 1];
    const std::size_t n = length < PLAYER_NUM_TEXT_MAX ? length : PLAYER_NUM_TEXT_MAX;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    // The pattern "Player Num= %d": the words, then blanks, then a number.
    constexpr std::size_t WORDS = sizeof "Player Num=" - 1;
    char* end = nullptr;
    const long value = n >= WORDS && std::memcmp(buffer, "Player Num=", WORDS) == 0
                           ? std::strtol(buffer + WORDS, &end, 10)
                           : 0;
    if (end == nullptr || end == buffer + WORDS) {
        char quoted[24 * 4 + 3];
        quoteText(quoted, sizeof quoted, text, n);
        std::snprintf(message, cap, "sent %s instead of a player number.", quoted);
        return false;
    }
    if (value < 2 || value > MAX_PLAYERS) {
        std::snprintf(message, cap, "sent player number %ld; player numbers are 2 to %d.", value,
                      MAX_PLAYERS);
        return false;
    }
    *player = static_cast<int>(value);
    return true;
}

bool parseShipModel(const uint8_t* text, std::size_t length, int* model, char*, std::size_t) {
    // The decimal number at the start of the bytes received, as a 16-bit
    // value; no number is 0. Any model travels: one the renderer does not
    // know is drawn as its last.
    char buffer[REPLY_MAX + 1];
    const std::size_t n = length < REPLY_MAX ? length : REPLY_MAX;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    const long long value = std::strtoll(buffer, nullptr, 10);
    *model = static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long long>(value)));
    return true;
}

bool checkSettings(configstruct* settings, int ownPlayer, char* message, std::size_t cap) {
    const int count = settings->playerCount;
    if (count < 2 || count > MAX_PLAYERS || count < ownPlayer) {
        std::snprintf(message, cap,
                      "sent a player count of %d; player %d expects %d to %d players.", count,
                      ownPlayer, ownPlayer > 2 ? ownPlayer : 2, MAX_PLAYERS);
        return false;
    }
    for (auto& name : settings->names) {
        std::memset(name + NAME_SENT_MAX, 0, NAME_SLOT_SIZE - NAME_SENT_MAX);
    }
    return true;
}

void abandonLobby() {
    std::fflush(stdout);
    std::fputs("\nGame abandoned: the lobby was left before play began.\n", stderr);
    std::fflush(stderr);
    tcpKit.shutdown();
    std::exit(1);
}

int16_t serverLobby(int16_t shipType) {
    numPlayers = configInfo.playerCount;
    universeSeed = configInfo.randomSeed;
    copyName(playerNames[1], pilotName);
    copyName(configInfo.names[1], pilotName);
    configInfo.shipTypes[1] = shipType;

    networkGame = configInfo.playerCount != 1 ? 1 : 0;
    if (configInfo.playerCount == 1) return 1;

    lobbyUnderway = 1;
    startNetwork();

    // The play ports listen before the first client is taken, so that each
    // client's play open finds its port waiting.
    for (int p = 2; p <= numPlayers; ++p) listenOrStop(&playConnections[p], playerPort(p));

    printLine("Waiting for players to join...\n");
    gatherPlayers();
    sendSettings();

    // The ship slots no pilot takes are flown by the server as drones.
    for (int s = numPlayers; s < SHIP_SLOTS; ++s) {
        netships.ship[s].kind = KIND_DRONE;
        netships.ship[s].hitBits = 0;
    }

    std::printf("netshipstruct=%d, myshipstruct=%d, netships=%d.\n", static_cast<int>(NETSHIP_SIZE),
                static_cast<int>(MYSHIP_SIZE), static_cast<int>(NETSHIPS_SIZE));
    std::fflush(stdout);
    return 0;
}

void clientLobby(const char* serverHost, int16_t shipType) {
    lobbyUnderway = 1;
    startNetwork();
    const hostrecord* host = resolveHost(serverHost);
    if (host == nullptr) fatalError("domain lookup failed for %s.", shownHost(serverHost).c_str());

    const char* peer = "the server";
    int closedBeforeNumber = 0;
    int tries = 0;
    Knocking knocking;
    for (;;) {
        const LobbyTalk talk = talkToLobby(host, knocking, serverHost, shipType);
        if (talk == LobbyTalk::joined) break;
        if (talk == LobbyTalk::closedBeforeNumber && ++closedBeforeNumber > 1) {
            std::fflush(stdout);
            std::fprintf(stderr, "\nThe game at %s has already begun or is full.\n",
                         shownHost(serverHost).c_str());
            std::fflush(stderr);
            tcpKit.shutdown();
            std::exit(1);
        }
        if (++tries >= LOBBY_TRIES_MAX)
            fatalError("the server %s keeps closing on this pilot.", shownHost(serverHost).c_str());
        tcpKit.poll(1);
    }

    printLine("Connected to server,  waiting for other players to join...\n");

    // The play port listens from the start of the server's lobby, so a
    // refusal here is rare; the open is simply tried again.
    // A port that refuses for SERVER_SILENCE_SECONDS belongs to a server
    // that has left.
    serverConnection = -1;
    const Clock::time_point opening = Clock::now();
    do {
        serverConnection = static_cast<int16_t>(
            openConnection(host, playerPort(playerNumber), playerPort(playerNumber)));
        tcpKit.poll(1);
        if (serverConnection == -1 && Clock::now() - opening >= SERVER_SILENCE) {
            fatalError("%s left the lobby.", peer);
        }
    } while (serverConnection == -1);

    // This wait lasts until the last player has joined the server, minutes
    // perhaps: it has no limit of its own. Only a server machine that no
    // longer answers the finder's question is given up on.
    uint8_t block[CONFIG_SIZE];
    ServerWatch others;
    others.kind = Watch::server;
    others.server = host;
    gather(serverConnection, block, static_cast<int>(CONFIG_SIZE), peer, &others);
    if (serverProbe.done != nullptr) serverProbe.done();
    settingsMoment = Clock::now();
    configstruct settings{};
    readConfig(block, settings);
    char problem[MESSAGE_MAX];
    if (!checkSettings(&settings, playerNumber, problem, sizeof problem)) {
        fatalError("the server %s %s", shownHost(serverHost).c_str(), problem);
    }
    configInfo = settings;
    sendText(serverConnection, "%s", ACKCON);

    for (int p = 1; p <= configInfo.playerCount; ++p) copyName(playerNames[p], configInfo.names[p]);

    numPlayers = configInfo.playerCount;
    universeSeed = configInfo.randomSeed;
}

}  // namespace starwake
