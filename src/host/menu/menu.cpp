// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/menu/menu.h"

#include <SDL_scancode.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "base/printable.h"
#include "host/menu/key_rebinding.h"
#include "host/menu/lan_games.h"
#include "host/menu/menu_page.h"
#include "host/system/config_paths.h"
#include "host/system/file_writer.h"
#include "host/system/signals.h"
#include "host/window/bindings.h"
#include "host/window/screenshot.h"
#include "host/window/window.h"

namespace starwake::host {

namespace {

// Runs the player's menu as a loop: each pass builds the screen's lines from the Menu state, draws
// and shows them, then applies the window's events to that state. Keys and gamepad bytes become
// moves that choose a line, step a value, change the screen or start a game; the mouse and typed
// text act on the lines directly. Drawing must come before the events, since it records where each
// line lies for the mouse. A game runs as a child with the menu's window closed, and the LAN
// search runs only while the join screen is open.
constexpr uint64_t FRAME_NS = 1000000000ull / 30;  // the menu looks at its window 30 times a second

enum class Screen { MAIN, FLY, HOST, JOIN, SETTINGS, KEYS };

enum class Kind {
    ACTION,  // Enter (or a click) does it
    CHOICE,  // left and right (or Enter, a click, the wheel) step through values
    TEXT,    // typed into while chosen
    NUMBER,  // typed into, digits only
    LINE,    // shown, never chosen
};

// Tells what a line does, whatever screen it stands on: BACK, PORT_BASE and FLY_NEW appear on more
// than one screen, and FOUND_GAME and ACTION_KEY can appear several times on one, where the item's
// index tells them apart.
enum class Id {
    FLY_NEW,
    FLY_ZERO,
    HOST,
    JOIN,
    SETTINGS,
    PILOT,
    QUIT,
    PILOTS,
    GAME_TYPE,
    LIMIT,
    KEEP_PLAYING,
    PORT_BASE,
    WEB_PORT,
    START,
    FOUND_GAME,
    NOTE,
    ADDRESS,
    JOIN_ADDRESS,
    SCALE,
    FULLSCREEN,
    FPS,
    SOUND,
    MIDI_PORT,
    LAPTOP_KEYS,
    KEYS,
    ACTION_KEY,
    DEFAULT_KEYS,
    BACK,
};

// One line of the screen, built anew on each pass and so no place to keep state. Label and value
// are for show; edits go to the Menu fields or settings they were made from. top and bottom are
// both 0 until draw sets them.
struct Item {
    Id id;
    Kind kind;
    std::string label;
    std::string value;
    int size = 2;   // the font's size on this line
    int index = 0;  // which found game or which flight action
    int top = 0;    // where the line was drawn, for the mouse
    int bottom = 0;
};

constexpr int LEFT = 24;
constexpr int RIGHT = 296;
constexpr int ITEMS_TOP = 64;
constexpr int STATUS_Y = 214;
constexpr int HELP_Y = 226;
constexpr std::size_t TEXT_MAX = 40;        // a typed address, port or name
constexpr std::size_t PILOT_NAME_MAX = 15;  // the game keeps 15 characters of a name
// Must stay in ascending order, as the search in step relies on it. 0 is the unlocked rate and
// comes first, so a step right from 120 wraps round to it.
constexpr int FRAME_RATES[] = {0, 10, 15, 20, 25, 30, 35, 40, 50, 60, 70, 100, 120};
constexpr int DEFAULT_FPS = 30;

// The end rule of each game type as a short value.
constexpr const char* GAME_TYPES[5] = {"0: anyone's Esc", "1: server's Esc", "2: kills of one",
                                       "3: kills in all", "4: timed"};

// The state of one run of the menu, handed by pointer through the functions below. What the player
// types stays text (portBase, webPort, address, midiPort), so that an empty or half-typed number
// can be shown; it becomes a number only when it is used.
struct Menu {
    MenuSetup setup;
    Screen screen = Screen::MAIN;
    // An index into items. The list can get shorter between passes, so runMenu clamps it before
    // drawing.
    int chosen = 0;
    std::string status;
    bool statusIsTrouble = false;
    bool quit = false;

    // Host a game.
    int pilots = 2;
    // Indexes GAME_TYPES, so it must stay within 0 to 4; step wraps it inside that range.
    int gameType = 0;
    // Kills or minutes, depending on gameType. Types 0 and 1 do not use it, but the value survives
    // while the player steps through them.
    int limit = 5;
    bool keepPlaying = false;
    std::string portBase;
    std::string webPort;
    // Join a game.
    std::string address;
    LanGames lan;
    // Settings, as the file keeps them; changed since they were saved.
    SettingList settings;
    bool settingsChanged = false;
    std::string midiPort;
    // Kept apart from midiPort, so that stepping to another sound does not lose the typed port.
    bool midiChosen = false;
    // Key bindings: the action waiting for its key (-1: none).
    int capturing = -1;
    BindingsFile bindings;
    // Set after the first reading, whether it worked or not, so the file is read once in a run and
    // later visits to the screen show the lines as edited.
    bool bindingsRead = false;
    std::string bindingsPath;

