// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/system/config_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace starwake::host {

// Returns an empty string when neither variable gives a usable path, and callers must test for
// that. A relative XDG_CONFIG_HOME such as "cfg" falls through to HOME.
std::string configDirectory() {
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules say.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/starwake";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/starwake";
    return "";
}

std::string settingsFilePath() {
    const std::string dir = configDirectory();
    // The empty result is passed on as it is; adding the name to it would give a file in the root
    // directory.
    return dir.empty() ? dir : dir + "/settings.conf";
}

std::string bindingsFilePath() {
    const std::string dir = configDirectory();
    return dir.empty() ? dir : dir + "/bindings.conf";
}

bool makeConfigDirectory(std::string* error) {
    const std::string dir = configDirectory();
    if (dir.empty()) {
        *error = "there is no configuration directory: neither XDG_CONFIG_HOME nor HOME is set";
        return false;
    }
    // Each missing component in turn, from the root down.
    for (std::size_t slash = 1; slash != std::string::npos;) {
        // For "/tmp/cfg/starwake" the parts are "/tmp", "/tmp/cfg" and the whole path. The last
        // search finds no slash, so substr takes everything and the loop ends after that part.
        slash = dir.find('/', slash + 1);
        const std::string part = dir.substr(0, slash);
        // New directories are open to their owner only. One that exists already is the usual case
        // and keeps its permissions.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = "cannot make the directory \"" + part + "\": " + std::strerror(errno);
            return false;
        }
    }
    struct stat st {};
    // EEXIST is also what mkdir gives for a plain file of that name, so the result is checked
    // here. stat follows links, so a link to a directory passes.
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = "\"" + dir + "\" is not a directory";
        return false;
    }
    return true;
}

// Lists candidates in order of preference without checking that they exist.
std::vector<std::string> shippedConfigFiles() {
    namespace fs = std::filesystem;
    std::vector<fs::path> dirs;
    char exe[4096];
    // readlink adds no terminating zero, so the string is built from the length n. If it fails,
    // only the compiled-in directory is left.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    fs::path exeDir;
    if (n > 0) {
        exeDir = fs::path(std::string(exe, static_cast<std::size_t>(n))).parent_path();
        // STARWAKE_DATA_FROM_BIN: the data folder as seen from the bin folder
        // ("../share/starwake" in the usual layout).
        dirs.push_back((exeDir / STARWAKE_DATA_FROM_BIN).lexically_normal());
    }
    dirs.push_back(fs::path(STARWAKE_DATA_DIR).lexically_normal());
    if (!exeDir.empty()) dirs.push_back(exeDir);
    std::vector<std::string> files;
    for (const fs::path& dir : dirs) {
        const std::string file = (dir / "config.tel").string();
        // Compares paths as text, which is why the data directories were normalized:
        // "/usr/bin/../share/starwake" and "/usr/share/starwake" give one entry.
        if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
    }
    return files;
}

}  // namespace starwake::host
