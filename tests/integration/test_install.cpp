// SPDX-License-Identifier: GPL-2.0-or-later
// The installation and the Debian package, as a player gets them.
// cmake --install into a scratch prefix puts every file in its usual place:
// the icon in every size a desktop asks for, a desktop entry that passes
// desktop-file-validate, AppStream data that passes appstreamcli, a manual
// page that renders with man -l and lists every host option that --help
// lists (both come from one table). cpack -G DEB makes a package that holds
// the same files (the game in /usr/games), depends on the libraries the game
// links and passes lintian without an error. Both play, started from a
// folder of their own: alone, and a network game of two machines on
// loopback that finds the configuration file that comes with the game.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <sstream>

#include "integration/child_game.h"
#include "integration/port_base.h"
#include "integration/run_game.h"
#include "png_image.h"

namespace starwake::testing {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The "--name" of every option line of --help.
std::set<std::string> optionsOfHelp(const std::string& help) {
    std::set<std::string> names;
    std::istringstream lines(help);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("  --", 0) != 0) continue;
        const std::size_t end = line.find_first_of("= ", 2);
        names.insert(line.substr(2, end - 2));
    }
    return names;
}

// Every regular file under root, by its path relative to root.
std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).string());
    }
    return files;
}

const int ICON_SIZES[] = {32, 48, 64, 128, 256};
const char* const METAINFO = "share/metainfo/io.github.starwake.starwake.metainfo.xml";

// The environment of an installed game's start: no configuration file in
// the PATH list or named by CONFIG.TEL, so that only the one that comes
// with the game can be found.
void plainEnvironment() {
    ::setenv("PATH", "/usr/bin:/bin", 1);
    ::unsetenv("CONFIG.TEL");
}

// Starts exe in dir (made if missing) with input as its standard input.
void spawnIn(ChildGame* game, const fs::path& exe, const std::vector<std::string>& args,
             const fs::path& dir, const std::string& input) {
    fs::create_directories(dir);
    writeFile(dir / ".in", input);
    const int in = ::open((dir / ".in").c_str(), O_RDONLY | O_CLOEXEC);
    game->dir = dir;
    game->pid = spawnProgram(exe.string(), args, dir, in, -1, ".out", ".err", plainEnvironment);
    ::close(in);
}

// A single-player game of 30 frames at the default pace.
void expectPlaysAlone(const fs::path& exe, const fs::path& dir) {
    ChildGame game;
    spawnIn(&game, exe, {"--headless", "-M", "--fps=30", "-*30"}, dir, "");
    ASSERT_TRUE(game.waitEnd(60)) << "the game hung";
    EXPECT_TRUE(game.exitedWith(0)) << describeStatus(game.status) << "\n" << game.err();
    EXPECT_TRUE(contains(game.out(), "frame testing - running for 30 frames.")) << game.out();
}

// A network game of two machines on loopback, each in a folder of its own,
// at the default pace: the server plays 90 frames, the client ends with
// it, and both print the same scoreboard of both pilots.
void expectPlaysANetworkGame(const fs::path& exe, const fs::path& dir) {
    const int base = freePortBase();
    ASSERT_GT(base, 0) << "no free ports";
    const std::string portBase = "--port-base=" + std::to_string(base);
    ChildGame server, client;
    spawnIn(&server, exe, {"--headless", "-M", "--fps=30", portBase, "-#2", "-*90"}, dir / "server",
            "Vega\nk");
    ASSERT_TRUE(server.waitOutput("Waiting for players to join", 60))
        << server.out() << server.err();
    spawnIn(&client, exe, {"--headless", "-M", "--fps=30", portBase, "127.0.0.1"}, dir / "client",
            "Rigel\nk");
    const bool serverEnded = server.waitEnd(120);
    const bool clientEnded = client.waitEnd(60);
    ASSERT_TRUE(serverEnded && clientEnded) << "server:\n"
                                            << server.out() << server.err() << "\nclient:\n"
                                            << client.out() << client.err();
    EXPECT_TRUE(server.exitedWith(0)) << describeStatus(server.status) << "\n" << server.err();
    EXPECT_TRUE(client.exitedWith(0)) << describeStatus(client.status) << "\n" << client.err();
    const std::string header = "Player\t\tDeaths\tShips Dest.\tDrones Dest.\tFired\tScore\n";
    const std::string out = server.out();
    const std::size_t at = out.find(header);
    ASSERT_NE(at, std::string::npos) << out << server.err();
    const std::string board = out.substr(at);
    EXPECT_TRUE(contains(board, "Vega") && contains(board, "Rigel")) << board;
    const std::string clientOut = client.out();
    EXPECT_TRUE(contains(clientOut, board)) << clientOut;
}