    MenuPage page;
    std::vector<Item> items;
    int pointerY = -1;  // where the mouse was last seen on the page
};

// A setting that is missing and one that is empty look the same to callers: both give "".
std::string setting(const Menu& m, const std::string& name) {
    for (const auto& [key, value] : m.settings) {
        if (key == name) return value;
    }
    return "";
}

void setSetting(Menu* m, const std::string& name, const std::string& value) {
    m->settingsChanged = true;
    for (auto& [key, old] : m->settings) {
        if (key == name) {
            old = value;
            // An empty value takes the entry out, so that the default applies again. Erasing
            // invalidates the loop's iterators and references, so the function must return without
            // another turn of the loop.
            if (value.empty()) {
                std::erase_if(m->settings, [&name](const auto& s) { return s.first == name; });
            }
            return;
        }
    }
    if (!value.empty()) m->settings.emplace_back(name, value);
}

void say(Menu* m, const std::string& text, bool trouble = false) {
    m->status = text;
    m->statusIsTrouble = trouble;
}

// "3000" gives 3000, while "", "30a" and "-5" give the fallback. The limit of six digits keeps the
// result at 999999 or less, so the sum cannot overflow an int.
int number(const std::string& text, int fallback) {
    if (text.empty() || text.size() > 6) return fallback;
    int v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return fallback;
        v = v * 10 + (c - '0');
    }
    return v;
}

// No sound wins over a chosen MIDI port. step and screenItems compare these strings, so a new
// wording here has to be made there too.
std::string soundValue(const Menu& m) {
    if (setting(m, "no-sound") == "yes") return "none";
    if (m.midiChosen) return "MIDI port";
    return "built-in";
}

std::string yesNo(bool on) { return on ? "yes" : "no"; }

const char* screenTitle(Screen screen) {
    switch (screen) {
        case Screen::MAIN: return "";
        case Screen::FLY: return "Fly alone";
        case Screen::HOST: return "Host a game";
        case Screen::JOIN: return "Join a game";
        case Screen::SETTINGS: return "Settings";
        case Screen::KEYS: return "Key bindings";
    }
    return "";
}

// The lines of the screen as things stand.
std::vector<Item> screenItems(Menu* m) {
    std::vector<Item> items;
    const auto add = [&items](Id id, Kind kind, std::string label, std::string value = "",
                              int size = 2, int index = 0) {
        items.push_back({id, kind, std::move(label), std::move(value), size, index});
    };
    switch (m->screen) {
        case Screen::MAIN:
            add(Id::FLY_NEW, Kind::ACTION, "Fly alone");
            add(Id::HOST, Kind::ACTION, "Host a game");
            add(Id::JOIN, Kind::ACTION, "Join a game");
            add(Id::SETTINGS, Kind::ACTION, "Settings");
            add(Id::PILOT, Kind::TEXT, "Pilot", setting(*m, "name"));
            add(Id::QUIT, Kind::ACTION, "Quit");
            break;
        case Screen::FLY:
            add(Id::FLY_NEW, Kind::ACTION, "A new universe");
            add(Id::FLY_ZERO, Kind::ACTION, "Universe 0");
            add(Id::BACK, Kind::ACTION, "Back");
            break;
        case Screen::HOST:
            add(Id::PILOTS, Kind::CHOICE, "Pilots", std::to_string(m->pilots));
            add(Id::GAME_TYPE, Kind::CHOICE, "Game type", GAME_TYPES[m->gameType]);
            // Types 0 and 1 have no limit, so the line is left out. Stepping from 1 to 2 adds it
            // and from 2 to 1 takes it away, which moves the lines below; the chosen game type
            // line stands above and keeps its index.
            if (m->gameType >= 2) {
                add(Id::LIMIT, Kind::CHOICE, m->gameType == 4 ? "Minutes" : "Kills",
                    std::to_string(m->limit));
            }
            add(Id::KEEP_PLAYING, Kind::CHOICE, "Lost pilot",
                m->keepPlaying ? "drone flies on" : "game ends");
            add(Id::PORT_BASE, Kind::NUMBER, "Port base", m->portBase);
            add(Id::WEB_PORT, Kind::NUMBER, "Web port", m->webPort);
            add(Id::START, Kind::ACTION, "Start the game");
            add(Id::BACK, Kind::ACTION, "Back");
            break;
        case Screen::JOIN: {
            int rounds = 0;
            std::string error;
            // A copy made under the finder's lock, so the worker may replace its list while the
            // lines are being built.
            const std::vector<FoundGame> games = m->lan.games(&rounds, &error);
            add(Id::NOTE, Kind::LINE, "Games on the local network:", "", 1);
            // With the heading, eight games take 9 x 8 = 72 rows and the four larger lines below
            // take 4 x 14 = 56. Starting at 64, the screen ends before row 192, clear of the
            // status line at 214.
            for (std::size_t i = 0; i < games.size() && i < 8; ++i) {
                add(Id::FOUND_GAME, Kind::ACTION, describeFoundGame(games[i]).substr(0, 68), "", 1,
                    static_cast<int>(i));
            }
            if (games.empty()) {
                // The search goes on while the screen is open.
                add(Id::NOTE, Kind::LINE,
                    error.empty() ? "  none found yet: still looking" : "  " + error.substr(0, 66),
                    "", 1);
            }
            add(Id::ADDRESS, Kind::TEXT, "Address", m->address);
            add(Id::PORT_BASE, Kind::NUMBER, "Port base", m->portBase);
            add(Id::JOIN_ADDRESS, Kind::ACTION, "Join that address");
            add(Id::BACK, Kind::ACTION, "Back");
            break;
        }
        case Screen::SETTINGS: {
            const std::string scale = setting(*m, "scale");
            const std::string fps = setting(*m, "fps");
            // A rate that is unset or not a number is shown as the default of 30; only a stored 0
            // reads as unlocked.
            const int rate = number(fps, DEFAULT_FPS);
            add(Id::SCALE, Kind::CHOICE, "Scale", scale.empty() ? "largest" : scale);
            add(Id::FULLSCREEN, Kind::CHOICE, "Full screen",
                yesNo(setting(*m, "fullscreen") == "yes"));
            add(Id::FPS, Kind::CHOICE, "Frame rate",
                rate == 0 ? "unlocked" : std::to_string(rate) + " a second");
            add(Id::SOUND, Kind::CHOICE, "Sound", soundValue(*m));
            if (soundValue(*m) == "MIDI port")
                add(Id::MIDI_PORT, Kind::TEXT, "MIDI port", m->midiPort);
            add(Id::LAPTOP_KEYS, Kind::CHOICE, "Laptop keys",
                yesNo(setting(*m, "laptop-keys") == "yes"));
            add(Id::KEYS, Kind::ACTION, "Key bindings");
            add(Id::BACK, Kind::ACTION, "Back");
            break;
        }
        case Screen::KEYS: {
            // Worked out from the lines in memory, so a key bound in this pass shows in the next
            // one.
            const Bindings inForce = bindingsInForce(m->bindings, m->setup.laptopKeysOption);
            int i = 0;
            for (const FlightAction& action : flightActions()) {
                add(Id::ACTION_KEY, Kind::ACTION, action.name,
                    m->capturing == i ? "press a key..." : keysSending(inForce, action.game), 1, i);
                ++i;
            }
            add(Id::DEFAULT_KEYS, Kind::ACTION, "Put back the keys' defaults", "", 1);
            add(Id::BACK, Kind::ACTION, "Back", "", 1);
            break;
        }
    }
    return items;
}

bool choosable(const Item& item) { return item.kind != Kind::LINE; }

// --- Drawing ---------------------------------------------------------------

void draw(Menu* m) {
    MenuPage& page = m->page;
    page.clear(MENU_BLACK);
    // A frame round the screen in the panel's green.
    page.fill(2, 2, 317, 2, MENU_FRAME);
    page.fill(2, 237, 317, 237, MENU_FRAME);
    page.fill(2, 2, 2, 237, MENU_FRAME);
    page.fill(317, 2, 317, 237, MENU_FRAME);
    page.logo(64, 8, 3, MENU_VALUE, MENU_TITLE);
    const std::string title = screenTitle(m->screen);
    page.text((SCREEN_WIDTH - textWidth(title, 2)) / 2, 46, title, MENU_TITLE, 2);

    int y = ITEMS_TOP;
    // The 17 actions and two more lines take 19 x 8 = 152 rows. From 60 they end before row 212;
    // from 64 they would reach 216 and run into the status line at 214.
    if (m->screen == Screen::KEYS) y = ITEMS_TOP - 4;
    const int valueColumn = m->screen == Screen::KEYS ? 140 : 144;
    for (std::size_t i = 0; i < m->items.size(); ++i) {
        Item& item = m->items[i];
        const int height = item.size == 2 ? 14 : 8;
        // Both ends belong to the line, as itemAt expects: a line of size 2 at 64 covers rows 64
        // to 77, and the next one starts at 78, so no row belongs to two lines.
        item.top = y;
        item.bottom = y + height - 1;
        const bool chosen = static_cast<int>(i) == m->chosen;
        if (chosen) page.fill(LEFT - 8, y, RIGHT + 4, y + height - 1, MENU_BAR);
        const int textY = y + 1;  // a row of the bar above the text
        const uint8_t ink = item.kind == Kind::LINE ? MENU_GREY : MENU_WHITE;
        page.text(LEFT, textY, item.label, ink, item.size);
        std::string value = item.value;
        // The cursor goes onto a copy of the value, so it never gets into the stored text.
        if (chosen && (item.kind == Kind::TEXT || item.kind == Kind::NUMBER)) value += "_";
        if (item.kind == Kind::CHOICE && chosen) value = "< " + value + " >";
        // Shown only while the line is not chosen, so that the word is not taken for typed text
        // once the cursor is there.
        if (item.id == Id::WEB_PORT && item.value.empty() && !chosen) value = "off";
        if (!value.empty()) page.text(valueColumn, textY, value, MENU_VALUE, item.size);
        y += height;
    }
    if (!m->status.empty()) {
        page.text(LEFT - 8, STATUS_Y, m->status.substr(0, 72),
                  m->statusIsTrouble ? MENU_NOTICE : MENU_WHITE, 1);
    }
    const char* help =
        m->capturing >= 0 ? "Press the key for this action; Esc keeps the keys as they are"
        : m->screen == Screen::MAIN ? "Arrows or the mouse choose, Enter takes, Esc quits"
                                    : "Arrows or the mouse choose, Enter takes, Esc goes back";
    page.text(LEFT - 8, HELP_Y, help, MENU_GREY, 1);
}

// --- Acting ------------------------------------------------------------------

void enterScreen(Menu* m, Screen screen) {
    m->screen = screen;
    m->chosen = 0;
    m->capturing = -1;
    if (screen == Screen::JOIN) {
        m->lan.start(number(m->portBase, m->setup.portBase));
    } else {
        // stop joins the worker, so leaving the join screen can wait for the query in progress to
        // end.
        m->lan.stop();
    }
    if (screen == Screen::KEYS && !m->bindingsRead) {
        std::string error;
        if (!readBindingsFile(m->bindingsPath, &m->bindings, &error)) say(m, error, true);
        m->bindingsRead = true;
    }
}

void saveSettingsNow(Menu* m) {
    if (!m->settingsChanged) return;
    SettingList list = m->settings;
    // The list may still hold the port of the last save. It is taken out first and added again
    // only when MIDI is chosen and a port is typed; otherwise a changed port would leave two
    // entries, and a port no longer wanted would stay in the file.
    std::erase_if(list, [](const auto& s) { return s.first == "midi-port"; });
    if (m->midiChosen && !m->midiPort.empty()) list.emplace_back("midi-port", m->midiPort);
    std::string error;
    const std::string path = m->setup.saveSettings(list, &error);
    // An empty path means that the save failed. settingsChanged then stays set, so that the next
    // call tries again.
    if (path.empty()) {
        say(m, "Settings not saved: " + printable(error), true);
        return;
    }
    m->settings = list;
    m->settingsChanged = false;
    say(m, "Settings saved to " + printable(path));
}

void saveBindings(Menu* m) {
    std::string error;
    // The configuration folder is made only when the setup names no bindings file of its own.
    if (m->setup.bindingsFile.empty() && !makeConfigDirectory(&error)) {
        say(m, "Keys not saved: " + printable(error), true);
        return;
    }
    if (m->bindingsPath.empty() ||
        !writeWholeFile(m->bindingsPath, bindingsText(m->bindings), &error)) {
        say(m,
            "Keys not saved: " +
                printable(m->bindingsPath.empty() ? "no configuration folder" : error),
            true);
        return;
    }
    // Comes after the write, so that bindings which could not be saved are not put in force.
    setActiveBindings(bindingsInForce(m->bindings, m->setup.laptopKeysOption));
    say(m, "Keys saved to " + printable(m->bindingsPath));
}

void goBack(Menu* m) {
    switch (m->screen) {
        case Screen::MAIN: m->quit = true; break;
        case Screen::KEYS: enterScreen(m, Screen::SETTINGS); break;
        case Screen::SETTINGS: {
            // Read before the save, which clears the flag. After a change the message about the
            // save stays for the main screen to show; without one, whatever message was left is
            // cleared.
            const bool wasChanged = m->settingsChanged;
            saveSettingsNow(m);
            enterScreen(m, Screen::MAIN);
            // The index of the Settings line on the main screen, so the player returns to the line
            // they left by. It has to follow enterScreen, which sets chosen to 0, and must change
            // if the order in screenItems does; the same holds for 1 and 2 below.
            m->chosen = 3;
            if (!wasChanged) m->status.clear();
            break;
        }
        case Screen::FLY: enterScreen(m, Screen::MAIN); break;
        case Screen::HOST:
            enterScreen(m, Screen::MAIN);
            m->chosen = 1;
            break;
        case Screen::JOIN:
            enterScreen(m, Screen::MAIN);
            m->chosen = 2;
            break;
    }
}

void openMenuWindow(Menu* m) {
    std::string error;
    const int scale = number(setting(*m, "scale"), m->setup.scale);
    // The setting has three states: unset takes the setup's value, while a stored "no" overrides a
    // setup that asks for full screen.
    const bool fullscreen = setting(*m, "fullscreen").empty() ? m->setup.fullscreen
                                                              : setting(*m, "fullscreen") == "yes";
    if (!openWindow(scale, fullscreen, &error)) {
        // With no window there is no status line to show the reason in, so it goes to standard
        // error, and quit ends the loop in runMenu.
        std::fprintf(stderr, "starwake: cannot open the menu's window: %s\n", error.c_str());
        m->quit = true;
    }
}

// The game of a choice, run to its end; the player is back in the menu
// afterwards.
void play(Menu* m, const GameWords& choice) {
    // The setup's words come first and those of the choice after them. An empty choice, as for
    // universe 0, runs the game with the setup's words alone.
    GameWords words = m->setup.passOn;
    words.insert(words.end(), choice.begin(), choice.end());
    m->lan.stop();
    // runGame does not return until the game ends, so a window left open would get no events or
    // drawing all that time.
    closeWindow();
    std::printf("%s\n", commandLine(words).c_str());
    // The child writes to the same standard output, so the command line is flushed first to come
    // out ahead of the game's own text.
    std::fflush(stdout);
    std::string error;
    const int status = runGame(words, &error);
    openMenuWindow(m);
    if (status < 0) {
        say(m, error, true);
    } else if (status != 0) {
        say(m, "The game ended with status " + std::to_string(status) + ".", true);
    } else {
        say(m, "The game has ended.");
    }
    // The search was stopped for the game. Starting it again also clears the games found before,
    // which may be long gone by now.
    if (m->screen == Screen::JOIN) m->lan.start(number(m->portBase, m->setup.portBase));
}

GameWords portWords(const Menu& m) {
    // An empty field gives the setup's port. hostGame has refused such a field before it comes
    // here, so the fallback serves flying alone and joining.
    return {"--port-base=" + std::to_string(number(m.portBase, m.setup.portBase))};
}

void hostGame(Menu* m) {
    // The fallback of 0 lies outside the range, so an empty field is refused by the same test as a
    // number that is too large.
    const int port = number(m->portBase, 0);
    if (port < 1 || port > 65526) {
        say(m, "The port base is a number from 1 to 65526.", true);
        return;
    }
    // An empty field also gives -1 but passes the test below, since it means no web port; a typed
    // 0 is refused.
    const int web = number(m->webPort, -1);
    if (!m->webPort.empty() && (web < 1 || web > 65535)) {
        say(m, "The web port is a number from 1 to 65535, or nothing for none.", true);
        return;
    }
    GameWords words = portWords(*m);
    words.push_back("-#" + std::to_string(m->pilots));
    words.push_back("-L" + std::to_string(m->gameType));
    // The limit is a word of its own: type 4 with 5 minutes gives "-L4" "5", while type 1 gives
    // just "-L1".
    if (m->gameType >= 2) words.push_back(std::to_string(m->limit));
    words.push_back(m->keepPlaying ? "--keep-playing" : "--keep-playing=no");
    if (!m->webPort.empty()) words.push_back("--web=" + std::to_string(web));
    play(m, words);
}

void joinGame(Menu* m, const std::string& address) {
    if (address.empty()) {
        say(m, "Type the server's name or address first.", true);
        return;
    }
    // The address becomes one word of the game's command line, where a leading - would make it
    // look like an option.
    if (address[0] == '-' || address.find(' ') != std::string::npos) {
        say(m, "A server's name has no blanks and does not start with -.", true);
        return;
    }
    GameWords words = portWords(*m);
    words.push_back(address);
    play(m, words);
}

// Left (-1) or right (+1) on a line of choices.
void step(Menu* m, const Item& item, int by) {
    // Wraps at both ends: with 2 to 9 pilots, right from 9 gives 2 and left from 2 gives 9. A
    // value beyond the range goes to the opposite end as well.
    const auto cycle = [by](int v, int low, int high) {
        v += by;
        return v < low ? high : v > high ? low : v;
    };
    switch (item.id) {
        case Id::PILOTS: m->pilots = cycle(m->pilots, 2, 9); break;
        case Id::GAME_TYPE: m->gameType = cycle(m->gameType, 0, 4); break;
        case Id::LIMIT: m->limit = cycle(m->limit, 1, 99); break;
        case Id::KEEP_PLAYING: m->keepPlaying = !m->keepPlaying; break;
        case Id::SCALE: {
            // 0 stands for no setting, shown as "largest". Left from it gives 16, and right from
            // 16 removes the setting again.
            const int scale = cycle(number(setting(*m, "scale"), 0), 0, 16);
            setSetting(m, "scale", scale == 0 ? "" : std::to_string(scale));
            break;
        }
        case Id::FULLSCREEN:
            setSetting(m, "fullscreen", yesNo(setting(*m, "fullscreen") != "yes"));
            break;
        case Id::FPS: {
            const int rate = number(setting(*m, "fps"), DEFAULT_FPS);
            const int count = static_cast<int>(std::size(FRAME_RATES));
            // Finds the first listed rate not below the present one, or the last if there is none.
            // A stored 33 lands on 35, so right gives 40 and left gives 30; a stored 200 lands on
            // 120.
            int at = 0;
            while (at < count - 1 && FRAME_RATES[at] < rate) ++at;
            at = cycle(at, 0, count - 1);
            // The default of 30 is kept as no setting at all, and the other rates as their number.
            setSetting(m, "fps",
                       FRAME_RATES[at] == DEFAULT_FPS ? "" : std::to_string(FRAME_RATES[at]));
            break;
        }
        case Id::SOUND: {
            // built-in, none, an external synthesizer on a MIDI port
            const std::string now = soundValue(*m);
            // Numbers the values in the order they are stepped through: built-in 0, none 1, MIDI
            // port 2. Right from the MIDI port wraps to built-in, and the two lines below turn the
            // number back into the no-sound setting and midiChosen.
            const int at = cycle(now == "built-in" ? 0 : now == "none" ? 1 : 2, 0, 2);
            setSetting(m, "no-sound", at == 1 ? "yes" : "");
            m->midiChosen = at == 2;
            m->settingsChanged = true;
            break;
        }
        case Id::LAPTOP_KEYS:
            setSetting(m, "laptop-keys", yesNo(setting(*m, "laptop-keys") != "yes"));
            break;
        default: break;
    }
}

void activate(Menu* m, const Item& item) {
    switch (item.id) {
        case Id::FLY_NEW:
            // The same Id stands on two screens: on the main one it opens the FLY screen, and
            // there it starts the game.
            if (m->screen == Screen::MAIN) {
                enterScreen(m, Screen::FLY);
            } else {
                // A game of its own for one pilot, its seed from the clock.
                GameWords words = portWords(*m);
                words.insert(words.end(), {"-#1", "-R"});
                play(m, words);
            }
            break;
        case Id::FLY_ZERO: play(m, {}); break;
        case Id::HOST: enterScreen(m, Screen::HOST); break;
        case Id::JOIN: enterScreen(m, Screen::JOIN); break;
        case Id::SETTINGS: enterScreen(m, Screen::SETTINGS); break;
        case Id::QUIT: m->quit = true; break;
        case Id::START: hostGame(m); break;
        case Id::FOUND_GAME: {
            int rounds = 0;
            std::string error;
            const std::vector<FoundGame> games = m->lan.games(&rounds, &error);
            // Another round may have ended since the line was built, with fewer games in it, so
            // the index is checked against the list as it is now.
            if (item.index < static_cast<int>(games.size())) {
                joinGame(m, games[static_cast<std::size_t>(item.index)].address);
            }
            break;
        }
        case Id::JOIN_ADDRESS: joinGame(m, m->address); break;
        case Id::KEYS: enterScreen(m, Screen::KEYS); break;
        case Id::ACTION_KEY: m->capturing = item.index; break;
        case Id::DEFAULT_KEYS:
            dropKeyLines(&m->bindings);
            saveBindings(m);
            break;
        case Id::BACK: goBack(m); break;
        case Id::PILOT:
        case Id::ADDRESS:
        case Id::PORT_BASE:
        case Id::WEB_PORT:
        case Id::MIDI_PORT:
        case Id::NOTE: break;
        // The Ids left over are the lines of choices, so Enter or a click steps them to the right.
        default: step(m, item, 1); break;
    }
}

// Typed text into the chosen line.
void type(Menu* m, const Item& item, const std::string& text, bool backspace) {
    std::string* field = nullptr;
    std::size_t cap = TEXT_MAX;
    std::string name;
    switch (item.id) {
        case Id::PILOT:
            // The name has no field in Menu but lives in the settings list, so a copy is edited
            // here and put back by setSetting below.
            name = setting(*m, "name");
            field = &name;
            cap = PILOT_NAME_MAX;
            break;
        case Id::ADDRESS: field = &m->address; break;
        case Id::PORT_BASE:
            field = &m->portBase;
            cap = 5;
            break;
        case Id::WEB_PORT:
            field = &m->webPort;
            cap = 5;
            break;
        case Id::MIDI_PORT: field = &m->midiPort; break;
        default: return;
    }
    const std::string before = *field;
    if (backspace && !field->empty()) field->pop_back();
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Tested for each character, so a long text is cut at the cap instead of being refused
        // whole, and characters outside the range are dropped from the middle of it.
        if (u < 32 || u > 126 || field->size() >= cap) continue;  // the font's characters only
        if (item.kind == Kind::NUMBER && (c < '0' || c > '9')) continue;
        *field += c;
    }
    // A changed pilot's name is saved at once, character by character. Without this test, a letter
    // typed into a name already at 15 characters would write the settings file for nothing.
    if (*field == before) return;
    if (item.id == Id::PILOT) {
        setSetting(m, "name", name);
        saveSettingsNow(m);
    }
    if (item.id == Id::MIDI_PORT) m->settingsChanged = true;
    if (item.id == Id::PORT_BASE && m->screen == Screen::JOIN) {
        m->lan.start(number(m->portBase, m->setup.portBase));
    }
}

