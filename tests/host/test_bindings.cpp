// SPDX-License-Identifier: GPL-2.0-or-later
// Key bindings: the table of host keys to the bytes the game receives, with
// and without the laptop keys, and the bindings file.
#include <gtest/gtest.h>

#include <SDL_keyboard.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "host/window/bindings.h"
#include "host/window/keymap.h"
#include "support/scratch_folder.h"

namespace starwake::host {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Checks how host keys become set-1 bytes under a table of bindings, and how that table is built
// from the defaults, the laptop keys, the bindings file and the command line. The active bindings
// and the keys held down outlive a single test, so the fixture resets both before and after each
// one. Tests of key bytes install a table with setActiveBindings and then press keys. Tests of
// parsing mostly look at the resulting table and install nothing.
class BindingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Bytes drop;
        setActiveBindings(defaultBindings());
        releaseAllKeys(&drop);
    }
    void TearDown() override {
        // Keys a test left down go up while its own bindings are still active. The breaks land in
        // drop and are thrown away.
        Bytes drop;
        releaseAllKeys(&drop);
        setActiveBindings(defaultBindings());
    }
};

// What a tap of the host key (down, then up) gives the game.
Bytes tap(SDL_Scancode key) {
    Bytes bytes;
    // Both calls append to the same vector, so a tap reads as make then break: Up gives E0 48,
    // then E0 C8.
    translateKeyEvent(key, true, &bytes);
    translateKeyEvent(key, false, &bytes);
    return bytes;
}

Bindings laptop() {
    // Works on a copy. The active bindings stay as they are until the caller installs the result.
    Bindings b = defaultBindings();
    addLaptopKeys(&b);
    return b;
}

TEST_F(BindingsTest, HostKeysToTheBytesTheGameReceivesWithAndWithoutLaptopKeys) {
    // A break is its make with 0x80 added, so 0x4E is let go by 0xCE. Extended keys carry the
    // prefix E0 before both halves.
    const struct {
        SDL_Scancode key;
        Bytes plain;   // the PC keyboard as it is
        Bytes laptop;  // with --laptop-keys
    } cases[] = {
        // The two keypad keys a laptop lacks, and the keys that stand in.
        {SDL_SCANCODE_KP_PLUS, {0x4E, 0xCE}, {0x4E, 0xCE}},
        {SDL_SCANCODE_KP_5, {0x4C, 0xCC}, {0x4C, 0xCC}},
        {SDL_SCANCODE_EQUALS, {0x0D, 0x8D}, {0x4E, 0xCE}},     // = raises the cruise speed
        {SDL_SCANCODE_BACKSLASH, {0x2B, 0xAB}, {0x4C, 0xCC}},  // \ matches it
        {SDL_SCANCODE_NONUSHASH, {0x2B, 0xAB}, {0x4C, 0xCC}},  // the same key on ISO boards
        // Every key a laptop already has for the game stays as it was.
        {SDL_SCANCODE_UP, {0xE0, 0x48, 0xE0, 0xC8}, {0xE0, 0x48, 0xE0, 0xC8}},
        {SDL_SCANCODE_HOME, {0xE0, 0x47, 0xE0, 0xC7}, {0xE0, 0x47, 0xE0, 0xC7}},
        {SDL_SCANCODE_INSERT, {0xE0, 0x52, 0xE0, 0xD2}, {0xE0, 0x52, 0xE0, 0xD2}},
        {SDL_SCANCODE_RETURN, {0x1C, 0x9C}, {0x1C, 0x9C}},
        {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C, 0xE0, 0x9C}, {0xE0, 0x1C, 0xE0, 0x9C}},
        {SDL_SCANCODE_SPACE, {0x39, 0xB9}, {0x39, 0xB9}},
        {SDL_SCANCODE_COMMA, {0x33, 0xB3}, {0x33, 0xB3}},
        {SDL_SCANCODE_MINUS, {0x0C, 0x8C}, {0x0C, 0x8C}},
        {SDL_SCANCODE_DELETE, {0xE0, 0x53, 0xE0, 0xD3}, {0xE0, 0x53, 0xE0, 0xD3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.key));
        setActiveBindings(defaultBindings());
        EXPECT_EQ(tap(c.key), c.plain);
        setActiveBindings(laptop());
        EXPECT_EQ(tap(c.key), c.laptop);
    }
}

