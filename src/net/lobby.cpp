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

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/game.h"
#include "core/options.h"
#include "net/connection.h"
#include "sim/records.h"

namespace starwake {

namespace {

constexpr const char PLAYER_NUM_PREFIX[] = "Player Num= ";
constexpr int PLAYER_NUM_PREFIX_LENGTH = sizeof PLAYER_NUM_PREFIX - 1;  // 12
constexpr int PLAYER_NUM_TEXT_MAX = 100;
constexpr int REPLY_MAX = 10;
constexpr const char ACKNAME[] = "ACKNAME";
constexpr const char ACKCON[] = "ACKCON";
constexpr int ACKCON_LENGTH = sizeof ACKCON - 1;
constexpr int MESSAGE_MAX = 160;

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
    char safe[25];
    terminalSafeName(safe, raw, 24);
    std::snprintf(out, cap, "\"%s\"", safe);
}

// Part of a lobby message from the peer: the read of the connection helpers
// as it stands before play, where it has no time limit (the same -X lines,
// what was received shown with its control characters replaced), with one
// change: a peer whose connection closes has left the lobby rather than
// keeping this machine waiting for ever. A stop asked for on this
// machine abandons the wait (the kit pumps the host while it waits).
int receiveSome(int handle, uint8_t* buffer, int max, const char* peer) {
    tcpKit.push(handle);
    for (;;) {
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
            if (netDebug) {
                char safe[PLAYER_NUM_TEXT_MAX + CONFIG_SIZE + 1];
                terminalSafeName(safe, reinterpret_cast<const char*>(buffer),
                                 static_cast<std::size_t>(n));
                std::printf("received %s\n", safe);
            }
            return n;
        }
        if (n < 0 || event == CONCLOSE) break;
    }
    fatalError("%s left the lobby.", peer);
}

// A whole block of a lobby message, however the transport cuts it.
void gather(int handle, uint8_t* buffer, int length, const char* peer) {
    int got = 0;
    while (got < length) got += receiveSome(handle, buffer + got, length - got, peer);
}

void listenOrStop(int16_t* handle, int port) {
    const int h = tcpKit.listen(port);
    if (h < 0) fatalError("cannot listen on port %d.", port);
    *handle = static_cast<int16_t>(h);
}

// Step 6.2: wait for the client on the lobby port. Every event taken here is
// consumed, the play ports' opened events too; their status tells later.
void waitForLobbyClient(int c) {
    for (;;) {
        tcpKit.poll(0);
        int eventClass = 0;
        int data = 0;
        const int event = tcpKit.takeEvent(EVENT_CLASS_CONNECTION, &eventClass, &data);
        if (event == 0) {
            lobbyIdle();
            continue;
        }
        if (event == CONOPEN) tcpKit.cancelTimer(EVENT_CLASS_CONNECTION, CONTIMEOUT, data);
        if (netDebug) std::printf("Event= %d Data= %d \n", event, data);
        if (event == CONOPEN && data == c) return;
    }
}

// Steps 6.4 to 6.8 with player p on lobby connection c.
void takePlayer(int c, int p) {
    char peer[32];
    std::snprintf(peer, sizeof peer, "player %d", p);

    sendText(c, "Player Num= %d", p);

    uint8_t name[NAME_SENT_MAX];
    gather(c, name, NAME_SENT_MAX, peer);
    takeName(configInfo.names[p], name);
    copyName(playerNames[p], configInfo.names[p]);
    if (netDebug) {
        char shown[NAME_SENT_MAX + 1];
        terminalSafeName(shown, configInfo.names[p], NAME_SENT_MAX);
        std::printf("Received name is: %s..\n", shown);
    }

    sendText(c, "%s", ACKNAME);

    uint8_t reply[REPLY_MAX];
    // The number comes in one piece, and nothing follows it until this side
    // answers.
    const int n = receiveSome(c, reply, REPLY_MAX, peer);
    int model = 0;
    char problem[MESSAGE_MAX];
    if (!parseShipModel(reply, static_cast<std::size_t>(n), &model, problem, sizeof problem)) {
        fatalError("%s %s", peer, problem);
    }
    configInfo.shipTypes[p] = static_cast<int16_t>(model);

    tcpKit.close(c);
}