void choose(Menu* m, int by) {
    const int count = static_cast<int>(m->items.size());
    for (int tries = 0; tries < count; ++tries) {
        m->chosen = (m->chosen + by + count) % count;
        if (choosable(m->items[static_cast<std::size_t>(m->chosen)])) return;
    }
}

void capture(Menu* m, int hostKey) {
    const auto key = static_cast<SDL_Scancode>(hostKey);
    // Esc is caught before the name test, so it cannot be bound from the menu.
    if (key == SDL_SCANCODE_ESCAPE) {
        m->capturing = -1;
        return;
    }
    // capturing stays set, so the next key pressed is tried for the same action.
    if (nameOfKey(key) == nullptr) {
        say(m, "That key has no name in the bindings file; try another.", true);
        return;
    }
    const FlightAction& action = flightActions()[static_cast<std::size_t>(m->capturing)];
    bindHostKey(&m->bindings, key, action.game);
    m->capturing = -1;
    saveBindings(m);
}

enum class Move { NONE, UP, DOWN, FIRST, LAST, LEFT, RIGHT, ENTER, BACK, ERASE };

Move moveOfHostKey(int key) {
    switch (key) {
        case SDL_SCANCODE_UP: return Move::UP;
        case SDL_SCANCODE_DOWN:
        case SDL_SCANCODE_TAB: return Move::DOWN;
        case SDL_SCANCODE_HOME:
        case SDL_SCANCODE_PAGEUP: return Move::FIRST;
        case SDL_SCANCODE_END:
        case SDL_SCANCODE_PAGEDOWN: return Move::LAST;
        case SDL_SCANCODE_LEFT: return Move::LEFT;
        case SDL_SCANCODE_RIGHT: return Move::RIGHT;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return Move::ENTER;
        case SDL_SCANCODE_ESCAPE: return Move::BACK;
        case SDL_SCANCODE_BACKSPACE: return Move::ERASE;
        default: return Move::NONE;
    }
}

