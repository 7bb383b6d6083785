#include "host/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "host/config_paths.h"

namespace starwake::host {

namespace {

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

// The whole of a file, or false with the reason.
bool readWholeFile(const std::string& path, std::string* text, int* cause) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *cause = errno;
        return false;
    }
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text->append(chunk, n);
    const bool ok = std::ferror(file) == 0;
    *cause = errno;
    std::fclose(file);
    return ok;
}

}  // namespace

bool parseSettings(const std::string& text, std::vector<SettingLine>* lines, std::string* error) {
    std::vector<SettingLine> result;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string content = trimmed(line);
        if (content.empty() || content[0] == '#') continue;
        const std::string where = "line " + std::to_string(number) + ": ";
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

bool applySettings(const std::vector<SettingLine>& lines, HostOptions* options, std::string* error) {
    const bool fpsGiven = options->fpsGiven;
    for (const auto& line : lines) {
        const std::string where = "line " + std::to_string(line.line) + ": ";
        if (!isSetting(line.name)) {
            *error = where + "\"" + line.name + "\" is not a setting (settings are:";
            for (const auto& option : hostOptionTable()) {
                if (option.setting) *error += std::string(" ") + option.name;
            }
            *error += ")";
            return false;
        }
        std::string why;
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
    std::string text;
    int cause = 0;
    if (!readWholeFile(path, &text, &cause)) {
        if (cause == ENOENT) return true;  // no settings saved yet
        *error = "cannot read the settings file \"" + path + "\": " + std::strerror(cause);
        return false;
    }
    std::vector<SettingLine> lines;
    std::string why;
    if (!parseSettings(text, &lines, &why) || !applySettings(lines, options, &why)) {
        *error = "settings file \"" + path + "\", " + why;
        return false;
    }
    return true;
}

std::string settingsText(const HostOptions& options) {
    std::string text =
        "# Starwake host settings, written by --save-settings. One host option a\n"
        "# line, \"name = value\"; the command line overrides them.\n";
    for (const auto& [name, value] : options.settings) text += name + " = " + value + "\n";
    return text;
}

std::string saveSettings(const HostOptions& options, std::string* error) {
    if (!makeConfigDirectory(error)) return "";
    const std::string path = settingsFilePath();
    const std::string temporary = path + ".new";
    const std::string text = settingsText(options);
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    bool ok = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    int cause = errno;
    if (file != nullptr && std::fclose(file) != 0 && ok) {
        ok = false;
        cause = errno;
    }
    // The old file is replaced only by a complete new one.
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        cause = errno;
    }
    if (!ok) {
        std::remove(temporary.c_str());
        *error = "cannot write the settings file \"" + path + "\": " + std::strerror(cause);
        return "";
    }
    return path;
}

}  // namespace starwake::host
