// SPDX-License-Identifier: GPL-2.0-or-later
// Network games far from their server: clients that reach it through a
// delaying relay run ahead of its answers (--lead=auto) and keep the frame
// rate, play on through a jittery and stalling link, and end as they always
// did when a pilot quits or is killed. Every machine is the real
// executable, paced in real time at the default frame rate; every wait is
// bounded and every process is stopped at the end.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "integration/network_machines.h"

namespace starwake {
namespace {

using testing::Clock;
using testing::freePortBase;
using testing::Machine;
using testing::NetworkGame;
using testing::writeFile;

constexpr double FRAME_RATE = 30.0;  // the default pace
// How long the server waits for a silent pilot before it tells the others
// he left: SHORT_TIMEOUT, 55 ticks.
constexpr double SERVER_GIVES_UP_SECONDS = 55 / 18.2;

class NetworkLead : public NetworkGame {
protected:
    // A relay on a port base of its own that holds every block back by
    // delayMs (+/- jitterMs) each way and stalls a direction for stallMs
    // about every stallEveryMs; returns its base.
    int startRelay(int delayMs, int jitterMs = 0, int stallMs = 0, int stallEveryMs = 100000) {
        const int relayBase = freePortBase();
        relay_ = spawn(STARWAKE_RELAY,
                       {std::to_string(relayBase), std::to_string(base_), std::to_string(delayMs),
                        std::to_string(jitterMs), std::to_string(stallMs),
                        std::to_string(stallEveryMs), "240"},
                       dir_, "");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return relayBase;
    }

    void stopRelay() {
        if (relay_ <= 0) return;
        ::kill(relay_, SIGKILL);
        ::waitpid(relay_, nullptr, 0);
        relay_ = -1;
    }

    // A fresh game on fresh ports (the last one's machines are gone).
    void newGame() {
        for (Machine& m : machines_) {
            if (m.running()) {
                ::kill(m.pid, SIGKILL);
                ::waitpid(m.pid, nullptr, 0);
            }
        }
        machines_.clear();
        stopRelay();
        base_ = freePortBase();
    }

    std::string keysFile(const std::string& name, const std::string& keys) {
        const auto path = dir_ / name;
        writeFile(path, keys);
        return "--keys=" + path.string();
    }

    static std::vector<std::string> linesOf(const std::string& text) {
        std::vector<std::string> lines;
        std::size_t from = 0;
        for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
            lines.push_back(text.substr(from, at - from));
        }
        lines.push_back(text.substr(from));
        return lines;
    }

    // The statistics' line "N frames in S seconds = R frames/second.".
    static bool framesLine(const std::string& line, long* frames, double* seconds) {
        return std::sscanf(line.c_str(), "%ld frames in %lf seconds", frames, seconds) == 2;
    }

    // Frames and seconds of play from a machine's statistics.
    static bool playFigures(const std::string& out, long* frames, double* seconds) {
        for (const std::string& line : linesOf(out)) {
            if (framesLine(line, frames, seconds)) return true;
        }
        return false;
    }

    // What a game's outcome is, its times aside: every line of the
    // statistics and the scoreboard but the seconds and the frame rate.
    static std::string outcomeOf(const std::string& out) {
        const auto at = out.find("Local Information:");
        if (at == std::string::npos) return std::string();
        std::string outcome;
        bool first = true;
        for (const std::string& line : linesOf(out.substr(at))) {
            if (!first) outcome += '\n';
            first = false;
            long frames = 0;
            double seconds = 0;
            outcome +=
                framesLine(line, &frames, &seconds) ? std::to_string(frames) + " frames." : line;
        }
        return outcome;
    }

