// The kit's error reports: numbered codes with fixed texts, and texts the
// kit composes itself (an address conflict, a line of the configuration
// file), which it files under negative codes.
#pragma once
#include <string>

namespace starwake {

// The text of a numbered report; an unknown code gives "Error unknown".
const char* kitErrorText(int code);

// Files a composed text and returns its negative code. The texts live until
// clearComposedReports; a long run recycles the oldest codes.
int composeReport(const std::string& text);
void clearComposedReports();

}  // namespace starwake
