// SPDX-License-Identifier: GPL-2.0-or-later
// The lobby on both sides against scripted peers: the messages byte for
// byte, the lines printed, the settings that travel, and every bad value a
// peer can send.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "core/game.h"
#include "core/options.h"
#include "net/connection.h"
#include "net/lobby.h"
#include "sim/records.h"
#include "sim/world.h"
#include "support/fresh_game.h"
#include "support/scripted_peers.h"

namespace starwake {
namespace {

using testing::connectionOn;
using testing::Peer;
using testing::PeerKit;

// A death test's pattern that matches the text as it stands.
std::string literally(const std::string& text) {
    std::string pattern;
    for (char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

std::string name10(const char* text) {
    std::string bytes(10, '\0');
    std::memcpy(bytes.data(), text, std::min<std::size_t>(std::strlen(text), 10));
    return bytes;
}

// A client as the server meets it on the lobby port: its name after
// "Player Num= p" (13 bytes), its ship model after "ACKNAME" (7 more).
Peer lobbyClient(const std::string& name, const std::string& model) {
    Peer p;
    p.after(13, name).after(20, model);
    p.closes = true;
    return p;
}

// A client on its play port: "ACKCON" once the settings block is there.
Peer playClient() {
    Peer p;
    p.after(CONFIG_SIZE, "ACKCON");
    return p;
}

std::string configBytes(const configstruct& settings) {
    uint8_t block[CONFIG_SIZE];
    writeConfig(block, settings);
    return testing::bytesOf(block, CONFIG_SIZE);
}

class Lobby : public testing::FreshGame {
protected:
    void SetUp() override {
        FreshGame::SetUp();
        testing::installScriptedKit(&kit_);
        configInfo.playerCount = 1;
        configInfo.randomSeed = 7;
        configInfo.laserOverheat = 1;
        configInfo.humanShield = 10;
        configInfo.droneShield = 4;
        networkGame = 1;
        std::strcpy(serverHost, "starbase");
    }
    void TearDown() override { tcpKit = noNetworkKit(); }

    // A server of count players whose clients arrive with these names and
    // models.
    void scriptClients(const std::vector<std::pair<std::string, std::string>>& clients) {
        for (std::size_t i = 0; i < clients.size(); ++i) {
            kit_.arrivals[LOBBY_PORT].push_back(lobbyClient(clients[i].first, clients[i].second));
            kit_.arrivals[playerPort(static_cast<int>(i) + 2)].push_back(playClient());
        }
    }

    // The server as a client meets it: "Player Num= p", "ACKNAME" after the
    // name, then on the play port the settings block.
    void scriptServer(const std::string& numberText, const configstruct& settings) {
        Peer lobby;
        lobby.after(0, numberText).after(10, "ACKNAME");
        lobby.closes = true;
        kit_.answers[LOBBY_PORT].push_back(lobby);
        Peer play;
        play.after(0, configBytes(settings));
        kit_.answers[playerPort(3)].push_back(play);
    }

    configstruct serverSettings() const {
        configstruct s{};
        s.playerCount = 3;
        s.randomSeed = 99;
        s.laserOverheat = 0;
        s.humanShield = 20;
        s.droneShield = 2;
        s.gameType = 1;
        s.gameLimit = 0;
        std::strcpy(s.names[1], "Host");
        std::strcpy(s.names[2], "Bob");
        std::strcpy(s.names[3], "Zed");
        s.shipTypes[1] = 2;
        s.shipTypes[2] = 3;
        s.shipTypes[3] = 5;
        return s;
    }

    PeerKit kit_;
};

TEST_F(Lobby, OnePlayerStartsNoNetworkAndPrintsNothing) {
    std::strcpy(pilotName, "Solo pilot 12");
    shipType = 4;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(serverLobby(shipType), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(networkGame, 0);
    EXPECT_EQ(kit_.initCalls, 0);
    EXPECT_STREQ(playerNames[1], "Solo pilot");
    EXPECT_EQ(configInfo.shipTypes[1], 4);
    EXPECT_EQ(numPlayers, 1);
    EXPECT_EQ(universeSeed, 7u);
}

TEST_F(Lobby, ServerTakesPlayersInOrderOfArrival) {
    configInfo.playerCount = 4;
    std::strcpy(pilotName, "Captain");
    shipType = 6;
    scriptClients({{name10("Ann"), "3"}, {name10("Abcdefghijkl"), "7"}, {name10("Cy"), "1"}});

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(serverLobby(shipType), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Waiting for players to join...\n"
              "1 player connected.\n"
              "2 players connected.\n"
              "3 players connected.\n"
              "netshipstruct=54, myshipstruct=60, netships=494.\n");

    // Listeners on the play ports first, then the lobby's door; once play
    // is near, the door turns every newcomer away.
    ASSERT_GE(kit_.listenPorts.size(), 6u);
    EXPECT_EQ(std::vector<int>(kit_.listenPorts.begin(), kit_.listenPorts.begin() + 6),
              (std::vector<int>{302, 303, 304, 300, 300, 300}));
    EXPECT_EQ(kit_.refusedPorts, (std::vector<int>{LOBBY_PORT}));
    int lobbyIndex = 0;
    for (const auto& c : kit_.connections) {
        if (c.port != LOBBY_PORT || c.listening) continue;
        SCOPED_TRACE(lobbyIndex);
        EXPECT_EQ(c.written, "Player Num= " + std::to_string(lobbyIndex + 2) + "ACKNAME");
        EXPECT_TRUE(c.closedByGame);
        ++lobbyIndex;
    }
    EXPECT_EQ(lobbyIndex, 3);

    EXPECT_STREQ(configInfo.names[1], "Captain");
    EXPECT_STREQ(configInfo.names[2], "Ann");
    EXPECT_STREQ(configInfo.names[3], "Abcdefghij");  // a 12-character name, known by its first 10
    EXPECT_STREQ(configInfo.names[4], "Cy");
    EXPECT_STREQ(playerNames[3], "Abcdefghij");
    EXPECT_EQ(configInfo.shipTypes[1], 6);
    EXPECT_EQ(configInfo.shipTypes[2], 3);
    EXPECT_EQ(configInfo.shipTypes[3], 7);
    EXPECT_EQ(configInfo.shipTypes[4], 1);

    // Every client gets the same settings block, then answers "ACKCON".
    const std::string block = configBytes(configInfo);
    for (int p = 2; p <= 4; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(connectionOn(playerPort(p))->written, block);
    }
    EXPECT_EQ(numPlayers, 4);
    EXPECT_EQ(connectedCount, 3);
    for (int s = 0; s < SHIP_SLOTS; ++s) {
        EXPECT_EQ(netships.ship[s].kind, s < 4 ? 0 : KIND_DRONE) << s;
    }
}

TEST_F(Lobby, DronesTakeTheSlotsLeftAfterATwoPlayerLobby) {
    configInfo.playerCount = 2;
    for (auto& ship : netships.ship) ship.hitBits = 0xFFFF;
    scriptClients({{name10("Ann"), "3"}});
    ::testing::internal::CaptureStdout();
    serverLobby(shipType);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(netships.ship[1].kind, 0);
    for (int s = 2; s < SHIP_SLOTS; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(netships.ship[s].kind, KIND_DRONE);
        EXPECT_EQ(netships.ship[s].hitBits, 0);
    }
}

TEST_F(Lobby, ServerGathersMessagesThatArriveInPieces) {
    configInfo.playerCount = 2;
    Peer lobby = lobbyClient(name10("Piecemeal"), "4");
    lobby.pieceSize = 3;
    kit_.arrivals[LOBBY_PORT].push_back(lobby);
    Peer play = playClient();
    play.pieceSize = 1;
    kit_.arrivals[playerPort(2)].push_back(play);
    ::testing::internal::CaptureStdout();
    serverLobby(shipType);
    ::testing::internal::GetCapturedStdout();
    EXPECT_STREQ(configInfo.names[2], "Piecemeal");
    EXPECT_EQ(configInfo.shipTypes[2], 4);
}

TEST_F(Lobby, ServerDebugLinesShowNamesWithoutControlCharacters) {
    configInfo.playerCount = 2;
    netDebug = 1;
    scriptClients({{name10("A\x1b[2Jb"), "3"}});
    ::testing::internal::CaptureStdout();
    serverLobby(shipType);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const int lobbyHandle = 1;  // the play port listens first
    const std::string expected[] = {
        "Waiting for players to join...\n",
        "Before CONOPEN comm_port = " + std::to_string(lobbyHandle) + "\n",
        "Event= 1 Data= " + std::to_string(lobbyHandle) + " \n",
        "After CONOPEN comm_port = " + std::to_string(lobbyHandle) + "\n",
        "Received name is: A?[2Jb..\n",
        "1 player connected.\n",
        "Player 2 connected 1 total \n",
        "Sent configInfo to player 2 \n",
        "netshipstruct=54, myshipstruct=60, netships=494.\n",
    };
    std::size_t at = 0;
    for (const auto& line : expected) {
        const std::size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << out;
        at = found + line.size();
    }
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    // The name itself is kept as sent: only what is shown is made safe.
    EXPECT_STREQ(configInfo.names[2], "A\x1b[2Jb");
}

TEST_F(Lobby, ClientTakesTheServersSettingsAndSendsItsOwnModel) {
    playerNumber = -1;
    std::strcpy(pilotName, "Zed");
    shipType = 5;
    const configstruct settings = serverSettings();
    scriptServer("Player Num= 3", settings);

    ::testing::internal::CaptureStdout();
    clientLobby(serverHost, shipType);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Connected to server,  waiting for other players to join...\n");

    EXPECT_EQ(playerNumber, 3);
    EXPECT_EQ(connectionOn(LOBBY_PORT)->written, name10("Zed") + "5");
    EXPECT_TRUE(connectionOn(LOBBY_PORT)->closedByGame);
    EXPECT_EQ(kit_.localPorts, (std::vector<int>{300, 303}));
    EXPECT_EQ(kit_.openPorts, (std::vector<int>{300, 303}));
    EXPECT_EQ(connectionOn(playerPort(3))->written, "ACKCON");
    EXPECT_EQ(serverConnection, 1);

    // -S, -D, -L, -O and -R are the server's; -T reached it through the lobby.
    EXPECT_EQ(configBytes(configInfo), configBytes(settings));
    EXPECT_EQ(configInfo.humanShield, 20);
    EXPECT_EQ(configInfo.droneShield, 2);
    EXPECT_EQ(configInfo.gameType, 1);
    EXPECT_EQ(configInfo.laserOverheat, 0);
    EXPECT_EQ(universeSeed, 99u);
    EXPECT_EQ(numPlayers, 3);
    EXPECT_STREQ(playerNames[1], "Host");
    EXPECT_STREQ(playerNames[2], "Bob");
    EXPECT_STREQ(playerNames[3], "Zed");
}

TEST_F(Lobby, ClientGathersTheSettingsBlockInPieces) {
    playerNumber = -1;
    scriptServer("Player Num= 3", serverSettings());
    kit_.answers[playerPort(3)].front().pieceSize = 5;
    kit_.answers[LOBBY_PORT].front().pieceSize = 4;
    ::testing::internal::CaptureStdout();
    clientLobby(serverHost, shipType);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(playerNumber, 3);
    EXPECT_EQ(configBytes(configInfo), configBytes(serverSettings()));
}

TEST_F(Lobby, ClientCutsLongNamesInTheSettingsBlock) {
    playerNumber = -1;
    configstruct settings = serverSettings();
    std::memset(settings.names[2], 'W', NAME_SLOT_SIZE);  // no terminator at all
    scriptServer("Player Num= 3", settings);
    ::testing::internal::CaptureStdout();
    clientLobby(serverHost, shipType);
    ::testing::internal::GetCapturedStdout();
    EXPECT_STREQ(configInfo.names[2], "WWWWWWWWWW");
    EXPECT_STREQ(playerNames[2], "WWWWWWWWWW");
}

TEST_F(Lobby, ClientTriesAgainEverySecondUntilTheServerAnswers) {
    // One line says so, with the port and the hint; a server called through
    // its web port is named as the player gave it, with no TCP port or
    // port base to check. A server that closes on the client once is
    // knocked at again.
    struct Case {
        const char* server;
        const char* said;
    };
    const Case cases[] = {
        {"starbase",
         "No game server answers at starbase (TCP port 300) yet; trying again every second. "
         "Every machine of a game must have the same --port-base.\n"},
        {"ws://starbase:8080/",
         "No game server answers at ws://starbase:8080/ yet; trying again every second.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        kit_ = decltype(kit_){};
        SetUp();
        std::strcpy(serverHost, c.server);
        playerNumber = -1;
        Peer refused;
        refused.refuses = true;
        Peer busy;  // the server, busy with another client, drops the connection
        busy.silentOpen = true;
        kit_.answers[LOBBY_PORT].push_back(refused);
        kit_.answers[LOBBY_PORT].push_back(busy);
        kit_.answers[LOBBY_PORT].push_back(refused);
        scriptServer("Player Num= 3", serverSettings());

        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        clientLobby(serverHost, shipType);
        const std::string err = ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(err, c.said);
        EXPECT_EQ(playerNumber, 3);
    }
}

// Each bad value stops the machine that receives it, naming the peer and
// the value, with exit status 1.
TEST_F(Lobby, ClientRefusesABadPlayerNumber) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"Player Num= 10", "the server starbase sent player number 10; player numbers are 2 to 9."},
        {"Player Num= 0", "sent player number 0;"},
        {"Player Num= 1", "sent player number 1;"},
        {"Player Num= -1", "sent player number -1;"},
        {"Player Num= 99999999999", "sent player number"},
        {"Player Num=\x1b[31mX", "sent \"Player Num=?[31mX\" instead of a player number."},
        {"Hello, pilot! Welcome", "sent \"Hello, pilot! Welcome\" instead of a player number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PeerKit fresh;
        testing::installScriptedKit(&fresh);
        playerNumber = -1;
        Peer lobby;
        lobby.after(0, c.text);
        fresh.answers[LOBBY_PORT].push_back(lobby);
        EXPECT_EXIT(clientLobby(serverHost, shipType), ::testing::ExitedWithCode(1),
                    literally(c.message));
    }
}

TEST_F(Lobby, ClientRefusesBadSettings) {
    struct Case {
        int16_t count;
        int16_t badModelPlayer;
        int16_t badModel;
        const char* message;
    };
    const Case cases[] = {
        {-1, 0, 0, "sent a player count of -1; player 3 expects 3 to 9 players."},
        {10, 0, 0, "sent a player count of 10;"},
        {0, 0, 0, "sent a player count of 0;"},
        {1, 0, 0, "sent a player count of 1;"},
        {2, 0, 0, "sent a player count of 2; player 3 expects 3 to 9 players."},
        {32767, 0, 0, "sent a player count of 32767;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        PeerKit fresh;
        testing::installScriptedKit(&fresh);
        playerNumber = -1;
        configstruct settings = serverSettings();
        settings.playerCount = c.count;
        if (c.badModelPlayer != 0) settings.shipTypes[c.badModelPlayer] = c.badModel;
        Peer lobby;
        lobby.after(0, "Player Num= 3").after(10, "ACKNAME");
        fresh.answers[LOBBY_PORT].push_back(lobby);
        Peer play;
        play.after(0, configBytes(settings));
        fresh.answers[playerPort(3)].push_back(play);
        EXPECT_EXIT(
            {
                clientLobby(serverHost, shipType);
                std::exit(0);
            },
            ::testing::ExitedWithCode(1),
            literally("the server starbase " + std::string(c.message)));
    }
}

TEST_F(Lobby, ServerTakesAnyShipModelAsItsNumber) {
    // Any model travels as the 16-bit number at the start of the reply; one
    // the renderer does not know is drawn as its last model.
    const std::pair<const char*, int16_t> models[] = {{"0", 0},   {"8", 8},   {"-1", -1},
                                                      {"12", 12}, {"abc", 0}, {"70000", 4464}};
    for (const auto& [model, number] : models) {
        SCOPED_TRACE(model);
        PeerKit fresh;
        testing::installScriptedKit(&fresh);
        configInfo.playerCount = 2;
        fresh.arrivals[LOBBY_PORT].push_back(lobbyClient(name10("Odd"), model));
        fresh.arrivals[playerPort(2)].push_back(playClient());
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(serverLobby(shipType), 0);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(configInfo.shipTypes[2], number);
    }
}

TEST_F(Lobby, ACallerWhoHangsUpIsLetGoAndTheNextTakesHisNumber) {
    configInfo.playerCount = 2;
    Peer quitter;
    quitter.closes = true;
    quitter.address = "10.0.0.9";
    kit_.arrivals[LOBBY_PORT].push_back(quitter);
    kit_.arrivals[LOBBY_PORT].push_back(lobbyClient(name10("Ann"), "3"));
    kit_.arrivals[playerPort(2)].push_back(playClient());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(serverLobby(shipType), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("A caller at 10.0.0.9 left the lobby before giving a name.\n"),
              std::string::npos)
        << out;
    EXPECT_STREQ(configInfo.names[2], "Ann");
}

TEST_F(Lobby, ProbesAndStrangersOnAPlayPortCostNoSeat) {
    // Before player 2's client reaches his play port: a connection from his
    // machine that closes at once (a port scan), one from another machine,
    // and one that speaks before the settings. The port goes on listening
    // and his own client gets the settings.
    configInfo.playerCount = 2;
    kit_.arrivals[LOBBY_PORT].push_back(lobbyClient(name10("Ann"), "3"));
    Peer probe;
    probe.closes = true;
    Peer stranger;
    stranger.address = "10.0.0.7";
    Peer talker;
    talker.after(0, "hello");
    for (const Peer& p : {probe, stranger, talker}) kit_.arrivals[playerPort(2)].push_back(p);
    kit_.arrivals[playerPort(2)].push_back(playClient());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(serverLobby(shipType), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("A connection from 10.0.0.7 to the play port of player 2 was closed: that "
                       "port waits for another machine.\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("A connection from 127.0.0.1 to the play port of player 2 was closed: it "
                       "spoke before the settings were sent.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("left"), std::string::npos) << out;
    ASSERT_GE(playConnections[2], 0);
    const auto& chosen = kit_.connections[static_cast<std::size_t>(playConnections[2])];
    EXPECT_EQ(chosen.written, configBytes(configInfo));
    EXPECT_FALSE(chosen.closedByGame);
}

TEST_F(Lobby, APilotWhoDoesNotAnswerTheSettingsIsLetGoAndPlayBeginsWithoutHim) {
    // Player 3's client is silent once the settings are sent (his machine
    // paused), or closes then. Within a few seconds he is let go with a
    // line naming him; player 2 plays, and player 3's connection is none,
    // for a drone to fly his ship.
    const struct {
        bool closes;
        const char* line;
    } cases[] = {
        {false,
         "Player 3 (Bob) stopped answering and was let go after 5 seconds; the game begins "
         "without him.\n"},
        {true, "Player 3 (Bob) left as the game began; it begins without him.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        SetUp();
        configInfo.playerCount = 3;
        scriptClients({{name10("Ann"), "3"}, {name10("Bob"), "4"}});
        Peer silent;
        if (c.closes) silent.after(CONFIG_SIZE, "");
        silent.closes = c.closes;
        kit_.arrivals[playerPort(3)].clear();
        kit_.arrivals[playerPort(3)].push_back(silent);
        const auto start = std::chrono::steady_clock::now();
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(serverLobby(shipType), 0);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_LT(took, std::chrono::seconds(8));
        EXPECT_GE(playConnections[2], 0);
        EXPECT_EQ(playConnections[3], -1);
        kit_ = PeerKit{};
    }
}

TEST_F(Lobby, AServerThatLeavesTheLobbyStopsTheClient) {
    // A server that closes the play connection instead of sending the
    // settings.
    playerNumber = -1;
    Peer lobby;
    lobby.after(0, "Player Num= 3").after(10, "ACKNAME");
    kit_.answers[LOBBY_PORT].push_back(lobby);
    Peer play;
    play.closes = true;
    kit_.answers[playerPort(3)].push_back(play);
    EXPECT_EXIT(clientLobby(serverHost, shipType), ::testing::ExitedWithCode(1),
                literally("the server left the lobby."));
}

TEST_F(Lobby, AClientClosedOnBeforeItsNumberIsToldTheGameHasBegun) {
    // Closed on twice before "Player Num=": once is a server just starting.
    playerNumber = -1;
    Peer door;
    door.silentOpen = true;
    kit_.answers[LOBBY_PORT].push_back(door);
    kit_.answers[LOBBY_PORT].push_back(door);
    EXPECT_EXIT(clientLobby(serverHost, shipType), ::testing::ExitedWithCode(1),
                literally("The game at starbase has already begun or is full."));
}

TEST_F(Lobby, AnAbandonedLobbySaysSoAndStops) {
    EXPECT_EXIT(abandonLobby(), ::testing::ExitedWithCode(1),
                literally("Game abandoned: the lobby was left before play began."));
}

TEST(PeerValues, NamesAreCutAtTenBytesAndTerminated) {
    char slot[NAME_SLOT_SIZE];
    std::memset(slot, 'x', sizeof slot);
    const uint8_t full[10] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'};
    takeName(slot, full);
    EXPECT_STREQ(slot, "ABCDEFGHIJ");
    for (int i = 10; i < NAME_SLOT_SIZE; ++i) EXPECT_EQ(slot[i], 0);
    const uint8_t shortName[10] = {'B', 'o', 0, 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z'};
    takeName(slot, shortName);
    EXPECT_STREQ(slot, "Bo");
    EXPECT_EQ(slot[3], 0);  // nothing after the terminator survives

    char shown[11];
    terminalSafeName(shown, "a\x1b\x07\x7f\tb\xc3\xa9", 10);
    EXPECT_STREQ(shown, "a????b\xc3\xa9");
    terminalSafeName(shown,
                     "x\xc2\x9b"
                     "2Jy\xc2\xa0",
                     10);  // CSI as UTF-8; a no-break space stays
    EXPECT_STREQ(shown, "x??2Jy\xc2\xa0");
    // A lone C1 byte (0x9B acts as ESC [ on many terminals), a letter cut
    // by the end of the room, broken UTF-8: one '?' a byte.
    terminalSafeName(shown,
                     "\x9b"
                     "2J\x85z\xc3",
                     10);
    EXPECT_STREQ(shown, "?2J?z?");
    terminalSafeName(shown, "ab\xc3\xa9", 3);
    EXPECT_STREQ(shown, "ab?");
}

}  // namespace
}  // namespace starwake