// Step 7: every client's play connection established. No time limit.
void waitForPlayConnections() {
    for (;;) {
        tcpKit.poll(0);
        connectedCount = 0;
        for (int p = 2; p <= numPlayers; ++p) {
            if (tcpKit.status(playConnections[p]) == 0) {
                ++connectedCount;
                if (netDebug) std::printf("Player %d connected %d total \n", p, connectedCount);
            }
        }
        if (connectedCount == numPlayers - 1) return;
        lobbyIdle();
    }
}

// Step 8 for one client: the settings block, then its "ACKCON" (other
// replies are ignored).
void sendSettings(int p) {
    char peer[32];
    std::snprintf(peer, sizeof peer, "player %d", p);
    uint8_t block[CONFIG_SIZE];
    writeConfig(block, configInfo);
    sendBlock(playConnections[p], block, static_cast<int>(CONFIG_SIZE));
    if (netDebug) std::printf("Sent configInfo to player %d \n", p);
    uint8_t reply[ACKCON_LENGTH];
    do {
        tcpKit.poll(0);
        gather(playConnections[p], reply, ACKCON_LENGTH, peer);
    } while (std::memcmp(reply, ACKCON, ACKCON_LENGTH) != 0);
}

// The client's lobby connection up to the server's first word: the open is
// tried again every second while no server answers, or while the server,
// busy with another client, drops the connection before it speaks.
int openLobby(const hostrecord* host) {
    for (;;) {
        const int c = openConnection(host, LOBBY_PORT, LOBBY_PORT);
        if (c >= 0) {
            for (;;) {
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
                    // Back to the queue for receive to find.
                    tcpKit.postEvent(eventClass, event, data);
                    return c;
                }
                if (event == CONCLOSE) break;
            }
            tcpKit.close(c);
        }
        std::fprintf(stderr, "No game server answers at %s yet; trying again in a second.\n",
                     serverHost);
        std::fflush(stderr);
        tcpKit.poll(1);
    }
}

}  // namespace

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
        char quoted[40];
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

