// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the manual page starwake(6). The host options come from the same
// table as --help, so the two cannot drift apart; the rest of the page is
// the game's own, set down here once.
//   make_man_page FILE
#include <cstdio>
#include <string>

#include "host/host_options.h"

namespace {

using starwake::host::hostOptionTable;

// Text for a troff line: backslashes and minus signs escaped, and a line
// that would start with a control character guarded.
std::string roff(const std::string& text) {
    // Escaped text goes into a new string, so each input character is looked at once and the added
    // backslashes are not escaped again. For example, a-b\c comes out as a\-b\ec.
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            // A bare backslash would start a troff escape and swallow what follows; \e prints the
            // escape character itself.
            out += "\\e";
        } else if (c == '-') {
            // A plain hyphen may be set as a typographic hyphen, which no longer matches when an
            // option is copied from the page; \- stays a minus sign.
            out += "\\-";
        } else {
            out += c;
        }
    }
    // A dot or apostrophe at the start of a line marks a troff request, and the zero-width \& in
    // front makes it plain text, so .x becomes \&.x. Only the first character is checked, hence a
    // text must be a single line. Empty text comes back empty.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

// One row of a list on the page. It owns nothing: both pointers refer to string literals, which
// last as long as the program. Rows hold plain text, since entries() does the escaping; a row
// escaped by hand would show its escapes on the page.
struct Entry {
    // Becomes the arguments of a .B macro. Blanks between words are fine, as the macro joins its
    // arguments again, but a double quote would be read as quoting.
    const char* term;
    // Must not be null, because roff() builds a std::string from it.
    const char* text;
};

// The game's own options, as its usage text (-?) gives them.
constexpr Entry GAME_OPTIONS[] = {
    {"-#n", "Be the server of a network game for n pilots (1 to 9); -#1 is a game alone that "
            "still uses the seed."},
    {"server", "Any word not starting with \"-\": connect to that server as a client."},
    {"-*n", "Frame test: run n frames and end."},
    {"-a", "Turn on the 3D effect for asteroids."},
    {"-cxxx", "Ship colours: the main one and two auxiliary ones, each r (red), g (green), "
              "b (blue), c (cyan), y (yellow) or w (white)."},
    {"-Dn", "Shields of the drone ships, in hits (default 4)."},
    {"-Ffile", "Read an option file: options as words separated by blanks or line ends."},
    {"-Ln [y]", "Game type: 0 anyone may end the game with Esc (default), 1 only the server, "
                "2 until one pilot has y kills, 3 until y kills in all, 4 a timed game of y "
                "minutes."},
    {"-M", "No MIDI sound."},
    {"-O", "The laser never overheats."},
    {"-Rn", "The random seed of the universe."},
    {"-Sn", "Shields of the pilots' ships, in hits (default 10)."},
    {"-Tn", "Ship model 1 to 7 (command line only)."},
    {"-X", "Network debugging output during the lobby."},
    {"-?", "Print the game's usage text and exit."},
};

// How the program ends, as the README's table of exit statuses says.
constexpr Entry EXIT_STATUSES[] = {
    {"0", "The end of a game (Esc, an end rule, a frame test run out, the window closed, the "
          "display lost, Ctrl+C, SIGTERM or SIGHUP during play, a peer lost or silent in play or "
          "before its first frame), with the statistics; --help, "
          "--version and -?; --find when a game answered."},
    {"1", "A fatal network error (a server that left the lobby or stopped answering there "
          "among them); a replay that parted from its recording; --help or --version "
          "that could not be written (a full disk, a closed pipe); --find when no game "
          "answered; Ctrl+C, SIGTERM or SIGHUP in a lobby (\"Game abandoned: the lobby was "
          "left before play began.\"); a late pilot (\"The game at HOST has already begun or "
          "is full.\")."},
    {"2", "A malformed host option, settings file, bindings file or demo; no display to show "
          "the game on and no --headless; --find when no query could be sent; --midi-list "
          "without a sequencer."},
    {"3", "A --screenshot or a --record demo that could not be written (named on standard "
          "error with its cause); the game otherwise ends as usual."},
    {"129, 130, 143", "SIGHUP, SIGINT (Ctrl+C) or SIGTERM before play otherwise (while the "
                      "options are read, at the name prompt, at \"press any key\"), after a "
                      "line \"starwake: stopped (SIGINT)\" on standard error: the signal's "
                      "own status as a shell shows it."},
};

