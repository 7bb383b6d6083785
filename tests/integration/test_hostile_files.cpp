// SPDX-License-Identifier: GPL-2.0-or-later
// Files a player, a script or a hostile directory hands the game: planted
// links and special files never written through or replaced, option and
// keys files that would never end or multiply without end, control bytes
// in messages, and a screenshot that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdint>
#include <functional>

#include "integration/child_game.h"
#include "integration/xvfb.h"
#include "support/child_waits.h"

namespace starwake::testing {
namespace {

namespace fs = std::filesystem;

class HostileFiles : public GameTest {
protected:
    // Runs the game to its end, at most seconds long.
    ChildGame run(const std::vector<std::string>& args, double seconds = 30,
                  const std::function<void()>& inChild = {}) {
        ChildGame game;
        startGame(&game, args, dir_, -1, -1, inChild);
        EXPECT_TRUE(game.waitEnd(seconds)) << "the game hung";
        return game;
    }

    // Runs a shell script on a full disk's stand-in: a small file system
    // (64 KiB) of the test's own, mounted in a mount namespace of its own
    // on a fresh folder, which is the script's working folder and "$1";
    // "$2" is the game. Waits for the script, at most seconds long. The
    // test is skipped where this machine gives no such file system; the
    // caller returns when the test was skipped or the script hung.
    void runOnASmallDisk(const std::string& script, double seconds, ChildGame* game) {
        if (findProgram("unshare").empty()) GTEST_SKIP() << "unshare is not installed";
        const fs::path small = dir_ / "small";
        fs::create_directory(small);
        const std::string mounted =
            "mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 99\n"
            "cd \"$1\" || exit 98\n" +
            script;
        game->dir = dir_;
        game->pid = spawnProgram("unshare",
                                 {"-rm", "sh", "-c", mounted, "sh", small.string(), STARWAKE_EXE},
                                 dir_, -1, -1, ".out", ".err");
        ASSERT_TRUE(game->waitEnd(seconds)) << "the script hung";
        if (game->exitedWith(99)) {
            GTEST_SKIP() << "no tmpfs in a user namespace here: " << game->err();
        }
    }
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A link planted at the old temporary name is not written through; the
// screenshot is written and the file the link points to is untouched.
TEST_F(HostileFiles, APlantedTemporaryLinkIsNeverWrittenThrough) {
    writeFile(dir_ / "victim.txt", "precious");
    fs::create_symlink(dir_ / "victim.txt", dir_ / "shot.png.tmp");
    const ChildGame game = run({"--headless", "--screenshot=1:shot.png", "-M", "-*2"});
    EXPECT_TRUE(game.exitedWith(0)) << describeStatus(game.status) << game.err();
    EXPECT_EQ(readFile(dir_ / "victim.txt"), "precious");
    EXPECT_EQ(readFile(dir_ / "shot.png").substr(0, 4), "\x89PNG");
    EXPECT_TRUE(fs::is_symlink(dir_ / "shot.png.tmp"));
    // Nothing else was left in the directory.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir_)) {
        if (e.path().filename().string()[0] != '.') ++entries;
    }
    EXPECT_EQ(entries, 3);
}

// A screenshot target that is a link, a pipe or a device is refused before
// play (status 2) and left as it is; a pipe no longer blocks the start.
TEST_F(HostileFiles, ASpecialScreenshotTargetIsRefusedBeforePlay) {
    writeFile(dir_ / "victim.txt", "precious");
    fs::create_symlink(dir_ / "victim.txt", dir_ / "link.png");
    ASSERT_EQ(::mkfifo((dir_ / "pipe.png").c_str(), 0600), 0);
    // A device node of our own where we may make one (the null device).
    const bool device = ::mknod((dir_ / "device.png").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    const struct {
        const char* name;
        const char* why;
    } cases[] = {
        {"link.png", "it is a symbolic link"},
        {"pipe.png", "it is not a regular file"},
        {"device.png", "it is not a regular file"},
    };
    for (const auto& c : cases) {
        if (!device && std::string(c.name) == "device.png") continue;
        SCOPED_TRACE(c.name);
        const ChildGame game =
            run({"--headless", std::string("--screenshot=1:") + c.name, "-M", "-*2"}, 10);
        EXPECT_TRUE(game.exitedWith(2)) << describeStatus(game.status);
        EXPECT_TRUE(
            contains(game.err(), std::string("starwake: cannot write the screenshot file \"") +
                                     c.name + "\": " + c.why))
            << game.err();
    }
    EXPECT_EQ(readFile(dir_ / "victim.txt"), "precious");
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.png"));
    EXPECT_TRUE(fs::is_fifo(dir_ / "pipe.png"));
    if (device) {
        EXPECT_TRUE(fs::is_character_file(dir_ / "device.png"));
    }
}

// A screenshot that cannot be written when its frame comes is named on
// standard error with its cause, and the game, which otherwise ends as
// usual, exits with status 3. Here once by a full disk (the file size
// limit), once by a link that appeared after the start.
TEST_F(HostileFiles, AScreenshotThatCannotBeWrittenMakesTheStatusThree) {
    {
        const ChildGame game =
            run({"--headless", "--ticks-per-frame=20", "--screenshot=2:shot.png", "-M", "-*3"}, 30,
                [] {
                    rlimit limit{1200, 1200};
                    ::setrlimit(RLIMIT_FSIZE, &limit);
                });
        EXPECT_TRUE(game.exitedWith(3)) << describeStatus(game.status) << game.err();
        EXPECT_TRUE(
            contains(game.err(), "starwake: screenshot not written: shot.png: File too large"))
            << game.err();
        EXPECT_TRUE(contains(game.out(), "Local Information:")) << game.out();
        EXPECT_FALSE(contains(game.err(), "no screenshot of frame")) << game.err();
        EXPECT_FALSE(fs::exists(dir_ / "shot.png"));
    }
    {
        writeFile(dir_ / "victim.txt", "precious");
        ChildGame game;
        startGame(&game,
                  {"--headless", "--ticks-per-frame=20", "--fps=20", "--screenshot=1:first.png",
                   "--screenshot=30:late.png", "-M", "-*31"},
                  dir_);
        waitForFile(dir_ / "first.png", std::chrono::seconds(20));
        fs::create_symlink(dir_ / "victim.txt", dir_ / "late.png");
        ASSERT_TRUE(game.waitEnd(30));
        EXPECT_TRUE(game.exitedWith(3)) << describeStatus(game.status) << game.err();
        EXPECT_TRUE(contains(game.err(),
                             "starwake: screenshot not written: late.png: it is a "
                             "symbolic link"))
            << game.err();
        EXPECT_EQ(readFile(dir_ / "victim.txt"), "precious");
    }
}

// Option files that would never end, block, or multiply: every start reads
// a bounded number of regular files of bounded size, says which limit was
// hit, and plays.
TEST_F(HostileFiles, OptionFilesThatWouldNeverEndAreSkippedWithAMessage) {
    ASSERT_EQ(::mkfifo((dir_ / "pipe.swk").c_str(), 0600), 0);
    std::string fanOut;
    for (int i = 0; i < 12; ++i) fanOut += "-Fa ";
    writeFile(dir_ / "a", fanOut + "\n");
    const struct {
        const char* what;
        std::string defaults;  // "": no defaults file
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"twelve -Fa in a", "", {"-Fa"}, "more than 64 option files in one start"},
        {"forty -Fdefaults.swk in defaults.swk",
         [] {
             std::string text;
             for (int i = 0; i < 40; ++i) text += "-Fdefaults.swk\n";
             return text;
         }(),
         {},
         "more than 64 option files in one start"},
        {"/dev/zero", "", {"-F/dev/zero"}, "\"/dev/zero\" skipped: it is not a regular file"},
        {"a pipe", "", {"-Fpipe.swk"}, "\"pipe.swk\" skipped: it is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir_ / "defaults.swk");
        if (!c.defaults.empty()) writeFile(dir_ / "defaults.swk", c.defaults);
        std::vector<std::string> args = {"--headless", "-M", "-*1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ChildGame game = run(args);
        EXPECT_TRUE(game.exitedWith(0)) << describeStatus(game.status);
        EXPECT_TRUE(contains(game.err(), "starwake: option file ")) << game.err();
        EXPECT_TRUE(contains(game.err(), c.message)) << game.err();
        EXPECT_TRUE(contains(game.out(), "frame testing - running for 1 frames.")) << game.out();
    }
}

// The keys file: /dev/zero grew to gigabytes and a pipe blocked; a line with
// control bytes reached the terminal, and a NUL cut the message short.
TEST_F(HostileFiles, KeysFilesAreBoundedAndQuotedSafely) {
    ASSERT_EQ(::mkfifo((dir_ / "pipe.keys").c_str(), 0600), 0);
    writeFile(dir_ / "escape.keys", "1 0x39\n2 \x1b[2J\x1b]0;owned\x07\n");
    writeFile(dir_ / "nul.keys", std::string("1 0x39\0junk 0x01\n", 17));
    const struct {
        const char* file;
        std::string message;
    } cases[] = {
        {"/dev/zero", "cannot read the keys file \"/dev/zero\": it is not a regular file"},
        {"pipe.keys", "cannot read the keys file \"pipe.keys\": it is not a regular file"},
        {"escape.keys",
         "keys file \"escape.keys\", line 2: \"\\x1B[2J\\x1B]0;owned\\x07\" is not a byte"},
        {"nul.keys",
         "keys file \"nul.keys\", line 1: \"0x39\\x00junk\" is not a byte (0 to 255, "
         "decimal or 0x hex)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ChildGame game = run({"--headless", std::string("--keys=") + c.file, "-M", "-*1"}, 5);
        EXPECT_TRUE(game.exitedWith(2)) << describeStatus(game.status);
        EXPECT_TRUE(contains(game.err(), "starwake: " + c.message)) << game.err();
        EXPECT_FALSE(contains(game.err(), "\x1b")) << game.err();
        EXPECT_EQ(game.out(), "");
    }
}

// Every reader of a player's file (the settings, the bindings, a demo) takes
// only a regular file of a size fit for its kind: /dev/zero grew without
// end, a pipe blocked every start and a huge file was read whole. Each is
// refused before play, naming the file and what it is.
TEST_F(HostileFiles, EveryReaderTakesOnlyARegularFileOfItsSize) {
    const fs::path settings = dir_ / ".config" / "starwake" / "settings.conf";
    fs::create_directories(settings.parent_path());
    const struct {
        const char* reader;
        fs::path place;
        std::vector<std::string> args;
        std::string message;  // before the path
        uint64_t sizeMax;
    } readers[] = {
        {"settings", settings, {}, "cannot read the settings file \"", 65536},
        {"bindings",
         dir_ / "keys.conf",
         {"--bindings=keys.conf"},
         "cannot read the bindings file \"",
         65536},
        {"demo",
         dir_ / "game.dem",
         {"--play=game.dem"},
         "cannot read the demo \"",
         uint64_t{4} << 30},
    };
    const struct {
        const char* kind;
        std::function<void(const fs::path&, uint64_t)> make;
        std::string why;
    } kinds[] = {
        {"a device", [](const fs::path& p, uint64_t) { fs::create_symlink("/dev/zero", p); },
         "it is not a regular file but a character device"},
        {"a pipe", [](const fs::path& p, uint64_t) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "it is not a regular file but a named pipe (FIFO)"},
        {"a directory", [](const fs::path& p, uint64_t) { fs::create_directory(p); },
         "it is a directory"},
        {"a huge file",
         [](const fs::path& p, uint64_t size) {
             writeFile(p, "");
             fs::resize_file(p, size + 1);  // sparse: nothing is written
         },
         "it is larger than "},
    };
    for (const auto& r : readers) {
        for (const auto& k : kinds) {
            SCOPED_TRACE(std::string(r.reader) + ", " + k.kind);
            fs::remove_all(r.place);
            k.make(r.place, r.sizeMax);
            std::vector<std::string> args = {"--headless", "-M", "-*1"};
            if (!r.args.empty()) args = {"--headless", r.args[0]};
            const ChildGame game = run(args, 10);
            EXPECT_TRUE(game.exitedWith(2)) << describeStatus(game.status) << game.err();
            EXPECT_TRUE(contains(game.err(), "starwake: " + r.message)) << game.err();
            EXPECT_TRUE(contains(game.err(), "\": " + k.why)) << game.err();
            EXPECT_EQ(game.out(), "");
            fs::remove_all(r.place);
        }
    }
}

// What a file says is quoted with its control bytes escaped: a bindings line
// retitled the terminal, a NUL cut the message short. A last line without
// its line end is read as a line.
TEST_F(HostileFiles, FileWordsReachTheTerminalEscaped) {
    const fs::path settings = dir_ / ".config" / "starwake" / "settings.conf";
    fs::create_directories(settings.parent_path());
    const struct {
        fs::path file;
        std::string text;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {dir_ / "b.conf",
         "\033]0;pwn\007 = kp5\n",
         {"--bindings=b.conf"},
         "line 1: \"\\x1B]0;pwn\\x07\" is not a key name"},
        {dir_ / "b.conf",
         std::string("q = kp5\0\x9b"
                     "2J\n",
                     12),
         {"--bindings=b.conf"},
         "line 1: \"kp5\\x00\\x9B2j\" is not a key name (or none)\n"},
        {settings,
         "\xc2\x9b"
         "2J = 1\n",
         {},
         "line 1: \"\\xC2\\x9B2J\" is not a setting"},
        {dir_ / "d.dem",
         "starwake-demo 2\nseed \x1b[31m\n",
         {"--play=d.dem"},
         "line 2: \"\\x1B[31m\" is not a seed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        fs::remove(settings);
        writeFile(c.file, c.text);
        std::vector<std::string> args = {"--headless", "-M", "-*1"};
        if (!c.args.empty()) args = {"--headless", c.args[0]};
        if (c.args.empty() || c.args[0].rfind("--play", 0) != 0) {
            args.insert(args.end(), {"-M", "-*1"});
        }
        const ChildGame game = run(args, 10);
        EXPECT_TRUE(game.exitedWith(2)) << describeStatus(game.status);
        EXPECT_TRUE(contains(game.err(), c.message)) << game.err();
        for (char ch : game.err()) {
            const auto b = static_cast<unsigned char>(ch);
            EXPECT_TRUE(b == '\n' || (b >= 0x20 && b != 0x7F && b != 0x9B && b != 0xC2))
                << "raw byte " << int(b) << " in " << game.err();
        }
    }
    fs::remove(settings);
    writeFile(dir_ / "b.conf", "q = kp5");  // no line end
    EXPECT_TRUE(run({"--headless", "--bindings=b.conf", "-M", "-*1"}, 10).exitedWith(0));
}

// The writers never write through a link and never replace what is not a
// regular file: a planted link at the demo's name or at settings.conf (or
// the old settings.conf.new) had its target overwritten.
TEST_F(HostileFiles, WritersNeverFollowALinkNorReplaceASpecialFile) {
    writeFile(dir_ / "victim.txt", "precious");
    fs::create_symlink(dir_ / "victim.txt", dir_ / "link.dem");
    ASSERT_EQ(::mkfifo((dir_ / "pipe.dem").c_str(), 0600), 0);
    fs::create_directory(dir_ / "folder.dem");
    const struct {
        const char* target;
        const char* why;
    } cases[] = {
        {"link.dem", "it is a symbolic link (not followed, not replaced)"},
        {"pipe.dem", "it is not a regular file but a named pipe (FIFO)"},
        {"folder.dem", "it is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const ChildGame game =
            run({"--headless", std::string("--record=") + c.target, "-M", "-*2"}, 10);
        EXPECT_TRUE(game.exitedWith(2)) << describeStatus(game.status);
        EXPECT_TRUE(contains(game.err(), std::string("starwake: cannot write the demo file \"") +
                                             c.target + "\": " + c.why))
            << game.err();
    }
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.dem"));
    EXPECT_TRUE(fs::is_fifo(dir_ / "pipe.dem"));

    // settings.conf a link to a file elsewhere: read, but never replaced.
    const fs::path config = dir_ / ".config" / "starwake";
    fs::create_directories(config);
    writeFile(dir_ / "kept.conf", "scale = 2\n");
    fs::create_symlink(dir_ / "kept.conf", config / "settings.conf");
    fs::create_symlink(dir_ / "victim.txt", config / "settings.conf.new");
    ChildGame game = run({"--headless", "--scale=3", "--save-settings", "-M", "-*1"}, 10);
    EXPECT_TRUE(game.exitedWith(2)) << describeStatus(game.status);
    EXPECT_TRUE(contains(game.err(), "cannot write the settings file \"" +
                                         (config / "settings.conf").string() +
                                         "\": it is a symbolic link"))
        << game.err();
    EXPECT_TRUE(fs::is_symlink(config / "settings.conf"));
    EXPECT_EQ(readFile(dir_ / "kept.conf"), "scale = 2\n");

    // A plain settings.conf is replaced whole; the planted .new is left.
    fs::remove(config / "settings.conf");
    writeFile(config / "settings.conf", "scale = 2\n");
    writeFile(dir_ / "b.conf", "q = kp5\n");
    game =
        run({"--headless", "--scale=3", "--bindings=b.conf", "--save-settings", "-M", "-*1"}, 10);
    EXPECT_FALSE(game.exitedWith(2)) << game.err();
    const std::string saved = readFile(config / "settings.conf");
    EXPECT_TRUE(contains(saved, "scale = 3\n")) << saved;
    // A relative bindings path is kept as the absolute path it stood for.
    EXPECT_TRUE(contains(saved, "bindings = " + (dir_ / "b.conf").string() + "\n")) << saved;
    EXPECT_FALSE(fs::is_symlink(config / "settings.conf"));
    EXPECT_EQ(readFile(dir_ / "victim.txt"), "precious");
}

// A full disk: a small file system of the test's own, in a mount namespace
// of its own. The demo and the settings say why they could not be written,
// the status is not 0, and the old files are as they were.
TEST_F(HostileFiles, AFullDiskIsReportedAndLeavesTheOldFile) {
    const std::string script =
        "mkdir -p .config/starwake\n"
        "printf 'old demo' > old.dem\n"
        "printf 'scale = 2\\n' > .config/starwake/settings.conf\n"
        "head -c 40000 /dev/zero > filler\n"
        "XDG_CONFIG_HOME=\"$1/.config\" \"$2\" --headless --ticks-per-frame=2 --record=old.dem "
        "-*2000 -M > /dev/null\n"
        "echo \"demo status $?\"\n"
        "head -c 100000 /dev/zero > more\n"
        "XDG_CONFIG_HOME=\"$1/.config\" \"$2\" --headless --scale=3 --laptop-keys "
        "--save-settings -*1 -M > /dev/null\n"
        "echo \"settings status $?\"\n"
        "echo \"demo: $(cat old.dem)\"\n"
        "echo \"settings: $(cat .config/starwake/settings.conf)\"\n"
        "ls -A\n";
    ChildGame game;
    runOnASmallDisk(script, 60, &game);
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string out = game.out();
    EXPECT_TRUE(contains(out, "demo status 3\n")) << out;
    EXPECT_TRUE(contains(game.err(),
                         "starwake: the demo \"old.dem\" could not be written whole: "
                         "No space left on device"))
        << game.err();
    EXPECT_TRUE(contains(out, "settings status 2\n")) << out;
    EXPECT_TRUE(contains(game.err(), "settings.conf\": No space left on device")) << game.err();
    EXPECT_TRUE(contains(out, "demo: old demo\n")) << out;
    EXPECT_TRUE(contains(out, "settings: scale = 2\n")) << out;
    EXPECT_FALSE(contains(out, ".tmp")) << out;  // nothing left behind
}

// The disk fills during play, after the demo took its place: the message
// names the last frame the file holds, the one its replay plays to.
TEST_F(HostileFiles, ADiskFullDuringPlayNamesTheLastFrameTheDemoHolds) {
    const std::string script =
        "head -c 45000 /dev/zero > filler\n"
        "XDG_CONFIG_HOME=\"$1/.config\" \"$2\" --headless --ticks-per-frame=2 --fps=200 "
        "--record=full.dem -*800 -M > /dev/null\n"
        "echo \"record status $?\"\n"
        "XDG_CONFIG_HOME=\"$1/.config\" \"$2\" --headless --play=full.dem > /dev/null\n"
        "echo \"replay status $?\"\n";
    ChildGame game;
    runOnASmallDisk(script, 120, &game);
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string out = game.out();
    const std::string err = game.err();
    ASSERT_TRUE(contains(out, "record status 3\n")) << out << err;
    EXPECT_TRUE(contains(out, "replay status 0\n")) << out << err;
    const std::string said = "No space left on device (it holds the game up to frame ";
    const std::size_t at = err.find(said);
    ASSERT_NE(at, std::string::npos) << err;
    const std::string frames = err.substr(at + said.size(), err.find(')', at) - at - said.size());
    EXPECT_GT(std::stoi(frames), 0) << err;
    EXPECT_LT(std::stoi(frames), 800) << err;
    EXPECT_TRUE(contains(err, "the replay ran to that point, " + frames + " frames")) << err;
}

// Standard input closed: the name prompt waited for ever on the signal
// pipe, which had taken descriptor 0. Now it sees the end of input.
// --help and --version to a full disk said nothing and ended with status 0.
TEST_F(HostileFiles, ClosedStandardInputAndAFullStandardOutput) {
    ChildGame game;
    startGame(&game, {"--headless", "-#1", "-M", "-*2"}, dir_, -1, -1, [] { ::close(0); });
    ASSERT_TRUE(game.waitEnd(20)) << "the name prompt waited on a closed input";
    EXPECT_TRUE(game.exitedWith(0)) << describeStatus(game.status) << game.err();
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(full, 0);
        ChildGame printed;
        startGame(&printed, {option}, dir_, -1, full);
        ::close(full);
        ASSERT_TRUE(printed.waitEnd(10));
        EXPECT_TRUE(printed.exitedWith(1)) << describeStatus(printed.status);
        EXPECT_TRUE(contains(printed.err(), "to standard output: No space left on device"))
            << printed.err();
    }
}

}  // namespace
}  // namespace starwake::testing
