// SPDX-License-Identifier: GPL-2.0-or-later
// SDL scancodes to PC set-1 bytes, and the key state kept for focus loss.
#include <gtest/gtest.h>

#include <SDL_keyboard.h>

#include <set>
#include <vector>

#include "host/window/keymap.h"

namespace starwake::host {
namespace {

using Bytes = std::vector<uint8_t>;

// Checks how SDL scancodes become PC set-1 bytes, on two levels. This helper wraps setOneBytes,
// which gives the sequence for one key going down or up, and the table tests compare its result
// with known codes. The later tests use translateKeyEvent and releaseAllKeys, which append to a
// byte list and share a record of the keys that are down. That record outlives a single test, so
// the fixture empties it before each one.
Bytes bytesOf(SDL_Scancode key, bool release) {
    uint8_t out[KEY_SEQUENCE_MAX];
    // The count returned is the number of bytes written to out. It is 0 for a key or a release
    // that sends nothing, which gives an empty vector.
    const int n = setOneBytes(key, release, out);
    return Bytes(out, out + n);
}

// A new fixture object is made for every test, but the key state lives in the keymap code, so a
// new object alone would not reset it.
class KeymapTest : public ::testing::Test {
protected:
    void SetUp() override {
        Bytes drop;
        releaseAllKeys(&drop);  // forget keys left down by another test
    }
};

// Both sequences are complete, with any prefix byte included.
struct KeyCase {
    SDL_Scancode key;
    Bytes make;
    Bytes brk;
};

TEST_F(KeymapTest, GreyKeysArePrefixedWithE0AndReachTheirKeypadTwins) {
    // After the prefix comes the code of the keypad twin: grey Up is 0xE0 0x48 and keypad 8 is
    // 0x48 alone. The same holds for keypad Enter and Return, and for right and left Ctrl. A
    // release adds 0x80 to the second byte only, so 0x48 becomes 0xC8 while 0xE0 stays as it is.
    const KeyCase cases[] = {
        {SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
        {SDL_SCANCODE_DOWN, {0xE0, 0x50}, {0xE0, 0xD0}},
        {SDL_SCANCODE_LEFT, {0xE0, 0x4B}, {0xE0, 0xCB}},
        {SDL_SCANCODE_RIGHT, {0xE0, 0x4D}, {0xE0, 0xCD}},
        {SDL_SCANCODE_INSERT, {0xE0, 0x52}, {0xE0, 0xD2}},
        {SDL_SCANCODE_DELETE, {0xE0, 0x53}, {0xE0, 0xD3}},
        {SDL_SCANCODE_HOME, {0xE0, 0x47}, {0xE0, 0xC7}},
        {SDL_SCANCODE_END, {0xE0, 0x4F}, {0xE0, 0xCF}},
        {SDL_SCANCODE_PAGEUP, {0xE0, 0x49}, {0xE0, 0xC9}},
        {SDL_SCANCODE_PAGEDOWN, {0xE0, 0x51}, {0xE0, 0xD1}},
        {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
        {SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}, {0xE0, 0xB5}},
        {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
        {SDL_SCANCODE_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.key));
        EXPECT_EQ(bytesOf(c.key, false), c.make);
        EXPECT_EQ(bytesOf(c.key, true), c.brk);
    }
}

TEST_F(KeymapTest, PlainKeysSendOneByte) {
    // The release byte is the make byte with 0x80 added, as in 0x01 to 0x81 for Escape and 0x57 to
    // 0xD7 for F11.
    const KeyCase cases[] = {
        {SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},  {SDL_SCANCODE_W, {0x11}, {0x91}},
        {SDL_SCANCODE_A, {0x1E}, {0x9E}},       {SDL_SCANCODE_K, {0x25}, {0xA5}},
        {SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},  {SDL_SCANCODE_SPACE, {0x39}, {0xB9}},
        {SDL_SCANCODE_COMMA, {0x33}, {0xB3}},   {SDL_SCANCODE_LEFTBRACKET, {0x1A}, {0x9A}},
        {SDL_SCANCODE_F4, {0x3E}, {0xBE}},      {SDL_SCANCODE_F11, {0x57}, {0xD7}},
        {SDL_SCANCODE_KP_8, {0x48}, {0xC8}},    {SDL_SCANCODE_KP_0, {0x52}, {0xD2}},
        {SDL_SCANCODE_KP_PLUS, {0x4E}, {0xCE}}, {SDL_SCANCODE_KP_5, {0x4C}, {0xCC}},
        {SDL_SCANCODE_LCTRL, {0x1D}, {0x9D}},   {SDL_SCANCODE_RSHIFT, {0x36}, {0xB6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.key));
        EXPECT_EQ(bytesOf(c.key, false), c.make);
        EXPECT_EQ(bytesOf(c.key, true), c.brk);
    }
}

TEST_F(KeymapTest, PrintScreenAndPauseSendTheirLongSequences) {
    EXPECT_EQ(bytesOf(SDL_SCANCODE_PRINTSCREEN, false), (Bytes{0xE0, 0x2A, 0xE0, 0x37}));
    // The release undoes the two halves in reverse order: 0x37 comes back first as 0xB7, then 0x2A
    // as 0xAA.
    EXPECT_EQ(bytesOf(SDL_SCANCODE_PRINTSCREEN, true), (Bytes{0xE0, 0xB7, 0xE0, 0xAA}));
    // Pause sends its make and break together on the press: 0x1D 0x45, then 0x9D 0xC5, each pair
    // after 0xE1. Nothing is left to send on the release, hence the empty result below.
    EXPECT_EQ(bytesOf(SDL_SCANCODE_PAUSE, false), (Bytes{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}));
    EXPECT_EQ(bytesOf(SDL_SCANCODE_PAUSE, true), Bytes{});
    EXPECT_EQ(bytesOf(SDL_SCANCODE_F24, false), Bytes{});  // not on a PC keyboard
}

TEST_F(KeymapTest, EveryKeyOfAPcKeyboardHasItsOwnMakeCode) {
    // The 104 keys of a US PC keyboard plus the extra key of the 105-key one.
    std::vector<SDL_Scancode> keys;
    // SDL numbers these keys without gaps, 96 from A to keypad period. Leaving one out gives 95,
    // the two added singly make 97, and the eight modifiers bring the total to 105.
    for (int k = SDL_SCANCODE_A; k <= SDL_SCANCODE_KP_PERIOD; ++k) {
        if (k == SDL_SCANCODE_NONUSHASH) continue;  // shares the backslash position
        keys.push_back(static_cast<SDL_Scancode>(k));
    }
    keys.push_back(SDL_SCANCODE_NONUSBACKSLASH);
    keys.push_back(SDL_SCANCODE_APPLICATION);
    for (int k = SDL_SCANCODE_LCTRL; k <= SDL_SCANCODE_RGUI; ++k) {
        keys.push_back(static_cast<SDL_Scancode>(k));
    }
    ASSERT_EQ(keys.size(), 105u);
    // Holds whole sequences, so a grey key and its keypad twin count as different even though
    // their last bytes agree.
    std::set<Bytes> seen;
    for (SDL_Scancode key : keys) {
        SCOPED_TRACE(SDL_GetScancodeName(key));
        const Bytes make = bytesOf(key, false);
        // Has to stop the test here, because back() on an empty vector is undefined.
        ASSERT_FALSE(make.empty());
        EXPECT_TRUE(seen.insert(make).second) << "make code used twice";
        if (key != SDL_SCANCODE_PAUSE) {  // Pause ends in a break
            // Makes must stay below 0x80, since that bit marks a release. The sequence for Pause
            // ends in 0xC5 and would fail.
            EXPECT_LT(make.back(), 0x80);
        }
    }
}

TEST_F(KeymapTest, RepeatsAreFurtherMakesAndOnlyKeysDownGetABreak) {
    Bytes bytes;
    translateKeyEvent(SDL_SCANCODE_SPACE, true, &bytes);
    translateKeyEvent(SDL_SCANCODE_SPACE, true, &bytes);  // typematic repeat
    translateKeyEvent(SDL_SCANCODE_SPACE, false, &bytes);
    translateKeyEvent(SDL_SCANCODE_SPACE, false, &bytes);  // already up
    translateKeyEvent(SDL_SCANCODE_F24, true, &bytes);     // no such PC key
    // Each call appends to the same list. The two presses give 0x39 twice and the first release
    // gives 0xB9; the second release and F24 add nothing.
    EXPECT_EQ(bytes, (Bytes{0x39, 0x39, 0xB9}));
}

TEST_F(KeymapTest, FocusLossBreaksEveryKeyStillDown) {
    Bytes bytes;
    translateKeyEvent(SDL_SCANCODE_UP, true, &bytes);
    translateKeyEvent(SDL_SCANCODE_A, true, &bytes);
    translateKeyEvent(SDL_SCANCODE_KP_0, true, &bytes);
    // Released before the focus is lost, so keypad 0 must not get a second break.
    translateKeyEvent(SDL_SCANCODE_KP_0, false, &bytes);
    // Drops the bytes of the presses, so that only what releaseAllKeys appends is compared.
    bytes.clear();
    releaseAllKeys(&bytes);
    // Up was pressed before A but is released after it, so callers cannot count on the order of
    // pressing.
    EXPECT_EQ(bytes, (Bytes{0x9E, 0xE0, 0xC8}));  // A, then grey Up
    // The keys' own releases, arriving after the focus comes back, add
    // nothing, and a second loss has nothing left to release.
    bytes.clear();
    translateKeyEvent(SDL_SCANCODE_UP, false, &bytes);
    releaseAllKeys(&bytes);
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace starwake::host