// Rows appear on the page in this order. The double backslash in the Keypad 5 row is one character
// at run time, which roff() writes as \e. The Esc row depends on the game types listed under -Ln
// in GAME_OPTIONS, so the two must agree.
constexpr Entry KEYS[] = {
    {"Keypad 8, 2, 4, 6 (or the arrow keys)", "Nose down, up, left, right."},
    {"Keypad 7, 9, 1, 3 (or Home, Page Up, End, Page Down)", "The diagonals."},
    {", and .", "Roll anticlockwise and clockwise."},
    {"Keypad +", "Raise the cruise speed (= with --laptop-keys)."},
    {"Enter", "Lower the cruise speed."},
    {"Keypad 5", "Set the cruise speed to the present speed (\\ with --laptop-keys)."},
    {"Keypad 0 (or Insert)", "Boost while held."},
    {"Space", "Fire the laser."},
    {"S, A, D, W, X", "Look back, left, right, up, down while held."},
    {"K", "Invert the pitch keys."},
    {"F1, F2, F3", "Asteroid 3D effect, piloted ships' colours on the radar, planets on the "
                   "radar."},
    {"F4", "On the server: reset every pilot's score."},
    {"[ and ]", "Fewer and more background stars."},
    {"C", "The credits."},
    {"Esc", "End the game (on a client only in game type 0)."},
    {"F12", "Write a screenshot starwake-NNNN.png into the current directory (host key)."},
    {"Alt+Enter", "Full screen on or off (host key)."},
};

// The name is written as it stands, without roff(), so it must hold no backslash or other troff
// markup. Names of several words need no quotes, since .SH joins its arguments.
void section(std::FILE* out, const char* name) { std::fprintf(out, ".SH %s\n", name); }

// The .PP also resets the indent left by a .TP list, so a paragraph after entries() starts at the
// left margin again. The text is passed as an argument and not as the format, so a percent sign in
// it prints as itself.
void paragraph(std::FILE* out, const std::string& text) {
    std::fprintf(out, ".PP\n%s\n", roff(text).c_str());
}

// The count is passed separately because an array handed over as a pointer loses its length. A
// count of zero writes nothing.
void entries(std::FILE* out, const Entry* list, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // .TP takes the next input line as the hanging term and what follows as its indented body,
        // so each row has to give exactly these three lines in this order.
        std::fprintf(out, ".TP\n.B %s\n%s\n", roff(list[i].term).c_str(), roff(list[i].text).c_str());
    }
}

}  // namespace