// cmake --install into dir/prefix.
void installInto(const fs::path& prefix, const fs::path& dir) {
    const GameRun run =
        runProgram(STARWAKE_CMAKE, {"--install", STARWAKE_BINARY_DIR, "--prefix", prefix.string()},
                   dir);
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
}

class Install : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        prefix = dir_ / "prefix";
        installInto(prefix, dir_);
    }
    fs::path prefix;
};

TEST_F(Install, EveryFileIsInItsPlace) {
    const fs::path exe = prefix / "bin" / "starwake";
    ASSERT_TRUE(fs::is_regular_file(exe));
    EXPECT_NE(fs::status(exe).permissions() & fs::perms::owner_exec, fs::perms::none);
    for (const char* file : {"share/man/man6/starwake.6.gz", "share/applications/starwake.desktop",
                             "share/starwake/config.tel", METAINFO, "share/doc/starwake/copyright",
                             "share/doc/starwake/changelog.gz"}) {
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    }

    // The icon in each size: the game's logo in the game's palette, square.
    for (const int size : ICON_SIZES) {
        SCOPED_TRACE(size);
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const PngImage icon =
            readPng(prefix / "share" / "icons" / "hicolor" / name / "apps" / "starwake.png");
        ASSERT_EQ(icon.width, static_cast<png_uint_32>(size));
        EXPECT_EQ(icon.height, static_cast<png_uint_32>(size));
        std::set<uint8_t> colours(icon.pixels.begin(), icon.pixels.end());
        EXPECT_EQ(colours, (std::set<uint8_t>{0, 191, 223}));  // black, cyan STAR, yellow WAKE
    }

    // The installed program runs.
    const GameRun run = runProgram(exe.string(), {"--version"}, dir_);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "Starwake 1.3\n");
}

TEST_F(Install, TheDesktopEntryAndTheAppStreamDataAreValid) {
    const fs::path entry = prefix / "share" / "applications" / "starwake.desktop";
    GameRun run = runProgram("desktop-file-validate", {entry.string()}, dir_);
    EXPECT_EQ(run.exitStatus, 0) << "desktop-file-validate (desktop-file-utils) is needed";
    EXPECT_EQ(run.out + run.err, "");
    const std::string text = readFile(entry);
    // From the desktop the game starts in its menu, where no terminal is needed.
    EXPECT_TRUE(contains(text, "\nExec=starwake --menu\n"));
    EXPECT_TRUE(contains(text, "\nTerminal=false\n"));
    EXPECT_TRUE(contains(text, "\nIcon=starwake\n"));

    // Pedantic: not even a hint. Its launchable is the desktop entry above.
    run = runProgram("appstreamcli",
                     {"validate", "--no-net", "--pedantic", (prefix / METAINFO).string()}, dir_);
    EXPECT_EQ(run.exitStatus, 0) << "appstreamcli (appstream) is needed\n" << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "Validation was successful.\n")) << run.out;
    EXPECT_TRUE(contains(readFile(prefix / METAINFO),
                         "<launchable type=\"desktop-id\">starwake.desktop</launchable>"));
    // The licence, where software centres and packagers look.
    EXPECT_TRUE(contains(readFile(prefix / METAINFO),
                         "<project_license>GPL-2.0-or-later</project_license>"));
    const std::string copyright = readFile(prefix / "share" / "doc" / "starwake" / "copyright");
    EXPECT_EQ(copyright.rfind(
                  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n",
                  0),
              0u)
        << copyright;
    EXPECT_TRUE(contains(copyright, "\nLicense: GPL-2+\n")) << copyright;
    EXPECT_FALSE(contains(copyright + readFile(prefix / METAINFO), "example.org"));
}

TEST_F(Install, TheManualPageRendersAndListsEveryHostOptionOfHelp) {
    const fs::path page = prefix / "share" / "man" / "man6" / "starwake.6.gz";
    GameRun run = runProgram("env",
                             {"MANWIDTH=80", "LC_ALL=C.UTF-8", "man", "-P", "cat", "--warnings",
                              "-l", page.string()},
                             dir_);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");  // no warnings from the formatter
    const std::string manual = run.out;
    for (const char* heading : {"NAME", "SYNOPSIS", "HOST OPTIONS", "GAME OPTIONS", "KEYS",
                                "SETTINGS AND BINDINGS", "DEMOS", "FILES", "EXIT STATUS"}) {
        EXPECT_TRUE(contains(manual, std::string("\n") + heading + "\n")) << heading;
    }
    run = runGame({"--help"}, dir_);
    const std::set<std::string> options = optionsOfHelp(run.out);
    EXPECT_GE(options.size(), 15u);
    for (const auto& option : options) {
        EXPECT_TRUE(contains(manual, "\n       " + option)) << option;
    }
}

