// SPDX-License-Identifier: GPL-2.0-or-later
// The scripted-keys file: good files and every kind of malformed line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/demo/key_script.h"
#include "support/scratch_folder.h"

namespace starwake::host {
namespace {

// Checks the reading of scripted keys, from text through parseKeyScript and from a path through
// loadKeyScript. Both return false on failure and explain it in the error string, which the tests
// compare along with the resulting script. The text tests cover the number formats and the line
// number given for a bad line. The file tests make their inputs in a scratch folder and cover
// paths that are missing, are not regular files or exceed the size limit.
TEST(KeyScript, ReadsFramesBytesHexAndComments) {
    // Blank lines and everything after # are skipped, and spaces or tabs separate the words.
    // Decimal and hex may be mixed in one line, so 57 and 0x39 are the same byte. The two lines
    // for frame 3 merge into one entry, {3, {0x39, 0xB9}}, with the bytes in file order.
    const std::string text =
        "# fire for two frames, then Esc\n"
        "\n"
        "1 57 0xB9   # Space down and up\n"
        "  3\t0x39\n"
        "3 0xb9\n"
        "40 0x01 129\n";
    KeyScript script;
    std::string error;
    ASSERT_TRUE(parseKeyScript(text, &script, &error)) << error;
    const KeyScript expected = {{1, {57, 0xB9}}, {3, {0x39, 0xB9}}, {40, {0x01, 129}}};
    EXPECT_EQ(script, expected);
}

TEST(KeyScript, EmptyTextIsAnEmptyScript) {
    // Starts with an entry in it, to show that parsing replaces the old content and does not add
    // to it.
    KeyScript script{{1, {1}}};
    std::string error;
    ASSERT_TRUE(parseKeyScript("# nothing\n\n", &script, &error));
    EXPECT_TRUE(script.empty());
}

TEST(KeyScript, MalformedLinesAreRejectedWithTheirLineNumber) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"0 1\n", "line 1: \"0\" is not a frame number"},
        {"1 2\nx 1\n", "line 2: \"x\" is not a frame number"},
        {"-1 2\n", "line 1: \"-1\" is not a frame number"},
        {"5\n", "line 1: frame 5 has no bytes"},
        {"5 # all commented\n", "line 1: frame 5 has no bytes"},
        {"5 256\n", "line 1: \"256\" is not a byte"},
        {"5 0x100\n", "line 1: \"0x100\" is not a byte"},
        {"5 0x\n", "line 1: \"0x\" is not a byte"},
        {"5 12abc\n", "line 1: \"12abc\" is not a byte"},
        {"5 1,2\n", "line 1: \"1,2\" is not a byte"},
        {"4294967296 1\n", "line 1: \"4294967296\" is not a frame number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Fresh for each row, so a message left by an earlier row cannot satisfy this one.
        KeyScript script;
        std::string error;
        EXPECT_FALSE(parseKeyScript(c.text, &script, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(KeyScript, FilesThatCannotBeReadAreErrors) {
    const testing::ScratchFolder scratch("key-script");
    const auto& dir = scratch.path();
    KeyScript script;
    std::string error;
    EXPECT_FALSE(loadKeyScript((dir / "missing.keys").string(), &script, &error));
    EXPECT_NE(error.find("cannot read the keys file"), std::string::npos) << error;
    EXPECT_FALSE(loadKeyScript(dir.string(), &script, &error));  // a directory
    EXPECT_NE(error.find("cannot read the keys file"), std::string::npos) << error;

    std::ofstream(dir / "bad.keys") << "2 1\n2 x\n";
    EXPECT_FALSE(loadKeyScript((dir / "bad.keys").string(), &script, &error));
    EXPECT_NE(error.find("bad.keys\", line 2"), std::string::npos) << error;

    std::ofstream(dir / "good.keys") << "7 0x1c 0x9c\n";
    ASSERT_TRUE(loadKeyScript((dir / "good.keys").string(), &script, &error)) << error;
    EXPECT_EQ(script, (KeyScript{{7, {0x1C, 0x9C}}}));
}

// A line quoted in a message cannot reach the terminal as control bytes,
// and a NUL no longer cuts the message short.
TEST(KeyScript, QuotedWordsAreEscaped) {
    KeyScript script;
    std::string error;
    // Escape and bell must come out as the visible text \x1B and \x07, while the printable
    // characters between them stay as they are.
    EXPECT_FALSE(parseKeyScript("1 \x1b]0;owned\x07\n", &script, &error));
    EXPECT_EQ(error, "line 1: \"\\x1B]0;owned\\x07\" is not a byte (0 to 255, decimal or 0x hex)");
    // The length is given because a string built from a plain literal would end at the NUL. The
    // six bytes are 2, NUL, x, space, 5 and newline, so the frame word is three bytes long and is
    // refused whole, not read as frame 2.
    EXPECT_FALSE(parseKeyScript(std::string("2\0x 5\n", 6), &script, &error));
    EXPECT_EQ(error, "line 1: \"2\\x00x\" is not a frame number (one or more)");
}

// Only a regular file of bounded size is read: /dev/zero grew to gigabytes,
// a pipe would block the start.
TEST(KeyScript, OnlyRegularFilesOfBoundedSizeAreRead) {
    namespace fs = std::filesystem;
    const testing::ScratchFolder scratch("keys-bounds");
    const auto& dir = scratch.path();
    // Nothing writes to this pipe, so an ordinary open for reading would hang the test instead of
    // failing it.
    ASSERT_EQ(::mkfifo((dir / "pipe.keys").c_str(), 0600), 0);
    {
        // One byte too many, all of it blank lines.
        std::ofstream big(dir / "big.keys", std::ios::binary);
        // Blank lines are valid script text, which leaves the size as the only reason to refuse
        // the file. The enclosing block closes the stream, so all the bytes are on disk before the
        // load.
        big << std::string(KEY_SCRIPT_SIZE_MAX, '\n') << '\n';
    }
    KeyScript script;
    std::string error;
    const struct {
        std::string path, message;
    } cases[] = {
        {"/dev/zero", "cannot read the keys file \"/dev/zero\": it is not a regular file"},
        {(dir / "pipe.keys").string(), "cannot read the keys file \"" +
                                           (dir / "pipe.keys").string() +
                                           "\": it is not a regular file"},
        {(dir / "big.keys").string(), "cannot read the keys file \"" + (dir / "big.keys").string() +
                                          "\": it is larger than 16 MiB"},
        {std::string("none\x1b[H"), "cannot read the keys file \"none\\x1B[H\": No such file"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(loadKeyScript(c.path, &script, &error));
        // Searching at position 0 only makes this a prefix match: the error must begin with the
        // message, and the rest of the system's wording is left open.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
    // Cuts off the single extra byte. A file of exactly the maximum size is accepted, so the limit
    // is inclusive.
    fs::resize_file(dir / "big.keys", KEY_SCRIPT_SIZE_MAX);
    EXPECT_TRUE(loadKeyScript((dir / "big.keys").string(), &script, &error)) << error;
}

}  // namespace
}  // namespace starwake::host