// A gamepad reaches the menu as the PC keys it flies with: the d-pad and the
// stick as the keypad's arrows, A as Enter.
Move moveOfPadByte(uint8_t byte) {
    switch (byte) {
        case 0x48: return Move::UP;
        case 0x50: return Move::DOWN;
        case 0x4B: return Move::LEFT;
        case 0x4D: return Move::RIGHT;
        case 0x1C: return Move::ENTER;
        case 0x01: return Move::BACK;
        default: return Move::NONE;
    }
}

void apply(Menu* m, Move move) {
    if (m->items.empty()) return;
    const Item item = m->items[static_cast<std::size_t>(m->chosen)];
    switch (move) {
        case Move::UP: choose(m, -1); break;
        case Move::DOWN: choose(m, 1); break;
        case Move::FIRST:
            m->chosen = -1;
            choose(m, 1);
            break;
        case Move::LAST:
            m->chosen = static_cast<int>(m->items.size());
            choose(m, -1);
            break;
        case Move::LEFT:
            if (item.kind == Kind::CHOICE) step(m, item, -1);
            break;
        case Move::RIGHT:
            if (item.kind == Kind::CHOICE) step(m, item, 1);
            break;
        case Move::ENTER:
            // Typed text is stored as it comes in, so Enter has nothing to confirm and moves on to
            // the next line.
            if (item.kind == Kind::TEXT || item.kind == Kind::NUMBER) {
                choose(m, 1);
            } else {
                activate(m, item);
            }
            break;
        case Move::BACK: goBack(m); break;
        case Move::ERASE: type(m, item, "", true); break;
        case Move::NONE: break;
    }
}

