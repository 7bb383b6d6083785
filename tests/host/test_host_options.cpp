// SPDX-License-Identifier: GPL-2.0-or-later
// The host's long options: what they set, what they leave for the game, and
// every way they can be malformed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_options.h"
#include "support/scratch_folder.h"

namespace starwake::host {
namespace {

namespace fs = std::filesystem;

// Runs parseHostOptions on made-up command lines and checks the settings it fills in, the words it
// leaves over and the text of its errors. The parse() helper builds a writable argv, calls the
// parser once and gathers the outcome in this struct, where gameArgs is filled only when ok is
// true. The fixture gives each test its own scratch folder, so options that name files can be
// tried on real paths. Good command lines are checked field by field, while bad ones are mostly
// rows of a table matched against a message. The last test calls effectiveFps directly, without
// parsing.
struct Parsed {
    bool ok;
    HostOptions options;
    std::string error;
    std::vector<std::string> gameArgs;  // what is left for the game
};

// The words come by value because the program name is put in front and the parser gets writable
// pointers into the strings. The parser lowers argc and moves the remaining words together, so the
// game's words are read back from argv[1] on. With {"--menu", "-#2"}, argc goes in as 3 and comes
// back as 2, and gameArgs holds just "-#2".
Parsed parse(std::vector<std::string> words) {
    words.insert(words.begin(), "starwake");
    std::vector<char*> argv;
    // One slot more than the words, for the closing null pointer. From here on words must not grow
    // or be reordered: argv points into its strings, and moving them could leave those pointers
    // dangling.
    argv.reserve(words.size() + 1);
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // Counts the program name but not the closing null, as main() would receive it.
    int argc = static_cast<int>(words.size());
    Parsed p;
    p.ok = parseHostOptions(&argc, argv.data(), &p.options, &p.error);
    if (p.ok) {
        // Taking options out must also bring the null down to the new end, or code that walks argv
        // until null would run into stale words. This is checked on success only, and a refused
        // command line has its argv left unread.
        EXPECT_EQ(argv[static_cast<std::size_t>(argc)], nullptr);
        for (int i = 1; i < argc; ++i) p.gameArgs.emplace_back(argv[static_cast<std::size_t>(i)]);
    }
    return p;
}

class HostOptionsTest : public ::testing::Test {
protected:
    std::string path(const char* name) const { return scratch.file(name); }
    testing::ScratchFolder scratch{"host-options"};
    // Members are initialised in the order they are declared, so scratch has to stay above dir.
    const fs::path dir = scratch.path();
};

TEST_F(HostOptionsTest, DefaultsWithoutHostOptions) {
    // Words with a single dash and bare words all pass through untouched and in order; the host
    // takes only words that start with two dashes.
    const Parsed p = parse({"-#2", "-L4", "5", "server"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.gameArgs, (std::vector<std::string>{"-#2", "-L4", "5", "server"}));
    EXPECT_FALSE(p.options.headless);
    EXPECT_EQ(p.options.scale, 0);
    EXPECT_EQ(p.options.fps, 30);
    EXPECT_EQ(p.options.ticksPerFrame, -1);
    EXPECT_TRUE(p.options.screenshots.empty());
    EXPECT_EQ(p.options.portBase, 300);
}

TEST_F(HostOptionsTest, ThePortBase) {
    // Both ends of the accepted range and one value between them. The refusals further down use
    // the nearest neighbours outside it, 0 and 65527.
    for (const char* value : {"1", "3000", "65526"}) {
        const Parsed p = parse({std::string("--port-base=") + value, "vega"});
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.options.portBase, std::stoi(value));
        EXPECT_EQ(p.gameArgs, (std::vector<std::string>{"vega"}));
    }
    // The range in the message is the range taken.
    EXPECT_EQ(parse({"--port-base=0"}).error,
              "--port-base=0: the value must be a whole number from 1 to 65526");
    EXPECT_EQ(parse({"--port-base=65527"}).error,
              "--port-base=65527: the value must be a whole number from 1 to 65526");
    // Without "=" there is no value, and the option is refused instead of falling back to the
    // default of 300.
    EXPECT_FALSE(parse({"--port-base"}).ok);
}

TEST_F(HostOptionsTest, TheMenuAndThePilotsName) {
    // The name is one argv word, so its space needs no quoting here and must survive into
    // pilotName.
    const Parsed p = parse({"--menu", "--name=Ace Pilot"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_TRUE(p.options.menu);
    EXPECT_EQ(p.options.pilotName, "Ace Pilot");
    EXPECT_TRUE(p.gameArgs.empty());
    // The name is a setting: --save-settings keeps it.
    EXPECT_EQ(p.options.settings,
              (std::vector<std::pair<std::string, std::string>>{{"name", "Ace Pilot"}}));
    EXPECT_FALSE(parse({"-#2"}).options.menu);
}

// For a row with ok false, port and address are never compared; they only complete the row.
struct WebCase {
    const char* word;
    bool ok;
    int port;
    const char* address;
};

TEST_F(HostOptionsTest, TheWebServersPortAndAddressAndTheOriginsItLetsIn) {
    // A port may stand alone or follow a numeric address. An IPv6 address needs brackets, which
    // are stripped from the stored address; without them its own colons could not be told from the
    // one before the port. Host names, an empty address or port, an IPv4 part above 255 and ports
    // outside 1 to 65535 are all refused.
    const WebCase cases[] = {
        {"--web=8080", true, 8080, ""},
        {"--web=127.0.0.1:8080", true, 8080, "127.0.0.1"},
        {"--web=192.168.1.5:1", true, 1, "192.168.1.5"},
        {"--web=[::1]:8080", true, 8080, "::1"},
        {"--web=[fe80::1]:65535", true, 65535, "fe80::1"},
        {"--web=::1:8080", false, 0, ""},
        {"--web=localhost:8080", false, 0, ""},
        {"--web=:8080", false, 0, ""},
        {"--web=127.0.0.1:", false, 0, ""},
        {"--web=127.0.0.1:0", false, 0, ""},
        {"--web=300.1.1.1:8080", false, 0, ""},
        {"--web=0", false, 0, ""},
        {"--web=65536", false, 0, ""},
    };
    for (const WebCase& c : cases) {
        SCOPED_TRACE(c.word);
        const Parsed p = parse({c.word});
        EXPECT_EQ(p.ok, c.ok) << p.error;
        if (!c.ok) continue;
        EXPECT_EQ(p.options.webPort, c.port);
        EXPECT_EQ(p.options.webAddress, c.address);
    }
    // The list is split at commas and keeps its order; scheme and port stay part of each origin.
    const Parsed origins = parse({"--web=8080", "--web-origin=https://a.example,http://b:81"});
    ASSERT_TRUE(origins.ok) << origins.error;
    EXPECT_EQ(origins.options.webOrigins,
              (std::vector<std::string>{"https://a.example", "http://b:81"}));
    // A lone comma names no origin at all, which is an error and not an empty list.
    EXPECT_FALSE(parse({"--web-origin=,"}).ok);
}

TEST_F(HostOptionsTest, HostOptionsAreTakenOutAndTheGameKeepsItsOwnInOrder) {
    // The keys file is read while the options are parsed, so it must exist first. The temporary
    // stream closes at the end of the statement, which puts the text on disk. Frame 2 with byte
    // 0x39 is what options.keys must hold below.
    std::ofstream(path("demo.keys")) << "2 0x39\n";
    // Host and game words are mixed on purpose: of these twelve words the host takes nine, and the
    // three left over must keep their order.
    const Parsed p = parse({"--headless", "-*5", "--scale=3", "--fps=0", "-M",
                            "--ticks-per-frame=7", "--keys=" + path("demo.keys"),
                            "--screenshot=0:" + path("a.png"), "--screenshot=5:" + path("b.png"),
                            "--hold-last-frame=2500", "--fullscreen", "host.example"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.gameArgs, (std::vector<std::string>{"-*5", "-M", "host.example"}));
    EXPECT_TRUE(p.options.headless);
    EXPECT_TRUE(p.options.fullscreen);
    EXPECT_EQ(p.options.scale, 3);
    EXPECT_EQ(p.options.fps, 0);
    // The value alone cannot tell whether a cap was asked for, so the parser also records that the
    // option was present; effectiveFps depends on this flag.
    EXPECT_TRUE(p.options.fpsGiven);
    EXPECT_EQ(p.options.ticksPerFrame, 7);
    EXPECT_EQ(p.options.holdLastFrameMs, 2500);
    EXPECT_EQ(p.options.keys, (KeyScript{{2, {0x39}}}));
    // A repeated --screenshot adds an entry and does not replace the earlier one. The size is
    // asserted because the lines below index the list. Frame 0 is valid here, unlike in a keys
    // file, where frames start at 1.
    ASSERT_EQ(p.options.screenshots.size(), 2u);
    EXPECT_EQ(p.options.screenshots[0].frame, 0u);
    EXPECT_EQ(p.options.screenshots[0].path, path("a.png"));
    EXPECT_EQ(p.options.screenshots[1].frame, 5u);
    // Checking that a screenshot can be written leaves no file behind.
    EXPECT_FALSE(fs::exists(path("a.png")));
}

TEST_F(HostOptionsTest, HelpAndVersion) {
    EXPECT_TRUE(parse({"--help"}).options.help);
    EXPECT_TRUE(parse({"--version"}).options.version);
    // Pins the exact text, so a change of version has to be made here too.
    EXPECT_STREQ(HOST_VERSION_TEXT, "Starwake 1.3");
}

TEST_F(HostOptionsTest, EveryMalformedOptionIsRefusedWithAClearMessage) {
    std::ofstream(path("bad.keys")) << "1 999\n";
    // An existing directory, used by the rows that try to write a screenshot or a MIDI log over
    // it.
    fs::create_directories(dir / "sub");
    // The message is a piece to be found anywhere in the error, so a row can leave out the parts
    // that depend on the scratch folder or repeat a range tested elsewhere. The row for
    // "--scale=2x" stops before the range, for example. Rows with two options check pairs that are
    // each valid alone, in either order.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--colour=red"}, "unknown option \"--colour=red\""},
        {{"--"}, "unknown option \"--\""},
        {{"--Headless"}, "unknown option \"--Headless\""},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--help=1"}, "--help takes no value"},
        {{"--scale", "2"}, "--scale needs a value, given in the same word: --scale=..."},
        // The range in the message is the range taken.
        {{"--scale="}, "--scale=: the value must be a whole number from 1 to 16"},
        {{"--scale=0"}, "--scale=0: the value must be a whole number from 1 to 16"},
        {{"--scale=17"}, "--scale=17: the value must be a whole number from 1 to 16"},
        {{"--scale=2x"}, "--scale=2x: the value must be a whole number"},
        {{"--fps=-1"}, "--fps=-1: the value must be a whole number from 0 to 1000"},
        {{"--fps=99999999999"}, "--fps=99999999999: the value must be a whole number"},
        {{"--ticks-per-frame=1.5"}, "--ticks-per-frame=1.5: the value must be a whole number"},
        {{"--hold-last-frame=+5"}, "--hold-last-frame=+5: the value must be a whole number"},
        {{"--keys="}, "--keys= needs a file name"},
        {{"--keys=" + path("missing.keys")}, "cannot read the keys file"},
        {{"--keys=" + path("bad.keys")}, "bad.keys\", line 1: \"999\" is not a byte"},
        {{"--screenshot=5"}, "--screenshot=5: expected --screenshot=FRAME:FILE"},
        {{"--screenshot=5:"}, "expected --screenshot=FRAME:FILE"},
        {{"--screenshot=:a.png"}, "expected --screenshot=FRAME:FILE"},
        {{"--screenshot=x:a.png"}, "expected --screenshot=FRAME:FILE"},
        {{"--screenshot=1:" + path("no/such/dir.png")}, "cannot write the screenshot file"},
        {{"--screenshot=1:" + path("sub")}, "it is a directory"},
        {{"--screenshot=1:/dev/full"}, "\"/dev/full\": it is not a regular file"},
        {{"--keys=/dev/zero"}, "cannot read the keys file \"/dev/zero\": it is not a regular file"},
        // Words from the command line are shown with their control bytes
        // escaped.
        {{"--\x1b[31mred"}, "unknown option \"--\\x1B[31mred\""},
        {{"--fps=\x1b[2J"}, "--fps=\\x1B[2J: the value must be"},
        {{"--midi-port="}, "--midi-port= needs a port name"},
        {{"--midi-port"}, "--midi-port needs a value"},
        {{"--midi-list=x"}, "--midi-list takes no value"},
        {{"--find=no"}, "--find takes no value"},
        {{"--menu=yes"}, "--menu takes no value"},
        {{"--name="}, "--name= needs the pilot's name"},
        {{"--name"}, "--name needs a value"},
        {{"--no-sound=1"}, "--no-sound=1: the value must be yes or no"},
        {{"--midi-log="}, "--midi-log= needs a file name"},
        {{"--midi-log=" + path("sub")}, "cannot write the MIDI log"},
        {{"--sound-capture=" + path("no/such/dir.wav")}, "cannot write the sound capture"},
        {{"--no-sound", "--midi-port=fluid"}, "--no-sound and --midi-port contradict each other"},
        {{"--midi-log=" + path("a.txt"), "--no-sound"}, "--no-sound and --midi-log contradict"},
        {{"--no-sound", "--sound-capture=" + path("a.wav")}, "--no-sound and --sound-capture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Parsed p = parse(c.args);
        EXPECT_FALSE(p.ok);
        EXPECT_NE(p.error.find(c.message), std::string::npos) << p.error;
    }
}

TEST_F(HostOptionsTest, SoundOptions) {
    const Parsed none = parse({"-M"});
    ASSERT_TRUE(none.ok) << none.error;
    EXPECT_FALSE(none.options.noSound);
    EXPECT_FALSE(none.options.midiList);
    EXPECT_EQ(none.options.midiPort, "");
    EXPECT_EQ(none.options.midiLog, "");
    EXPECT_EQ(none.options.soundCapture, "");
    EXPECT_EQ(none.gameArgs, (std::vector<std::string>{"-M"})) << "-M is the game's own";

    // The port name contains a space and is kept whole, as the pilot's name is.
    const Parsed p = parse({"--midi-port=FLUID Synth", "--midi-list", "--midi-log=" + path("m.txt"),
                            "--sound-capture=" + path("c.wav")});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_TRUE(p.options.midiList);
    EXPECT_EQ(p.options.midiPort, "FLUID Synth");
    EXPECT_EQ(p.options.midiLog, path("m.txt"));
    EXPECT_EQ(p.options.soundCapture, path("c.wav"));
    EXPECT_FALSE(fs::exists(path("m.txt"))) << "checked, not yet written";
    EXPECT_TRUE(parse({"--no-sound"}).options.noSound);
}

TEST_F(HostOptionsTest, FrameTestsRunUnlockedUnlessAFrameCapIsGiven) {
    // The second argument marks a frame test. The default cap of 30 then becomes 0, but a cap that
    // was asked for stays: 30 gives 30 when false and 0 when true, while a given 12 remains 12.
    HostOptions options;
    EXPECT_EQ(effectiveFps(options, false), 30);
    EXPECT_EQ(effectiveFps(options, true), 0);
    options.fps = 12;
    // Set by hand because these options never went through the parser, which otherwise sets it
    // along with fps.
    options.fpsGiven = true;
    EXPECT_EQ(effectiveFps(options, true), 12);
}

}  // namespace
}  // namespace starwake::host