    // What two games played on the same near link share whatever the
    // machine's load: the same lines, but the order in which pilots of equal
    // score were listed (the order their entries came in) and how many
    // objects happened to be near at the last frame (where each machine was
    // when the quitter's Esc reached it) are the clock's, not the lead's.
    static std::vector<std::string> sameGameLinesOf(const std::string& outcome) {
        std::vector<std::string> lines = linesOf(outcome);
        for (std::string& line : lines) {
            const auto near = line.find("  Near ");
            const auto stop = near == std::string::npos ? near : line.find('.', near);
            if (stop != std::string::npos) line.erase(near, stop + 1 - near);
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // The server and each client in turn, the clients through the relay;
    // args by player.
    bool startPilots(int relayBase, const std::vector<std::vector<std::string>>& args) {
        Machine& s = server("Pilot1", 3, args[0]);
        if (!waitForOutput(s, "Waiting for players to join", 60)) {
            ADD_FAILURE() << report();
            return false;
        }
        for (int p = 2; p <= 3; ++p) {
            Machine& c = client("Pilot" + std::to_string(p), args[static_cast<std::size_t>(p - 1)],
                                relayBase);
            if (!waitForOutput(c, "Connected to server", 60)) {
                ADD_FAILURE() << report();
                return false;
            }
        }
        return true;
    }

    // Waits until every machine has played about seconds of play (its
    // statistics are not out yet: the frames of a running game are not
    // printed, so this waits by the clock once all are in play).
    bool waitForFrames(int seconds) {
        for (Machine& m : machines_) {
            if (!waitForOutput(m, "Press any key to start", 60)) return false;
        }
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        for (Machine& m : machines_) reap(m);
        return machines_[0].running() && machines_[1].running() && machines_[2].running();
    }

    std::string report() {
        std::string text;
        for (Machine& m : machines_) {
            reap(m);
            text += "--- " + m.name + " (status " + std::to_string(m.status) + ")\n" + m.out() +
                    m.err().substr(0, 2000);
        }
        return text;
    }

    static bool usedLead(const std::string& out) {
        return out.find("Round trip to the server: median ") != std::string::npos;
    }
};

// Everyone fires all game long; player 3 quits with Esc at escFrame (a game
// of type 0), the others end after him.
std::vector<std::string> firingKeys(int escFrame) {
    return {"1 57\n", "1 57\n",
            "1 57\n" + std::to_string(escFrame) + " 0x01\n" + std::to_string(escFrame + 1) +
                " 0x81\n"};
}

TEST_F(NetworkLead, FarClientsKeepTheFrameRateAndTheScoreboardsAgree) {
    struct Row {
        int roundTripMs;
        int escFrame;
    };
    // The lock-step of a near server and the run-ahead of two far ones.
    const Row rows[] = {{0, 300}, {100, 750}, {300, 750}};
    std::string lockStep;
    for (const Row& row : rows) {
        for (const std::string lead : {"--lead=0", "--lead=auto"}) {
            // Lock-step is played only on the near link, where auto must
            // play the very same game.
            if (row.roundTripMs != 0 && lead == "--lead=0") continue;
            SCOPED_TRACE(std::to_string(row.roundTripMs) + " ms round trip, " + lead);
            newGame();
            const int relayBase = startRelay(row.roundTripMs / 2);
            const std::vector<std::string> keys = firingKeys(row.escFrame);
            ASSERT_TRUE(startPilots(relayBase, {{lead, keysFile("p1.keys", keys[0])},
                                                {lead, keysFile("p2.keys", keys[1])},
                                                {lead, keysFile("p3.keys", keys[2])}}));
            ASSERT_TRUE(waitForAll(row.escFrame / 30 + 60)) << report();
            for (Machine& m : machines_) {
                SCOPED_TRACE(m.name);
                EXPECT_EQ(m.status, 0) << m.err();
                long frames = 0;
                double seconds = 0;
                ASSERT_TRUE(playFigures(m.out(), &frames, &seconds)) << m.out();
                // The seconds of play leave out a machine's own wait for a
                // silent peer at the end, but player 2's last frame also
                // holds the server's wait for the quitter (three seconds),
                // which is not his.
                if (m.name == "Pilot2") seconds -= SERVER_GIVES_UP_SECONDS;
                EXPECT_GE(frames / seconds, 0.9 * FRAME_RATE) << m.out();
                // Far clients say how far and how much lead; a near one,
                // and the server, which never runs ahead, say nothing.
                EXPECT_EQ(usedLead(m.out()), row.roundTripMs != 0 && m.name != "Pilot1") << m.out();
            }
            // The quitter keeps his row: every machine prints all three.
            expectSameScoreboard(3);
            if (row.roundTripMs == 0) {
                std::string outcome;
                for (const Machine& m : machines_) outcome += outcomeOf(m.out());
                if (lead == "--lead=0") {
                    lockStep = outcome;
                } else {
                    EXPECT_EQ(sameGameLinesOf(outcome), sameGameLinesOf(lockStep)) << report();
                }
            }
        }
    }
}

TEST_F(NetworkLead, AClientKilledWithBlocksInFlightEndsOrLeavesTheGame) {
    for (const bool keepPlaying : {false, true}) {
        SCOPED_TRACE(keepPlaying ? "--keep-playing" : "the game ends");
        newGame();
        const int relayBase = startRelay(150);
        // A frame test runs unpaced unless the pace is given.
        std::vector<std::string> serverArgs = {"-*600", "--fps=30"};
        if (keepPlaying) serverArgs.push_back("--keep-playing");
        ASSERT_TRUE(startPilots(relayBase, {serverArgs, {}, {}}));
        // Well into play, with the lead sized and blocks on their way.
        ASSERT_TRUE(waitForFrames(8));
        Machine& victim = machines_[2];
        ::kill(victim.pid, SIGKILL);
        ::waitpid(victim.pid, nullptr, 0);
        victim.status = 128 + SIGKILL;
        const auto killedAt = Clock::now();
        if (keepPlaying) {
            // The others play on: still in play six seconds later, then to
            // the server's last frame.
            std::this_thread::sleep_for(std::chrono::seconds(6));
            for (int i = 0; i < 2; ++i) {
                reap(machines_[static_cast<std::size_t>(i)]);
                EXPECT_TRUE(machines_[static_cast<std::size_t>(i)].running()) << report();
            }
            ASSERT_TRUE(waitForAll(60)) << report();
            for (int i = 0; i < 2; ++i) {
                EXPECT_NE(machines_[static_cast<std::size_t>(i)].out().find(
                              "(Pilot3) has left the game"),
                          std::string::npos)
                    << report();
            }
        } else {
            ASSERT_TRUE(waitForAll(15)) << report();
            EXPECT_LE(Clock::now() - killedAt, std::chrono::seconds(15));
        }
        for (int i = 0; i < 2; ++i) {
            const Machine& m = machines_[static_cast<std::size_t>(i)];
            SCOPED_TRACE(m.name);
            EXPECT_EQ(m.status, 0) << m.err();
            EXPECT_NE(m.out().find("Local Information:"), std::string::npos) << m.out();
            EXPECT_NE(m.out().find("(Pilot3) did not report a final score.\n"), std::string::npos)
                << m.out();
        }
        EXPECT_EQ(scoreboardOf(machines_[0].out()), scoreboardOf(machines_[1].out()));
        EXPECT_TRUE(usedLead(machines_[1].out())) << machines_[1].out();
    }
}

TEST_F(NetworkLead, AJitteryStallingLinkPlaysToTheEnd) {
    // 50 +/- 20 ms each way, and a direction stalled for 700 ms about every
    // three seconds.
    const int relayBase = startRelay(50, 20, 700, 3000);
    const int frames = 600;
    ASSERT_TRUE(startPilots(relayBase, {{"-*" + std::to_string(frames), "--fps=30"}, {}, {}}));
    ASSERT_TRUE(waitForAll(frames / 30 + 60)) << report();
    for (const Machine& m : machines_) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.status, 0) << m.err();
        // No machine ended early: the server played its test's frames, the
        // clients as many and the few they ran ahead.
        long played = 0;
        double seconds = 0;
        ASSERT_TRUE(playFigures(m.out(), &played, &seconds)) << m.out();
        EXPECT_GE(played, frames) << m.out();
        EXPECT_LE(played, frames + 30) << m.out();
        EXPECT_EQ(m.out().find("has left the game"), std::string::npos) << m.out();
    }
    expectSameScoreboard(3);
}

TEST_F(NetworkLead, AFarClientsDemoReplaysItsGameWhateverTheReplaysLead) {
    // A client firing through a 100 ms round trip records its game; the
    // demo replays alone to the same statistics, lead and scoreboard,
    // whatever --lead the replay is given: the demo's lead line rules. A
    // demo without it (an older build's) replays with the replay's own.
    struct Replay {
        std::string lead;  // the replay's option; empty: none
        bool withoutLeadLine;
    };
    struct Row {
        std::string lead;      // the recording's option
        std::string leadLine;  // what its demo says
        std::vector<Replay> replays;
    };
    const Row rows[] = {
        {"--lead=auto", "lead auto 33333", {{"", false}, {"--lead=0", false}}},
        {"--lead=3", "lead 3 33333", {{"", false}, {"--lead=12", false}, {"--lead=3", true}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("recorded with " + row.lead);
        newGame();
        const int relayBase = startRelay(50);
        const auto demo = dir_ / "far.dem";
        ASSERT_TRUE(startPilots(relayBase, {{"-*240", "--fps=30"},
                                            {"--record=" + demo.string(), row.lead,
                                             keysFile("fire.keys", "1 57\n")},
                                            {}}));
        ASSERT_TRUE(waitForAll(90)) << report();
        const std::string played = machines_[1].out();
        ASSERT_TRUE(usedLead(played)) << played;
        const std::string text = testing::readFile(demo);
        const auto at = text.find("\n" + row.leadLine + "\n");
        ASSERT_NE(at, std::string::npos) << text.substr(0, 1000);
        writeFile(dir_ / "old.dem",
                  text.substr(0, at + 1) + text.substr(at + row.leadLine.size() + 2));
        for (const Replay& r : row.replays) {
            SCOPED_TRACE("replayed with " + (r.lead.empty() ? "no --lead" : r.lead) +
                         (r.withoutLeadLine ? ", without the lead line" : ""));
            std::vector<std::string> args = {
                "--headless",
                "--play=" + (dir_ / (r.withoutLeadLine ? "old.dem" : "far.dem")).string()};
            if (!r.lead.empty()) args.push_back(r.lead);
            const testing::GameRun replay = testing::runGame(args, dir_);
            EXPECT_EQ(replay.exitStatus, 0) << replay.err;
            EXPECT_EQ(outcomeOf(replay.out), outcomeOf(played)) << replay.out << replay.err;
        }
    }
}

TEST_F(NetworkLead, ANativeClientJoinsThroughTheWebPort) {
    // The web build's files as the server serves them; what they hold does
    // not matter to a native client.
    const auto web = dir_ / "web";
    std::filesystem::create_directories(web);
    for (const char* file : {"index.html", "page.js", "game_worker.js", "starwake.js",
                             "starwake.wasm", "starwake_synth.wasm", "synth_worklet.js"}) {
        writeFile(web / file, "-");
    }
    ::setenv("STARWAKE_WEB_DIR", web.c_str(), 1);
    const int webPort = freePortBase();
    Machine& s = server("Pilot1", 2, {"--web=" + std::to_string(webPort), "-*150", "--fps=30"});
    ::unsetenv("STARWAKE_WEB_DIR");
    ASSERT_TRUE(waitForOutput(s, "Waiting for players to join", 60)) << report();
    // Only the web port: no port base, no play port of its own.
    start("Pilot2", {"ws://127.0.0.1:" + std::to_string(webPort) + "/"});
    ASSERT_TRUE(waitForAll(60)) << report();
    for (const Machine& m : machines_) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.status, 0) << m.err();
        long frames = 0;
        double seconds = 0;
        ASSERT_TRUE(playFigures(m.out(), &frames, &seconds)) << m.out();
        EXPECT_EQ(frames, 150) << m.out();
    }
    expectSameScoreboard(2);
}

}  // namespace
}  // namespace starwake
