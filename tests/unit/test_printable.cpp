// Outside text shown in a message: control bytes and broken UTF-8 escaped,
// letters kept.
#include <gtest/gtest.h>

#include <string>

#include "base/printable.h"

namespace starwake {
namespace {

TEST(Printable, EscapesWhatATerminalWouldActOn) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain words 0x39 #", "plain words 0x39 #"},
        {"", ""},
        {std::string("a\0b", 3), "a\\x00b"},  // a NUL no longer cuts the message
        {"\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
        {"tab\there\r\n", "tab\\there\\x0D\\x0A"},
        {"\x7f", "\\x7F"},
        {"caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x9a\x80", "caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x9a\x80"},
        {"\xc2\x9b"
         "2J",
         "\\xC2\\x9B2J"},  // C1 CSI written as UTF-8
        {"\x9b"
         "2J",
         "\\x9B2J"},  // and as a raw byte
        {"\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80",
         "\\xC0\\xAF \\xED\\xA0\\x80 \\xF4\\x90\\x80\\x80"},
        {"\xe2\x86", "\\xE2\\x86"},  // cut short at the end
    };
    for (const auto& c : cases) EXPECT_EQ(printable(c.in), c.out) << c.out;
}

}  // namespace
}  // namespace starwake