int itemAt(const Menu& m, int y) {
    for (std::size_t i = 0; i < m.items.size(); ++i) {
        const Item& item = m.items[i];
        // Lines that are only shown are passed over, so the pointer on a heading chooses nothing.
        if (choosable(item) && y >= item.top && y <= item.bottom) return static_cast<int>(i);
    }
    return -1;
}

void handle(Menu* m, const WindowEvents& events) {
    if (events.closeRequested) {
        m->quit = true;
        return;
    }
    if (events.screenshotKey) {
        std::string error;
        const shownpage page = m->page.shown();
        if (writeNumberedScreenshot("", page.pixels, page.width, page.height, page.palette, &error)
                .empty()) {
            say(m, "Screenshot not written: " + printable(error), true);
        }
    }
    // While an action waits for its key, the rest of the events are dropped, so that Up, say, is
    // bound instead of moving the bar. If several keys went down in one pass, the first one
    // counts.
    if (m->capturing >= 0) {
        if (!events.hostKeysDown.empty()) capture(m, events.hostKeysDown.front());
        return;
    }
    const std::size_t itemCount = m->items.size();
    for (const int key : events.hostKeysDown) {
        apply(m, moveOfHostKey(key));
        if (m->quit || m->items.size() != itemCount) return;
        // Built again after each key, so that the next one in the same pass meets the lines as
        // they now stand, such as those of a screen just opened.
        m->items = screenItems(m);
        m->chosen = std::min(m->chosen, static_cast<int>(m->items.size()) - 1);
    }
    for (const uint8_t byte : events.padBytes) {
        apply(m, moveOfPadByte(byte));
        m->items = screenItems(m);
        m->chosen = std::min(m->chosen, static_cast<int>(m->items.size()) - 1);
    }
    if (!events.text.empty() && !m->items.empty()) {
        type(m, m->items[static_cast<std::size_t>(m->chosen)], events.text, false);
    }
    if (events.pointerY >= 0) {
        // The pointer chooses the line it is moved onto; where it merely
        // lies as the window opens, it chooses nothing.
        const int under = itemAt(*m, events.pointerY);
        // A mouse at rest must not choose, or it would pull the bar back to its own line on every
        // pass while the player uses the arrows.
        const bool moved = m->pointerY >= 0 && events.pointerY != m->pointerY;
        m->pointerY = events.pointerY;
        if (under >= 0 && (moved || events.clicks > 0)) m->chosen = under;
        if (under >= 0 && events.clicks > 0) {
            const Item item = m->items[static_cast<std::size_t>(under)];
            // A click on a typed line has only to choose it; the text typed next then goes there.
            if (item.kind != Kind::TEXT && item.kind != Kind::NUMBER) activate(m, item);
        }
    }
    if (events.backClicks > 0) goBack(m);
    if (events.wheel != 0 && !m->items.empty()) {
        const Item item = m->items[static_cast<std::size_t>(m->chosen)];
        if (item.kind == Kind::CHOICE) step(m, item, events.wheel > 0 ? 1 : -1);
    }
}

}  // namespace

