// SPDX-License-Identifier: GPL-2.0-or-later
// Settings in three layers: the built-in defaults, the defaults file
// "defaults.swk", then the command line from left to right, where -F pulls
// in further option files at the point where it stands.
#include "core/options.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "base/printable.h"
#include "base/state_list.h"
#include "core/game.h"
#include "core/host_interface.h"
#include "core/platform.h"
#include "devices/midi.h"
#include "sim/world.h"

namespace starwake {

namespace {

// How many option files are open at once; a file naming itself stops here.
int optionFileDepth = 0;
// Option files asked for in this start: a few files that each name a file
// many times would otherwise multiply into millions of reads.
int optionFilesAsked = 0;
// Each limit is reported once a start.
bool depthReported = false;
bool countReported = false;

// A decimal number at the start of text: optional sign, then digits. Too
// large a number stops at the ends of the 32-bit range. False when there are
// no digits, in which case the setting it was meant for stays as it was.
bool parseNumber(const char* text, int32_t* value) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    int64_t n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        if (n <= INT32_MAX) n = n * 10 + (*p - '0');
        ++p;
    }
    if (negative) n = -n;
    if (n > INT32_MAX) n = INT32_MAX;
    if (n < INT32_MIN) n = INT32_MIN;
    *value = static_cast<int32_t>(n);
    return true;
}

// The settings are 16-bit words: a larger number keeps its low 16 bits.
void setWord(int16_t* setting, const char* text) {
    int32_t n;
    if (parseNumber(text, &n)) *setting = static_cast<int16_t>(static_cast<uint16_t>(n));
}

// Palette index of a ship colour letter, 0 when the letter is not one of them.
uint8_t colourOfLetter(char letter) {
    switch (letter) {
        case 'r': return 159;  // red
        case 'g': return 127;  // green
        case 'b': return 95;   // blue
        case 'c': return 191;  // cyan
        case 'y': return 223;  // yellow
        case 'w': return 63;   // white
        default: return 0;
    }
}

// -cxxx: on the command line a missing or unknown letter keeps that colour;
// in an option file it clears it.
void setShipColours(const char* word, bool fromFile) {
    // Letters stop at the end of the word; missing ones count as unknown.
    const char* letters = word + 2;
    bool ended = false;
    for (int i = 0; i < 3; ++i) {
        const char letter = ended ? '\0' : letters[i];
        if (letter == '\0') ended = true;
        const uint8_t colour = colourOfLetter(letter);
        if (colour != 0 || fromFile) shipColours[i] = colour;
    }
}

void becomeClient(const char* word) {
    int i = 0;
    for (; i < SERVER_HOST_MAX && word[i] != '\0'; ++i) serverHost[i] = word[i];
    serverHost[i] = '\0';
    playerNumber = -1;
    networkGame = 1;
}

// Acts on one option word that starts with "-", except for the y of -Ln,
// which the caller reads from where the word came from. Returns true when the
// word was -Ln with n above 1, so that the caller reads y.
bool applyOption(const char* word, bool fromFile) {
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(word[1])));
    const char* number = word + 2;
    switch (letter) {
        case '#':
            setWord(&configInfo.playerCount, number);
            playerNumber = 1;
            networkGame = 1;
            break;
        case '*': setWord(&frameTestCount, number); break;
        case 'a': asteroidShading = 1; break;
        case 'c': setShipColours(word, fromFile); break;
        case 'd': setWord(&configInfo.droneShield, number); break;
        case 'f': readOptionFile(word + 2); break;
        case 'l': setWord(&configInfo.gameType, number); return configInfo.gameType > 1;
        case 'm': midiState = -1; break;
        case 'o': configInfo.laserOverheat = 0; break;
        case 'r': {
            int32_t seed;
            if (parseNumber(number, &seed)) configInfo.randomSeed = static_cast<uint32_t>(seed);
            break;
        }
        case 's': setWord(&configInfo.humanShield, number); break;
        case 't':
            if (!fromFile) setWord(&shipType, number);
            break;
        case 'x': netDebug = 1; break;
        case '?':
            if (!fromFile) {
                printUsage();
                std::fflush(stdout);
                std::exit(0);
            }
            break;
        default: break;  // not an option letter of the game
    }
    return false;
}

// Option files: words separated by white space. A word longer than
// OPTION_WORD_MAX characters keeps its first OPTION_WORD_MAX; the rest of it
// is dropped rather than read as a word of its own.
struct OptionText {
    const std::vector<char>& text;
    std::size_t at = 0;
};

bool readWord(OptionText& file, char (&word)[OPTION_WORD_MAX + 1]) {
    const std::vector<char>& text = file.text;
    while (file.at < text.size() && std::isspace(static_cast<unsigned char>(text[file.at]))) {
        ++file.at;
    }
    if (file.at == text.size()) return false;
    int n = 0;
    while (file.at < text.size() && !std::isspace(static_cast<unsigned char>(text[file.at]))) {
        if (n < OPTION_WORD_MAX) word[n++] = text[file.at];
        ++file.at;
    }
    word[n] = '\0';
    return true;
}

void skipNotice(const char* name, const std::string& why) {
    std::fflush(stdout);
    std::fprintf(stderr, "starwake: option file \"%s\" skipped: %s\n", printable(name).c_str(),
                 why.c_str());
}

}  // namespace