TEST_F(Install, PlaysAloneAndANetworkGameFromAnotherFolder) {
    const fs::path exe = prefix / "bin" / "starwake";
    expectPlaysAlone(exe, dir_ / "alone");
    expectPlaysANetworkGame(exe, dir_ / "network");
}

// Without the configuration file that comes with it, a network game cannot
// start, and says where it looked: first beside the installation itself.
TEST_F(Install, WithoutItsConfigurationFileTheStartNamesThePlacesLookedIn) {
    ASSERT_TRUE(fs::remove(prefix / "share" / "starwake" / "config.tel"));
    ChildGame server;
    spawnIn(&server, prefix / "bin" / "starwake",
            {"--headless", "-M", "--port-base=" + std::to_string(freePortBase()), "-#2"},
            dir_ / "server", "Vega\n");
    ASSERT_TRUE(server.waitEnd(60)) << "the game hung";
    EXPECT_TRUE(server.exitedWith(1)) << describeStatus(server.status);
    EXPECT_TRUE(
        contains(server.err(),
                 "\nError: network initialization failed.\n"
                 "starwake: no network configuration file was found: looked for \"config.tel\" "
                 "in the current folder and in each folder of PATH, then for " +
                     (prefix / "share" / "starwake" / "config.tel").string()))
        << server.err();
}

// The package made by cpack from this build, and it unpacked with dpkg -x
// into a scratch root; beside it the same build installed by cmake.
class DebianPackage : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        const GameRun run = runProgram("cpack", {"-G", "DEB", "-B", (dir_ / "package").string()},
                                       STARWAKE_BINARY_DIR);
        ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
        for (const auto& entry : fs::directory_iterator(dir_ / "package")) {
            if (entry.path().extension() == ".deb") deb = entry.path();
        }
        ASSERT_FALSE(deb.empty()) << run.out;
        const GameRun unpack =
            runProgram("dpkg", {"-x", deb.string(), (dir_ / "root").string()}, dir_);
        ASSERT_EQ(unpack.exitStatus, 0) << unpack.err;
        usr = dir_ / "root" / "usr";
    }
    fs::path deb;
    fs::path usr;
};

TEST_F(DebianPackage, HoldsWhatTheInstallationHoldsAndPassesLintian) {
    // The same files as an installation (the game in games/ instead of
    // bin/, stripped), byte for byte.
    installInto(dir_ / "prefix", dir_);
    std::set<std::string> installed = filesUnder(dir_ / "prefix");
    ASSERT_EQ(installed.erase("bin/starwake"), 1u);
    installed.insert("games/starwake");
    EXPECT_EQ(filesUnder(usr), installed);
    for (const std::string& file : installed) {
        if (file == "games/starwake") continue;
        EXPECT_TRUE(readFile(usr / file) == readFile(dir_ / "prefix" / file)) << file;
    }

    // What it needs at run time: the shared libraries the game links.
    const GameRun fields =
        runProgram("dpkg-deb", {"-f", deb.string(), "Package", "Version", "Section", "Depends"},
                   dir_);
    ASSERT_EQ(fields.exitStatus, 0) << fields.err;
    EXPECT_TRUE(contains(fields.out, "Package: starwake\nVersion: 1.3\nSection: games\n"))
        << fields.out;
    for (const char* library : {"libc6", "libstdc++6", "libsdl2-2.0-0", "libpng16-16", "librtmidi6",
                                "libasound2", "libx11-6"}) {
        EXPECT_TRUE(contains(fields.out, std::string(" ") + library)) << library << "\n"
                                                                      << fields.out;
    }

    // Pedantic, notes included: nothing but the two notes of a build
    // without Debian's hardening flags (scripts/package.sh's build has them).
    const GameRun lintian =
        runProgram("lintian", {"--pedantic", "--display-info", deb.string()}, dir_);
    EXPECT_NE(lintian.exitStatus, 127) << "lintian is needed";
    std::istringstream notes(lintian.out);
    for (std::string line; std::getline(notes, line);) {
        if (line.empty() || contains(line, "running with root privileges")) continue;
        EXPECT_TRUE(contains(line, " hardening-no-bindnow ") ||
                    contains(line, " hardening-no-fortify-functions "))
            << line;
    }
}

TEST_F(DebianPackage, UnpackedItPlaysAloneAndANetworkGameFromAnotherFolder) {
    const fs::path exe = usr / "games" / "starwake";
    expectPlaysAlone(exe, dir_ / "alone");
    expectPlaysANetworkGame(exe, dir_ / "network");
}

}  // namespace
}  // namespace starwake::testing
