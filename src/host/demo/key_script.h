// Scripted keys: set-1 bytes fed to the keyboard handler at chosen frames,
// for tests and recorded demos.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/file_reader.h"

namespace starwake::host {

// Frame number (counted from 1) -> the bytes delivered before step 1 of that
// frame, in file order.
using KeyScript = std::map<uint32_t, std::vector<uint8_t>>;

// A keys file is a regular file of at most this many bytes (a script of a
// key at every frame of an hour's play takes about 2 MiB).
constexpr std::size_t KEY_SCRIPT_SIZE_MAX = std::size_t{16} << 20;
// A line: a frame and a few hundred bytes at most in any real script.
constexpr std::size_t KEY_SCRIPT_LINE_MAX = 65536;

// Reads the text of a keys file: one line per frame that gets bytes,
// "FRAME BYTE BYTE ...", numbers in decimal or 0x hex, "#" to the end of the
// line is a comment, blank lines are allowed. A frame given on two lines
// gets both lines' bytes. On a malformed line returns false and sets error
// to "line N: what is wrong", the line's words quoted with every control
// byte escaped.
// The lines come through the one reader of outside files, from the file or
// from text held in memory.
bool parseKeyScript(FileReader& in, KeyScript* script, std::string* error);
bool parseKeyScript(const std::string& text, KeyScript* script, std::string* error);

// Reads and parses the file, which must be a regular file of at most
// KEY_SCRIPT_SIZE_MAX bytes; the error names the file.
bool loadKeyScript(const std::string& path, KeyScript* script, std::string* error);

}  // namespace starwake::host
