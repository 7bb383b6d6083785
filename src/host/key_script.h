// Scripted keys: set-1 bytes fed to the keyboard handler at chosen frames,
// for tests and recorded demos.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace starwake::host {

// Frame number (counted from 1) -> the bytes delivered before step 1 of that
// frame, in file order.
using KeyScript = std::map<uint32_t, std::vector<uint8_t>>;

// Reads the text of a keys file: one line per frame that gets bytes,
// "FRAME BYTE BYTE ...", numbers in decimal or 0x hex, "#" to the end of the
// line is a comment, blank lines are allowed. A frame given on two lines
// gets both lines' bytes. On a malformed line returns false and sets error
// to "line N: what is wrong".
bool parseKeyScript(const std::string& text, KeyScript* script, std::string* error);

// Reads and parses the file; the error names the file.
bool loadKeyScript(const std::string& path, KeyScript* script, std::string* error);

}  // namespace starwake::host