// Looks at every scancode whose binding the laptop keys change and asks that the code it used to
// send is not one the game reads. The equals key, for one, gives up 0x0D, which is 13 and not in
// the list.
TEST_F(BindingsTest, LaptopKeysTakeNoKeyOfTheGameAway) {
    // The set-1 codes the game reads.
    const std::vector<int> gameKeys = {1,  17, 26, 27, 28, 30, 31, 32, 37, 45, 46, 51, 52, 57, 59,
                                       60, 61, 62, 71, 72, 73, 75, 76, 77, 78, 79, 80, 81, 82};
    const Bindings plain = defaultBindings();
    const Bindings withLaptop = laptop();
    for (int k = 0; k < SDL_NUM_SCANCODES; ++k) {
        const auto key = static_cast<SDL_Scancode>(k);
        if (plain.key[k] == withLaptop.key[k]) continue;
        SCOPED_TRACE(SDL_GetScancodeName(key));
        uint8_t own[KEY_SEQUENCE_MAX];
        const int n = setOneBytes(key, false, own);
        // Guards the index below: with no bytes, own[n - 1] would lie before the array.
        ASSERT_GT(n, 0);
        // The last byte is the code itself, past any E0 prefix, so an extended key and its keypad
        // twin count as the same code here.
        EXPECT_EQ(std::count(gameKeys.begin(), gameKeys.end(), own[n - 1]), 0)
            << "a key the game reads was rebound";
    }
}

// Equals and keypad plus both send 0x4E here. Each press sends its own make, but letting go of
// equals sends nothing while keypad plus is still down. The single break comes when the last
// holder is released.
TEST_F(BindingsTest, TwoKeysHoldingOnePcKeyAreLetGoByTheLast) {
    setActiveBindings(laptop());
    Bytes bytes;
    translateKeyEvent(SDL_SCANCODE_EQUALS, true, &bytes);
    translateKeyEvent(SDL_SCANCODE_KP_PLUS, true, &bytes);
    translateKeyEvent(SDL_SCANCODE_EQUALS, false, &bytes);
    EXPECT_EQ(bytes, (Bytes{0x4E, 0x4E}));
    bytes.clear();
    releaseAllKeys(&bytes);  // the window loses the focus
    EXPECT_EQ(bytes, (Bytes{0xCE}));
}

// The text mixes upper and lower case, spacing, a blank line and comments, both on a line of their
// own and after a binding.
TEST_F(BindingsTest, BindingsFileRebindsKeysAndPadControls) {
    BindingsFile file;
    std::string error;
    ASSERT_TRUE(
        parseBindings("# my keys\n"
                      "\n"
                      "  J = KP4   # steer with the letters\n"
                      "l=kp6\n"
                      "capslock = none\n"
                      "pad.Start = esc\n"
                      "laptop-keys = yes\n",
                      &file, &error))
        << error;
    EXPECT_EQ(file.laptopKeys, 1);
    // With -1 the command line has no say, so the file's laptop-keys line decides.
    const Bindings b = bindingsInForce(file, -1);
    EXPECT_EQ(b.key[SDL_SCANCODE_J], SDL_SCANCODE_KP_4);
    EXPECT_EQ(b.key[SDL_SCANCODE_L], SDL_SCANCODE_KP_6);
    EXPECT_EQ(b.key[SDL_SCANCODE_CAPSLOCK], SDL_SCANCODE_UNKNOWN);
    // No line names the equals key: this comes from laptop-keys = yes.
    EXPECT_EQ(b.key[SDL_SCANCODE_EQUALS], SDL_SCANCODE_KP_PLUS);
    EXPECT_EQ(b.pad[SDL_CONTROLLER_BUTTON_START], SDL_SCANCODE_ESCAPE);
    // A key the file leaves out keeps its default.
    EXPECT_EQ(b.key[SDL_SCANCODE_K], SDL_SCANCODE_K);

    setActiveBindings(b);
    EXPECT_EQ(tap(SDL_SCANCODE_J), (Bytes{0x4B, 0xCB}));
    EXPECT_TRUE(tap(SDL_SCANCODE_CAPSLOCK).empty());
}

