// The host settings file: the player's choices of scale, full screen, frame
// cap, sound output and bindings, kept in the configuration directory as
// "name = value" lines, one host option each. Read at every start before the
// command line, which overrides it; written only by --save-settings.
#pragma once
#include <string>
#include <vector>

#include "host/host_options.h"

namespace starwake::host {

struct SettingLine {
    int line;  // in the file, from 1
    std::string name;
    std::string value;
};

// Reads the text of a settings file: blank lines and lines starting with
// "#" are skipped, every other line is "name = value" (blanks around both
// are dropped). On a malformed line returns false and sets error to
// "line N: what is wrong".
bool parseSettings(const std::string& text, std::vector<SettingLine>* lines, std::string* error);

// Applies the lines as their host options, checked as on the command line;
// only options that are settings are allowed. A frame cap from the file is
// a preference, not a --fps given for a frame test.
bool applySettings(const std::vector<SettingLine>& lines, HostOptions* options, std::string* error);

// Reads and applies the file at path; a missing file is no error. The error
// names the file.
bool loadSettingsFile(const std::string& path, HostOptions* options, std::string* error);

// The text --save-settings writes for the settings in options.
std::string settingsText(const HostOptions& options);

// Writes the settings to the file in the configuration directory (made if
// missing), replacing it whole. Returns the path written, or "" with error.
std::string saveSettings(const HostOptions& options, std::string* error);

}  // namespace starwake::host
