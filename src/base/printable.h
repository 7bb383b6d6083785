// Text from outside (a file's line, a file name, a command-line word) made
// safe to show on a terminal inside a message.
#pragma once
#include <string>
#include <string_view>

namespace starwake {

// The text with every control byte (C0, DEL, and the C1 controls of UTF-8),
// every byte that is not part of valid UTF-8, and every NUL written as \xNN,
// so that nothing in it can move the cursor, change the terminal's state or
// cut the message short. Tabs become \t. Valid UTF-8 letters stay as they
// are.
std::string printable(std::string_view text);

// The text made printable between double quotes, as a message names a
// file or quotes a word.
std::string quotedText(std::string_view text);

// The length of the character at text[i] when it may be shown as it is (1
// for printable ASCII, 2 to 4 for a valid UTF-8 letter), 0 when printable
// escapes it. Every escaping of outside text for a terminal goes by this.
std::size_t printableLength(std::string_view text, std::size_t i);

}  // namespace starwake