bool parseShipModel(const uint8_t* text, std::size_t length, int* model, char* message,
                    std::size_t cap) {
    char buffer[REPLY_MAX + 1];
    const std::size_t n = length < REPLY_MAX ? length : REPLY_MAX;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    char* end = nullptr;
    const long value = std::strtol(buffer, &end, 10);
    if (end == buffer || value < SHIP_MODEL_MIN || value > SHIP_MODEL_MAX) {
        char quoted[40];
        quoteText(quoted, sizeof quoted, text, n);
        std::snprintf(message, cap, "sent ship model %s; ship models are %d to %d.", quoted,
                      SHIP_MODEL_MIN, SHIP_MODEL_MAX);
        return false;
    }
    *model = static_cast<int>(value);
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
    for (int p = 1; p <= count; ++p) {
        const int model = settings->shipTypes[p];
        if (model < SHIP_MODEL_MIN || model > SHIP_MODEL_MAX) {
            std::snprintf(message, cap,
                          "sent ship model %d for player %d; ship models are %d to %d.", model, p,
                          SHIP_MODEL_MIN, SHIP_MODEL_MAX);
            return false;
        }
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

int16_t serverLobby() {
    numPlayers = configInfo.playerCount;
    universeSeed = configInfo.randomSeed;
    copyName(playerNames[1], pilotName);
    copyName(configInfo.names[1], pilotName);
    configInfo.shipTypes[1] = shipType;

    networkGame = configInfo.playerCount != 1 ? 1 : 0;
    if (configInfo.playerCount == 1) return 1;

    lobbyUnderway = 1;
    // Every client would refuse a model it cannot draw.
    if (shipType < SHIP_MODEL_MIN || shipType > SHIP_MODEL_MAX) {
        fatalError("the ship model must be %d to %d (-T%d given).", SHIP_MODEL_MIN,
                   SHIP_MODEL_MAX, shipType);
    }

    startNetwork();

    // The play ports listen before the first client is taken, so that each
    // client's play open finds its port waiting.
    for (int p = 2; p <= numPlayers; ++p) listenOrStop(&playConnections[p], playerPort(p));

    std::printf("Waiting for players to join...\n");
    std::fflush(stdout);

    for (int p = 2; p <= numPlayers; ++p) {
        int16_t c = -1;
        listenOrStop(&c, LOBBY_PORT);
        if (netDebug) std::printf("Before CONOPEN comm_port = %d\n", c);
        waitForLobbyClient(c);
        if (netDebug) std::printf("After CONOPEN comm_port = %d\n", c);
        takePlayer(c, p);
        std::printf("%d%s", p - 1, p == 2 ? " player connected.\n" : " players connected.\n");
        std::fflush(stdout);
    }

    waitForPlayConnections();
    for (int p = 2; p <= numPlayers; ++p) sendSettings(p);

    // The ship slots no pilot takes are flown by the server as drones.
    for (int s = numPlayers; s < SHIP_SLOTS; ++s) {
        netships.ship[s].kind = KIND_DRONE;
        netships.ship[s].hitBits = 0;
    }

    std::printf("netshipstruct=%d, myshipstruct=%d, netships=%d.\n",
                static_cast<int>(NETSHIP_SIZE), static_cast<int>(MYSHIP_SIZE),
                static_cast<int>(NETSHIPS_SIZE));
    std::fflush(stdout);
    return 0;
}

void clientLobby() {
    lobbyUnderway = 1;
    // The server would refuse a model it cannot draw.
    if (shipType < SHIP_MODEL_MIN || shipType > SHIP_MODEL_MAX) {
        fatalError("the ship model must be %d to %d (-T%d given).", SHIP_MODEL_MIN,
                   SHIP_MODEL_MAX, shipType);
    }

    startNetwork();
    const hostrecord* host = resolveHost(serverHost);
    if (host == nullptr) fatalError("domain lookup failed for %s.", serverHost);

    const char* peer = "the server";
    const int c = openLobby(host);

    uint8_t text[PLAYER_NUM_TEXT_MAX];
    gather(c, text, PLAYER_NUM_PREFIX_LENGTH, peer);
    const int n = PLAYER_NUM_PREFIX_LENGTH +
                  receiveSome(c, text + PLAYER_NUM_PREFIX_LENGTH,
                              PLAYER_NUM_TEXT_MAX - PLAYER_NUM_PREFIX_LENGTH, peer);
    int player = 0;
    char problem[MESSAGE_MAX];
    if (!parsePlayerNumber(text, static_cast<std::size_t>(n), &player, problem, sizeof problem)) {
        fatalError("the server %s %s", serverHost, problem);
    }
    playerNumber = static_cast<int16_t>(player);
    if (netDebug) std::printf("Received that I am player %d \n", playerNumber);

    // The first 10 bytes of the name buffer: the name, then zeros.
    uint8_t name[NAME_SENT_MAX];
    std::memcpy(name, pilotName, NAME_SENT_MAX);
    sendBlock(c, name, NAME_SENT_MAX);

    uint8_t ack[sizeof ACKNAME - 1];
    gather(c, ack, sizeof ack, peer);
    if (netDebug && std::memcmp(ack, ACKNAME, sizeof ack) == 0) std::printf("ACKNAME received.\n");

    sendText(c, "%d", shipType);
    tcpKit.close(c);

    std::printf("Connected to server,  waiting for other players to join...\n");
    std::fflush(stdout);

    // The play port listens from the start of the server's lobby, so a
    // refusal here is rare; the open is simply tried again.
    serverConnection = -1;
    do {
        serverConnection = static_cast<int16_t>(
            openConnection(host, playerPort(playerNumber), playerPort(playerNumber)));
        tcpKit.poll(1);
    } while (serverConnection == -1);

    // This wait lasts until the last player has joined the server.
    uint8_t block[CONFIG_SIZE];
    gather(serverConnection, block, static_cast<int>(CONFIG_SIZE), peer);
    configstruct settings{};
    readConfig(block, settings);
    if (!checkSettings(&settings, playerNumber, problem, sizeof problem)) {
        fatalError("the server %s %s", serverHost, problem);
    }
    configInfo = settings;
    sendText(serverConnection, "%s", ACKCON);

    for (int p = 1; p <= configInfo.playerCount; ++p) copyName(playerNames[p], configInfo.names[p]);

    numPlayers = configInfo.playerCount;
    universeSeed = configInfo.randomSeed;
}

}  // namespace starwake