bool loadOptionFileFromDisk(const char* name, FileReader* reader) {
    return reader->open(name, OPTION_FILE_SIZE_MAX, OPTION_FILE_SIZE_MAX);
}

OptionFileLoader optionFileLoader = loadOptionFileFromDisk;

namespace {

const statelist stateList{
    {STATE(optionFileDepth), STATE(optionFilesAsked), STATE(depthReported), STATE(countReported)}};

}  // namespace

void readOptionFile(const char* name) {
    if (optionFileDepth >= OPTION_FILE_DEPTH_MAX) {
        if (!depthReported) {
            skipNotice(name, "option files nested more than " +
                                 std::to_string(OPTION_FILE_DEPTH_MAX) +
                                 " deep (a file naming itself?); every such file is skipped");
            depthReported = true;
        }
        return;
    }
    if (optionFilesAsked >= OPTION_FILES_MAX) {
        if (!countReported) {
            skipNotice(name, "more than " + std::to_string(OPTION_FILES_MAX) +
                                 " option files in one start; every further one is skipped");
            countReported = true;
        }
        return;
    }
    ++optionFilesAsked;
    // The host's loader acts on a stop asked for meanwhile, between two
    // files.
    FileReader reader;
    std::string read;
    if (!optionFileLoader(name, &reader) || !reader.readAll(&read)) {
        // A missing or unreadable file is skipped silently, as it always
        // was; one of the wrong kind or size is named.
        if (reader.refused()) skipNotice(name, reader.why());
        return;
    }
    const std::vector<char> text(read.begin(), read.end());
    ++optionFileDepth;
    OptionText file{text};
    char word[OPTION_WORD_MAX + 1];
    bool haveWord = readWord(file, word);
    while (haveWord) {
        if (word[0] != '-') {
            becomeClient(word);
        } else if (applyOption(word, true)) {
            // The y of -Ln is the next item of the file. When it is not a
            // number the limit stays as it was and the item is handled as a
            // word of its own.
            haveWord = readWord(file, word);
            if (!haveWord) break;
            int32_t limit;
            if (!parseNumber(word, &limit)) continue;
            configInfo.gameLimit = static_cast<int16_t>(static_cast<uint16_t>(limit));
        }
        haveWord = readWord(file, word);
    }
    --optionFileDepth;
}

void loadOptions(int argc, char** argv) {
    configInfo.playerCount = 1;
    configInfo.randomSeed = static_cast<uint32_t>(std::time(nullptr));
    configInfo.laserOverheat = 1;
    configInfo.humanShield = 10;
    configInfo.droneShield = 4;
    configInfo.gameType = 0;
    configInfo.gameLimit = 0;

    optionFileDepth = 0;
    optionFilesAsked = 0;
    depthReported = false;
    countReported = false;
    readOptionFile("defaults.swk");

    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (word[0] != '-') {
            becomeClient(word);
        } else if (applyOption(word, false)) {
            // -Ln as the last word has no y: the limit stays as it was.
            if (i + 1 < argc) setWord(&configInfo.gameLimit, argv[++i]);
        }
    }
}

namespace {

// The game's options as -? lists them, one line each: the lines before its
// wait for a key, then the rest. --help lists the same lines.
constexpr const char* USAGE_LINES[] = {
    "-#n      : n = number of players - mandatory for net games",
    "-*n      : Frame testing - run for n frames",
    "-a       : Turn on 3D effect for asteroids",
    "-cxxx    : Set my ship colors to xxx, where the first x is the",
    "           main ship color, and the other two are auxiliary colors.",
    "           x = r (Red)",
    "               g (Green)",
    "               b (Blue)",
    "               c (Cyan)",
    "               y (Yellow)",
    "               w (White)",
    "-Dn      : Shield strength of drone ships (default 4 hits)",
    "-F<file> : read in option file",
    "-Ln [y]  : n=Game Type ",
    "            0= Any player can abort (ESC key aborts) (default)",
    "            1= Only server can abort (ESC)",
    "            2= Play until one player has y number of kills",
    "            3= Play until y total kills",
    "            4= Timed game for y minutes",
    "-M       : Turn auto-detection of midi card off (available to clients)",
    "-O       : Turn laser-overheating off",
    "-Rn      : The random seed to use (optional)",
    "-Tn      : Type of ship (1-7)",
    "-X       : Turn network debugging info on",
    "-?       : This help screen",
};
constexpr std::size_t USAGE_FIRST_PAGE = 19;  // up to the game types of -L

}  // namespace

std::span<const char* const> gameOptionLines() { return USAGE_LINES; }

void printUsage() {
    std::printf("\n\n");
    std::printf("Starwake! - version %s (January 1992)\n", GAME_VERSION);
    std::printf("---------------------------------------\n");
    std::printf("Command line options: (Server only)\n\n");
    for (std::size_t i = 0; i < std::size(USAGE_LINES); ++i) {
        if (i == USAGE_FIRST_PAGE) {
            std::printf("(press any key to continue)");
            std::fflush(stdout);
            // The rest starts over the prompt's line; at the end of the
            // input no key came, and the prompt keeps its own line.
            if (consoleHooks.waitKey(KEY_WAIT_FOREVER) < 0) std::printf("\n");
            std::printf("\r");
        }
        std::printf("%s\n", USAGE_LINES[i]);
    }
    std::fflush(stdout);
}

}  // namespace starwake