// Returns 2 for a wrong call and 1 when opening or closing the file fails, so a caller can tell
// the two apart. The page is written strictly from top to bottom, so the order of the calls is the
// order of its sections.
int main(int argc, char** argv) {
    // Checked before the file is opened: a wrong call leaves an existing page untouched, while the
    // "w" mode below empties it at once.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_man_page FILE\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        // perror reads errno, so it has to follow the failed call directly; another library call
        // in between could change the reported cause.
        std::perror(argv[1]);
        return 1;
    }
    // .TH sets up the page and has to precede the other man macros. Its arguments count by
    // position: title, section, date, then the version in fourth place and the manual's name.
    std::fprintf(out, ".TH STARWAKE 6 \"\" \"%s\" \"Games\"\n", starwake::host::HOST_VERSION_TEXT);
    // Option names are not to be broken across lines.
    std::fprintf(out, ".nh\n");
    section(out, "NAME");
    // Tools such as whatis and apropos read this line, so it keeps the form of name, \- and a
    // short description. The minus is already escaped here, which is why the line bypasses roff().
    std::fprintf(out, "starwake \\- networked multiplayer 3D space combat\n");
    section(out, "SYNOPSIS");
    // \fI and \fR switch to italic and back within the line. They must reach troff as they are;
    // roff() would turn their backslashes into \e and print them.
    std::fprintf(out, ".B starwake\n[\\fIhost options\\fR] [\\fIgame options\\fR] [\\fIserver\\fR]\n");

    section(out, "DESCRIPTION");
    paragraph(out,
              "Starwake is a networked, multiplayer, first-person 3D space-combat game from the "
              "DOS era (version 1.3, January 1992). Up to nine pilots fly one ship each through a "
              "periodic region of space full of drifting planets; the ship slots no pilot takes "
              "are flown by computer drones. One machine is the server, started with the number "
              "of pilots, and the others connect to it over TCP with the server's name; a single "
              "machine can also play alone against the drones.");
    paragraph(out,
              "The picture is the game's own 320 x 240, 256-colour screen in a window with "
              "whole-number scaling; the keyboard is read as the PC keyboard it was made for, by "
              "key position. At the end the game prints the pilot's statistics and, in a network "
              "game, the scoreboard of all pilots.");

    section(out, "HOST OPTIONS");
    paragraph(out,
              "Options of the Linux host start with \"--\" and are one word each, a value "
              "following \"=\". A malformed one stops the program before play with a message "
              "and exit status 2.");
    // Options come out in the order of the table, and a row added there appears here without an
    // edit.
    for (const auto& option : hostOptionTable()) {
        // A null value marks an option that takes none. The test also keeps the null pointer away
        // from roff(), which would build a std::string from it.
        if (option.value != nullptr) {
            // .BI sets its arguments alternately bold and italic with no blank between them. An
            // option named record with the value FILE gives .BI \-\-record= FILE, shown as
            // --record=FILE with only FILE in italic.
            std::fprintf(out, ".TP\n.BI %s= %s\n", roff(std::string("--") + option.name).c_str(),
                         roff(option.value).c_str());
        } else {
            std::fprintf(out, ".TP\n.B %s\n", roff(std::string("--") + option.name).c_str());
        }
        // A copy, so that the sentence for settings can be added without touching the table. That
        // sentence follows directly, so the help text should end with a full stop.
        std::string help = option.help;
        if (option.setting) help += " A setting: it can be kept in the settings file.";
        std::fprintf(out, "%s\n", roff(help).c_str());
    }

    section(out, "GAME OPTIONS");
    paragraph(out,
              "The game's own options start with one \"-\"; the letter after it may be upper or "
              "lower case, and a number follows in the same word. Most matter only on the "
              "server, which sends its settings to every client.");
    // std::size takes the array itself, so the count follows the table when rows are added or
    // removed.
    entries(out, GAME_OPTIONS, std::size(GAME_OPTIONS));

    section(out, "KEYS");
    entries(out, KEYS, std::size(KEYS));
    paragraph(out,
              "A gamepad flies as the keypad: the left stick and the d-pad steer, the shoulder "
              "buttons roll, the right trigger fires, the left one boosts, Y raises the cruise "
              "speed, A lowers it and X sets it to the present speed. A gamepad plugged in "
              "during play works at once.");

    section(out, "SETTINGS AND BINDINGS");
    paragraph(out,
              "The settings file holds host options that are settings, one a line as "
              "\"name = value\" (for example \"scale = 3\" or \"fullscreen = yes\"); lines "
              "starting with # are comments. It is read at every start, before the command "
              "line, which overrides it, and written only by --save-settings.");
    // These key and control names are literals, unlike the host options above, so a change to the
    // names the bindings reader accepts has to be repeated here.
    paragraph(out,
              "The bindings file holds lines \"HOST-KEY = PC-KEY\": the host key at that "
              "position then sends the PC key named on the right (or nothing, with none). Keys "
              "are named a to z, 0 to 9, f1 to f12, esc, enter, space, tab, backspace, minus, "
              "equals, lbracket, rbracket, backslash, semicolon, apostrophe, grave, comma, "
              "period, slash, capslock, lshift, rshift, lctrl, rctrl, lalt, ralt, lgui, rgui, "
              "menu, insert, delete, home, end, pageup, pagedown, up, down, left, right, "
              "numlock, kp0 to kp9, kp+, kp-, kp*, kp/, kp., kpenter, printscreen, scrolllock, "
              "pause, nonusbackslash and nonushash. Gamepad controls are pad.a, pad.b, pad.x, "
              "pad.y, pad.back, pad.guide, pad.start, pad.leftstick, pad.rightstick, "
              "pad.leftshoulder, pad.rightshoulder, pad.dpup, pad.dpdown, pad.dpleft, "
              "pad.dpright, pad.misc1, pad.paddle1 to pad.paddle4, pad.touchpad, the stick "
              "directions pad.leftx-, pad.leftx+, pad.lefty-, pad.lefty+ (and the same for "
              "rightx and righty) and pad.lefttrigger, pad.righttrigger. \"laptop-keys = yes\" "
              "turns on the laptop keys unless the command line or the settings say otherwise; "
              "# starts a comment.");

    section(out, "DEMOS");
    paragraph(out,
              "--record=FILE writes a demo: plain text with a version line, the game's settings "
              "and seed, then for every frame the timer ticks and key bytes the game was given, "
              "and in a network game what the network delivered. --play=FILE replays it without "
              "keyboard, clock or network: the same frames, the same pictures and the same "
              "statistics. A damaged or foreign file is refused with a message naming its line. "
              "With --fps=0 a replay runs unlocked and prints its frame rate, a time demo.");

    section(out, "FILES");
    // Written directly because entries() would set the names in bold, while file names here are
    // italic. The five %s take the five texts in order, so a new file needs both its .TP block and
    // its text at the same place. The strings behind c_str() live until the fprintf call is
    // complete.
    std::fprintf(out,
                 ".TP\n.I defaults.swk\n%s\n"
                 ".TP\n.I $XDG_CONFIG_HOME/starwake/settings.conf\n%s\n"
                 ".TP\n.I $XDG_CONFIG_HOME/starwake/bindings.conf\n%s\n"
                 ".TP\n.I config.tel\n%s\n"
                 ".TP\n.I starwake\\-NNNN.png\n%s\n",
                 roff("Game options read from the current directory at every start, before the "
                      "command line.").c_str(),
                 roff("The host settings (~/.config when XDG_CONFIG_HOME is not set).").c_str(),
                 roff("The key and gamepad bindings.").c_str(),
                 roff("The network configuration; the file named by the environment variable "
                      "CONFIG.TEL is used instead when it is set, and a default one is "
                      "installed with the game, in share/starwake beside the folder of the "
                      "executable.").c_str(),
                 roff("Screenshots written by F12 into the current directory, never over an "
                      "earlier one.").c_str());

    section(out, "ENVIRONMENT");
    // Both variables are also described under FILES, so a changed default or precedence has to be
    // altered in both places.
    std::fprintf(out, ".TP\n.B XDG_CONFIG_HOME\n%s\n.TP\n.B CONFIG.TEL\n%s\n",
                 roff("Where the settings and bindings are kept (default ~/.config).").c_str(),
                 roff("The network configuration file to use.").c_str());

    section(out, "EXIT STATUS");
    // The statuses in the last row are 128 plus the signal number: SIGHUP is 1 and gives 129,
    // SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143.
    entries(out, EXIT_STATUSES, std::size(EXIT_STATUSES));

    section(out, "SEE ALSO");
    paragraph(out,
              "The copyright and licence (the GNU General Public License, version 2 or later) "
              "and the change log are installed with the game in /usr/share/doc/starwake/ "
              "(copyright, changelog.gz). The project's page, with the full description of the "
              "game, its files and its tests: https://github.com/starwake/starwake");

    // Output is buffered, so a full disk may first show when fclose writes out the remainder;
    // ignoring its result could report success for a cut page.
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
