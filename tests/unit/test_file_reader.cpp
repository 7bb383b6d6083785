// The one reader of outside files: lines as they stand, a last line without
// its line end told apart, and the limits of size and line length.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/file_reader.h"
#include "support/scratch_folder.h"

namespace starwake {
namespace {

TEST(FileReader, LinesCutLinesAndLimits) {
    using L = FileReader::Line;
    const struct {
        std::string text;
        std::size_t lineMax;
        std::vector<std::string> lines;
        L last;           // what ends the reading
        std::string why;  // of a failure
    } cases[] = {
        {"", 8, {}, L::end, ""},
        {"a\nbb\n", 8, {"a", "bb"}, L::end, ""},
        {"a\r\n\nb", 8, {"a\r", "", "b"}, L::cut, ""},  // b is cut
        {std::string("x\0y\n", 4), 8, {std::string("x\0y", 3)}, L::end, ""},
        {"12345678\n123456789\n",
         8,
         {"12345678"},
         L::failed,
         "the line is longer than 8 characters"},
        {"123456789", 8, {}, L::failed, "the line is longer than 8 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FileReader in;
        ASSERT_TRUE(in.openText(c.text, 100, c.lineMax));
        std::vector<std::string> lines;
        std::string line;
        L got;
        while ((got = in.nextLine(&line)) == L::whole || got == L::cut) {
            lines.push_back(line);
            if (got == L::cut) break;
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(got, c.last);
        EXPECT_EQ(in.why(), c.why);
    }
    FileReader big;
    EXPECT_FALSE(big.openText(std::string(101, 'a'), 100, 200));
    EXPECT_TRUE(big.refused());
    EXPECT_EQ(big.why(), "it is larger than 100 bytes");
}

// On disk: what is no regular file is named, a missing one told apart, and a
// file that grows past its limit while it is read is read no further.
TEST(FileReader, OnlyRegularFilesOfTheirSize) {
    namespace fs = std::filesystem;
    const testing::ScratchFolder scratch("file-reader");
    const fs::path& dir = scratch.path();
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::ofstream(dir / "plain") << "one\ntwo";
    std::ofstream(dir / "big") << std::string(2u << 20, '\n');
    const struct {
        std::string path;
        bool opens, missing, refused;
        std::string why;
    } cases[] = {
        {(dir / "plain").string(), true, false, false, ""},
        {(dir / "none").string(), false, true, false, "No such file or directory"},
        {(dir / "folder").string(), false, false, true, "it is a directory"},
        {(dir / "pipe").string(), false, false, true,
         "it is not a regular file but a named pipe (FIFO)"},
        {"/dev/zero", false, false, true, "it is not a regular file but a character device"},
        {(dir / "big").string(), false, false, true, "it is larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FileReader in;
        EXPECT_EQ(in.open(c.path, 1u << 20, 100), c.opens);
        EXPECT_EQ(in.missing(), c.missing);
        EXPECT_EQ(in.refused(), c.refused);
        EXPECT_EQ(in.why(), c.why);
    }
    FileReader plain;
    ASSERT_TRUE(plain.open((dir / "plain").string(), 100, 100));
    std::string text;
    ASSERT_TRUE(plain.readAll(&text));
    EXPECT_EQ(text, "one\ntwo");
    ASSERT_TRUE(plain.rewind());
    std::string line;
    EXPECT_EQ(plain.nextLine(&line), FileReader::Line::whole);
    EXPECT_EQ(line, "one");
}

}  // namespace
}  // namespace starwake
