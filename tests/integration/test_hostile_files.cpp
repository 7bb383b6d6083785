// Files a player, a script or a hostile directory hands the game: planted
// links and special files never written through or replaced, option and
// keys files that would never end or multiply without end, control bytes
// in messages, and a screenshot that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "integration/child_game.h"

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
    const bool device =
        ::mknod((dir_ / "device.png").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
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
        EXPECT_TRUE(contains(game.err(), std::string("starwake: cannot write the screenshot file \"") +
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
            run({"--headless", "--ticks-per-frame=20", "--screenshot=2:shot.png", "-M", "-*3"},
                30, [] {
                    rlimit limit{1200, 1200};
                    ::setrlimit(RLIMIT_FSIZE, &limit);
                });
        EXPECT_TRUE(game.exitedWith(3)) << describeStatus(game.status) << game.err();
        EXPECT_TRUE(contains(game.err(), "starwake: screenshot not written: shot.png: File too large"))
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
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!fs::exists(dir_ / "first.png") && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        fs::create_symlink(dir_ / "victim.txt", dir_ / "late.png");
        ASSERT_TRUE(game.waitEnd(30));
        EXPECT_TRUE(game.exitedWith(3)) << describeStatus(game.status) << game.err();
        EXPECT_TRUE(contains(game.err(), "starwake: screenshot not written: late.png: it is a "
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
        {"forty -Fdefaults.swk in defaults.swk", [] {
             std::string text;
             for (int i = 0; i < 40; ++i) text += "-Fdefaults.swk\n";
             return text;
         }(), {}, "more than 64 option files in one start"},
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
        {"nul.keys", "keys file \"nul.keys\", line 1: \"0x39\\x00junk\" is not a byte (0 to 255, "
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

}  // namespace
}  // namespace starwake::testing