int runMenu(const MenuSetup& setup) {
    Menu m;
    m.setup = setup;
    m.settings = setup.settings;
    m.keepPlaying = setup.keepPlaying;
    m.portBase = std::to_string(setup.portBase);
    m.midiPort = setting(m, "midi-port");
    // A stored port is the sign that MIDI was chosen, as saveSettingsNow writes one only in that
    // case.
    m.midiChosen = !m.midiPort.empty();
    m.bindingsPath = setup.bindingsFile.empty() ? bindingsFilePath() : setup.bindingsFile;
    installSignalHandlers();
    openMenuWindow(&m);
    while (!m.quit) {
        m.items = screenItems(&m);
        // The inner max keeps the upper bound at 0 for an empty list, since std::clamp must not be
        // given an upper bound below the lower one.
        m.chosen = std::clamp(m.chosen, 0, std::max(0, static_cast<int>(m.items.size()) - 1));
        if (!m.items.empty() && !choosable(m.items[static_cast<std::size_t>(m.chosen)]))
            choose(&m, 1);
        draw(&m);
        showPage(m.page.shown());
        WindowEvents events;
        pollWindowEvents(&events);
        handle(&m, events);
        if (!m.quit) sleepUnlessStopped(FRAME_NS);
    }
    m.lan.stop();
    // Closing the window on the settings screen does not go through goBack, so changes still
    // unsaved are written here.
    if (m.settingsChanged) saveSettingsNow(&m);
    closeWindow();
    return 0;
}

}  // namespace starwake::host