// The last argument of bindingsInForce is -1 for no choice, 0 for off and 1 for on. Either choice
// beats the file's laptop-keys line, but a key the file binds by name beats the laptop keys.
TEST_F(BindingsTest, CommandLineDecidesTheLaptopKeysAndTheFileHasTheLastWordOnKeys) {
    BindingsFile file;
    std::string error;
    ASSERT_TRUE(parseBindings("laptop-keys = yes\nbackslash = backslash\n", &file, &error));
    EXPECT_EQ(bindingsInForce(file, -1).key[SDL_SCANCODE_EQUALS], SDL_SCANCODE_KP_PLUS);
    EXPECT_EQ(bindingsInForce(file, 0).key[SDL_SCANCODE_EQUALS], SDL_SCANCODE_EQUALS);
    // The laptop keys would make backslash keypad 5; the file's own line puts it back.
    EXPECT_EQ(bindingsInForce(file, 1).key[SDL_SCANCODE_BACKSLASH], SDL_SCANCODE_BACKSLASH);
    ASSERT_TRUE(parseBindings("laptop-keys = no\n", &file, &error));
    EXPECT_EQ(bindingsInForce(file, 1).key[SDL_SCANCODE_EQUALS], SDL_SCANCODE_KP_PLUS);
}

TEST_F(BindingsTest, EveryNamedKeyHasItsOwnNameBackAndACode) {
    for (int k = 0; k < SDL_NUM_SCANCODES; ++k) {
        const auto key = static_cast<SDL_Scancode>(k);
        const char* name = nameOfKey(key);
        // Scancodes without a name can't be written in a file and are skipped.
        if (name == nullptr) continue;
        SCOPED_TRACE(name);
        EXPECT_EQ(keyOfName(name), key);
        uint8_t out[KEY_SEQUENCE_MAX];
        EXPECT_GT(setOneBytes(key, false, out), 0);
    }
    for (int c = 0; c < PAD_CONTROLS; ++c) {
        // nameOfPadControl leaves out the "pad." that the file needs, so it is added for the way
        // back.
        EXPECT_EQ(padControlOfName(std::string("pad.") + nameOfPadControl(c)), c);
    }
    EXPECT_EQ(padControlOfName("pad."), -1);
    EXPECT_EQ(padControlOfName("a"), -1);
}

TEST_F(BindingsTest, MalformedLinesAreRefusedWithTheirLineNumber) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"a = b\nq\n", "line 2: expected \"HOST-KEY = PC-KEY\""},
        {"shift = a\n", "line 1: \"shift\" is not a key name"},
        {"a = keypad5\n", "line 1: \"keypad5\" is not a key name (or none)"},
        {"a =\n", "line 1: \"\" is not a key name (or none)"},
        {"pad.z = a\n", "line 1: \"pad.z\" is not a gamepad control"},
        {"\n\nlaptop-keys = maybe\n", "line 3: laptop-keys is yes or no, not \"maybe\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        BindingsFile file;
        std::string error;
        EXPECT_FALSE(parseBindings(c.text, &file, &error));
        EXPECT_EQ(error, c.message);
    }
}

TEST_F(BindingsTest, TheFileIsFoundInTheConfigurationDirectory) {
    // XDG_CONFIG_HOME is pointed at this folder, so the empty path in the calls below looks for
    // starwake/bindings.conf inside it.
    const testing::ScratchFolder scratch("bindings");
    const fs::path& dir = scratch.path();
    fs::create_directories(dir / "starwake");
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    Bindings b;
    std::string error;
    // No file: the defaults.
    ASSERT_TRUE(loadBindings("", -1, &b, &error)) << error;
    EXPECT_EQ(b.key[SDL_SCANCODE_EQUALS], SDL_SCANCODE_EQUALS);
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // next load.
    std::ofstream(dir / "starwake" / "bindings.conf") << "laptop-keys = yes\n";
    ASSERT_TRUE(loadBindings("", -1, &b, &error)) << error;
    EXPECT_EQ(b.key[SDL_SCANCODE_EQUALS], SDL_SCANCODE_KP_PLUS);
    // A file named on the command line must be there.
    EXPECT_FALSE(loadBindings((dir / "none.conf").string(), -1, &b, &error));
    EXPECT_NE(error.find("cannot read the bindings file"), std::string::npos) << error;
    // A directory can't stand in for the file either.
    EXPECT_FALSE(loadBindings(dir.string(), -1, &b, &error));
    std::ofstream(dir / "bad.conf") << "a = a\nzz = a\n";
    EXPECT_FALSE(loadBindings((dir / "bad.conf").string(), -1, &b, &error));
    // The loader puts the file's name before the parser's message. Only the tail is compared,
    // since the folder's path comes first.
    EXPECT_NE(error.find("bad.conf\", line 2: \"zz\" is not a key name"), std::string::npos)
        << error;
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace starwake::host
