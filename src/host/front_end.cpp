// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/front_end.h"

#include "host/menu/menu.h"
#include "host/settings.h"
#include "host/system/config_paths.h"

namespace starwake::host {

namespace {

// The menu's settings become the settings file: each is checked as the
// command line checks it, then the file is written whole.
std::string saveMenuSettings(const SettingList& settings, std::string* error) {
    HostOptions kept;
    for (const auto& [name, value] : settings) {
        if (!applyHostOption(name, value, true, &kept, error)) return "";
    }
    return saveSettings(kept, error);
}

// What the menu's own command line says that is not the menu's: given to
// every game, so that `starwake --menu --scale=2` plays at scale 2.
GameWords passedOn(const std::vector<std::string>& words) {
    GameWords kept;
    for (const std::string& word : words) {
        if (word.rfind("--", 0) != 0) continue;
        if (word == "--menu" || word.rfind("--menu=", 0) == 0 || word == "--save-settings")
            continue;
        kept.push_back(word);
    }
    return kept;
}

}  // namespace

int runFrontEnd(const HostOptions& options, const std::vector<std::string>& commandWords) {
    MenuSetup setup;
    setup.scale = options.scale;
    setup.fullscreen = options.fullscreen;
    setup.portBase = options.portBase;
    setup.keepPlaying = options.keepPlaying;
    // The file's own settings, without the command line's: the menu saves
    // what the player chose there, not what this start was given.
    HostOptions fromFile;
    std::string error;
    if (loadSettingsFile(settingsFilePath(), &fromFile, &error)) setup.settings = fromFile.settings;
    setup.passOn = passedOn(commandWords);
    setup.bindingsFile = options.bindingsFile;
    for (const auto& [name, value] : options.settings) {
        if (name == "laptop-keys") setup.laptopKeysOption = value == "yes" ? 1 : 0;
    }
    setup.saveSettings = saveMenuSettings;
    return runMenu(setup);
}

}  // namespace starwake::host
