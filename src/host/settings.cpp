/*
 * Turns "name = value" text into host options and back. Loading splits the file into numbered
 * lines, anchors relative FILE values to the file's directory, then applies the lines in order
 * through applyHostOption. hostOptionTable decides which names are settings and which hold paths,
 * so no list of names is kept here. Errors grow from the inside out: the line number first, then
 * loadSettingsFile puts the file's name in front. Saving turns options.settings into text and
 * writes it as a whole.
 */
#include "host/settings.h"

#include <unistd.h>

#include "base/printable.h"
#include "host/system/config_paths.h"
#include "host/system/file_writer.h"

namespace starwake::host {

namespace {

// Carriage returns count as blanks, so a value from a file with CRLF line ends does not keep one.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool isSetting(const std::string& name) {
    for (const auto& option : hostOptionTable()) {
        if (name == option.name) return option.setting;
    }
    return false;
}

// A path a setting keeps (a FILE value) relative to the directory it was
// given in, made absolute so that the setting means the same file from any
// directory.
std::string absoluteIn(const std::string& directory, const std::string& path) {
    // An empty value stays empty instead of becoming the directory itself. From "/home/me",
    // "keys.txt" becomes "/home/me/keys.txt", while "/tmp/keys.txt" is kept.
    if (path.empty() || path[0] == '/' || directory.empty()) return path;
    return directory + "/" + path;
}

bool keepsPath(const std::string& name) {
    for (const auto& option : hostOptionTable()) {
        if (name == option.name) {
            // The null test must come before the string is built, as std::string cannot be made
            // from a null pointer.
            return option.setting && option.value != nullptr && std::string(option.value) == "FILE";
        }
    }
    return false;
}

}  // namespace

bool parseSettings(FileReader& in, std::vector<SettingLine>* lines, std::string* error) {
    // Gathered here and moved out only at the end, so a malformed line leaves the caller's list as
    // it was.
    std::vector<SettingLine> result;
    std::string line;
    for (;;) {
        const FileReader::Line got = in.nextLine(&line);
        if (got == FileReader::Line::end) break;
        if (got == FileReader::Line::failed) {
            *error = "line " + std::to_string(in.lineNumber() + 1) + ": " + in.why();
            return false;
        }
        const int number = in.lineNumber();
        const std::string content = trimmed(line);
        if (content.empty() || content[0] == '#') continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        // The first "=" splits the line, so "a = b=c" gives the name "a" and the value "b=c". An
        // empty value passes here, and a "#" after the "=" is part of the value.
        const std::size_t eq = content.find('=');
        if (eq == std::string::npos) {
            *error = where + "expected \"name = value\"";
            return false;
        }
        const std::string name = trimmed(content.substr(0, eq));
        const std::string value = trimmed(content.substr(eq + 1));
        if (name.empty()) {
            *error = where + "a setting's name is missing before \"=\"";
            return false;
        }
        result.push_back({number, name, value});
    }
    *lines = std::move(result);
    return true;
}

bool parseSettings(const std::string& text, std::vector<SettingLine>* lines, std::string* error) {
    FileReader in;
    if (!in.openText(text, SETTINGS_FILE_SIZE_MAX, SETTINGS_LINE_MAX)) {
        *error = in.why();
        return false;
    }
    return parseSettings(in, lines, error);
}

bool applySettings(const std::vector<SettingLine>& lines, HostOptions* options,
                   std::string* error) {
    // Applying a frame cap may set fpsGiven as it would for the command line, so the old flag is
    // put back once the lines are applied.
    const bool fpsGiven = options->fpsGiven;
    for (const auto& line : lines) {
        const std::string where = "line " + std::to_string(line.line) + ": ";
        if (!isSetting(line.name)) {
            *error = where + quotedText(line.name) + " is not a setting (settings are:";
            for (const auto& option : hostOptionTable()) {
                if (option.setting) *error += std::string(" ") + option.name;
            }
            *error += ")";
            return false;
        }
        std::string why;
        // Options change line by line: when a later line is refused, the earlier ones have already
        // been applied. A name given twice is applied twice, in file order.
        if (!applyHostOption(line.name, line.value, true, options, &why)) {
            *error = where + why;
            return false;
        }
    }
    options->fpsGiven = fpsGiven;
    return true;
}

bool loadSettingsFile(const std::string& path, HostOptions* options, std::string* error) {
    if (path.empty()) return true;
    const std::string named = quotedText(path);
    FileReader in;
    if (!in.open(path, SETTINGS_FILE_SIZE_MAX, SETTINGS_LINE_MAX)) {
        if (in.missing()) return true;  // no settings saved yet
        *error = "cannot read the settings file " + named + ": " + in.why();
        return false;
    }
    std::vector<SettingLine> lines;
    std::string why;
    if (!parseSettings(in, &lines, &why)) {
        *error = "settings file " + named + ", " + why;
        return false;
    }
    // A relative path in the file is taken from the file's own directory.
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
    // Has to happen before applySettings, which sees names and values but not where the file lies.
    for (auto& line : lines) {
        if (keepsPath(line.name)) line.value = absoluteIn(directory, line.value);
    }
    if (!applySettings(lines, options, &why)) {
        *error = "settings file " + named + ", " + why;
        return false;
    }
    return true;
}

std::string settingsText(const HostOptions& options) {
    std::string text =
        "# Starwake host settings, written by --save-settings. One host option a\n"
        "# line, \"name = value\"; the command line overrides them.\n";
    // The header lines start with "#", so parseSettings skips them when the file is read back.
    for (const auto& [name, value] : options.settings) text += name + " = " + value + "\n";
    return text;
}

std::string saveSettings(const HostOptions& options, std::string* error) {
    if (!makeConfigDirectory(error)) return "";
    std::string path = settingsFilePath();
    std::string why;
    if (!writeWholeFile(path, settingsText(options), &why)) {
        *error = "cannot write the settings file \"" + printable(path) + "\": " + why;
        return "";
    }
    return path;
}

}  // namespace starwake::host
