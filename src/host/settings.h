// The host settings file: the player's choices of scale, full screen, frame
// cap, sound output and bindings, kept in the configuration directory as
// "name = value" lines, one host option each. Read at every start before the
// command line, which overrides it; written only by --save-settings.
#pragma once
#include <string>
#include <vector>

#include "base/file_reader.h"
#include "host/host_options.h"

namespace starwake::host {

// A settings file is a few short lines a player edits.
constexpr std::size_t SETTINGS_FILE_SIZE_MAX = 65536;
constexpr std::size_t SETTINGS_LINE_MAX = 4096;

struct SettingLine {
    int line;  // in the file, from 1
    std::string name;
    std::string value;
};

// Reads the text of a settings file: blank lines and lines starting with
// "#" are skipped, every other line is "name = value" (blanks around both
// are dropped). On a malformed line returns false and sets error to
// "line N: what is wrong".
// The lines come through the one reader of outside files.
bool parseSettings(FileReader& in, std::vector<SettingLine>* lines, std::string* error);
bool parseSettings(const std::string& text, std::vector<SettingLine>* lines, std::string* error);

// Applies the lines as their host options, checked as on the command line;
// only options that are settings are allowed. A frame cap from the file is
// a preference, not a --fps given for a frame test.
bool applySettings(const std::vector<SettingLine>& lines, HostOptions* options, std::string* error);

// Reads and applies the file at path; a missing file is no error. The error
// names the file. A relative path a setting keeps is taken from the file's
// directory.
bool loadSettingsFile(const std::string& path, HostOptions* options, std::string* error);

// The text --save-settings writes for the settings in options.
std::string settingsText(const HostOptions& options);

// Writes the settings to the file in the configuration directory (made if
// missing): written whole into a new file beside it and renamed over it, so
// that a failed write leaves the old file as it was and a link or a special
// file there is refused, never written through. Returns the path written,
// or "" with error.
std::string saveSettings(const HostOptions& options, std::string* error);

}  // namespace starwake::host
