/*
 * Turns host key events into the set-1 bytes of a PC keyboard. translateKeyEvent maps a host key
 * to a PC key through the active bindings, then holds, repeats or releases that PC key; those
 * three append the bytes that setOneBytes works out. Two tables shared by the whole file carry the
 * state between calls: keyDown per host key and holders per key table entry. Each hold needs one
 * matching release, since the break goes out only when the last holder lets go.
 */
#include "host/keymap.h"

#include <array>

#include "host/bindings.h"

namespace starwake::host {

namespace {

// Print Screen and Pause send longer sequences than the rest.
constexpr uint16_t SPECIAL_PRINT_SCREEN = 0xFF01;
constexpr uint16_t SPECIAL_PAUSE = 0xFF02;

// The high byte keeps the grey-key prefix apart from the code: left Ctrl is 0x1D, right Ctrl
// 0xE01D. Two scancodes may share one code, as the backslash and the non-US hash do with 0x2B.
struct KeyCode {
    SDL_Scancode key;
    uint16_t code;  // set-1 make code; 0xE0xx for a grey key
};

// Every key of a 104/105-key PC keyboard plus the Japanese, Brazilian and
// common multimedia keys, in the order of the SDL scancodes.
constexpr KeyCode KEY_CODES[] = {
    {SDL_SCANCODE_A, 0x1E},            {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_C, 0x2E},            {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_E, 0x12},            {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},            {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_I, 0x17},            {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},            {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_M, 0x32},            {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_O, 0x18},            {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_Q, 0x10},            {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_S, 0x1F},            {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_U, 0x16},            {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_W, 0x11},            {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_Y, 0x15},            {SDL_SCANCODE_Z, 0x2C},

    {SDL_SCANCODE_1, 0x02},            {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},            {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},            {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},            {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},            {SDL_SCANCODE_0, 0x0B},

    {SDL_SCANCODE_RETURN, 0x1C},       {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_BACKSPACE, 0x0E},    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_SPACE, 0x39},        {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},       {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},   {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_COMMA, 0x33},        {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},        {SDL_SCANCODE_CAPSLOCK, 0x3A},

    {SDL_SCANCODE_F1, 0x3B},           {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},           {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},           {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},           {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},           {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_F11, 0x57},          {SDL_SCANCODE_F12, 0x58},

    {SDL_SCANCODE_PRINTSCREEN, SPECIAL_PRINT_SCREEN},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},   {SDL_SCANCODE_PAUSE, SPECIAL_PAUSE},
    {SDL_SCANCODE_INSERT, 0xE052},     {SDL_SCANCODE_HOME, 0xE047},
    {SDL_SCANCODE_PAGEUP, 0xE049},     {SDL_SCANCODE_DELETE, 0xE053},
    {SDL_SCANCODE_END, 0xE04F},        {SDL_SCANCODE_PAGEDOWN, 0xE051},
    {SDL_SCANCODE_RIGHT, 0xE04D},      {SDL_SCANCODE_LEFT, 0xE04B},
    {SDL_SCANCODE_DOWN, 0xE050},       {SDL_SCANCODE_UP, 0xE048},

    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_KP_DIVIDE, 0xE035},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},  {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_PLUS, 0x4E},      {SDL_SCANCODE_KP_ENTER, 0xE01C},
    {SDL_SCANCODE_KP_1, 0x4F},         {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},         {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},         {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_7, 0x47},         {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},         {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},    {SDL_SCANCODE_KP_COMMA, 0x7E},
    {SDL_SCANCODE_KP_EQUALS, 0x59},

    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_APPLICATION, 0xE05D},
    {SDL_SCANCODE_POWER, 0xE05E},        {SDL_SCANCODE_SLEEP, 0xE05F},
    {SDL_SCANCODE_MUTE, 0xE020},         {SDL_SCANCODE_VOLUMEUP, 0xE030},
    {SDL_SCANCODE_VOLUMEDOWN, 0xE02E},   {SDL_SCANCODE_AUDIONEXT, 0xE019},
    {SDL_SCANCODE_AUDIOPREV, 0xE010},    {SDL_SCANCODE_AUDIOSTOP, 0xE024},
    {SDL_SCANCODE_AUDIOPLAY, 0xE022},    {SDL_SCANCODE_AUDIOMUTE, 0xE020},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73}, {SDL_SCANCODE_INTERNATIONAL2, 0x70},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D}, {SDL_SCANCODE_INTERNATIONAL4, 0x79},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},

    {SDL_SCANCODE_LCTRL, 0x1D},        {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_LALT, 0x38},         {SDL_SCANCODE_LGUI, 0xE05B},
    {SDL_SCANCODE_RCTRL, 0xE01D},      {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_RALT, 0xE038},       {SDL_SCANCODE_RGUI, 0xE05C},
};

// Evaluated at compile time, so a scancode outside the table would not build. Entries start at 0,
// which no listed key uses, and so 0 means that a PC keyboard has no such key.
constexpr std::array<uint16_t, SDL_NUM_SCANCODES> buildCodeTable() {
    std::array<uint16_t, SDL_NUM_SCANCODES> table{};
    for (const auto& entry : KEY_CODES) table[entry.key] = entry.code;
    return table;
}

constexpr std::array<uint16_t, SDL_NUM_SCANCODES> CODE_OF_KEY = buildCodeTable();

// Which host keys are down, as far as the game has been told, and how many
// holders (host keys, gamepad controls) keep each entry of the game's key
// table down. A grey key and its keypad twin share an entry, so they are
// counted together; Print Screen and Pause get slots of their own.
std::array<bool, SDL_NUM_SCANCODES> keyDown{};
// Slots 0 to 127 are the 7-bit make codes, 128 is Print Screen and 129 is Pause.
std::array<uint8_t, 130> holders{};

// A scancode out of range gives 0 just like an unlisted key, so callers need only one test.
uint16_t codeOf(SDL_Scancode key) {
    if (key < 0 || key >= SDL_NUM_SCANCODES) return 0;
    return CODE_OF_KEY[key];
}

// The slot of holders for a PC key (one with a code).
std::size_t holderSlot(SDL_Scancode pcKey) {
    const uint16_t code = codeOf(pcKey);
    if (code == SPECIAL_PRINT_SCREEN) return 128;
    if (code == SPECIAL_PAUSE) return 129;
    // Dropping the prefix and keeping 7 bits puts Up (0xE048) and keypad 8 (0x48) both in slot
    // 0x48.
    return code & 0x7F;
}

// For a key or direction that sends nothing, n is 0 and the insert adds nothing.
void appendBytes(SDL_Scancode key, bool release, std::vector<uint8_t>* bytes) {
    uint8_t seq[KEY_SEQUENCE_MAX];
    const int n = setOneBytes(key, release, seq);
    bytes->insert(bytes->end(), seq, seq + n);
}

}  // namespace

int setOneBytes(SDL_Scancode key, bool release, uint8_t out[KEY_SEQUENCE_MAX]) {
    const uint16_t code = codeOf(key);
    if (code == 0) return 0;
    // Both special values are above 0xFF, so they have to be caught before the grey-key test
    // further down, which would send E0 01 for Print Screen.
    if (code == SPECIAL_PRINT_SCREEN) {
        // A fake left Shift around the grey '*', as a PC keyboard sends it.
        const uint8_t make[4] = {0xE0, 0x2A, 0xE0, 0x37};
        // Each break code is its make code with 0x80 added, in reverse order: the '*' goes up (B7)
        // before the fake Shift (AA).
        const uint8_t brk[4] = {0xE0, 0xB7, 0xE0, 0xAA};
        for (int i = 0; i < 4; ++i) out[i] = release ? brk[i] : make[i];
        return 4;
    }
    if (code == SPECIAL_PAUSE) {
        // Pause sends make and break together on the way down, nothing on
        // the way up.
        if (release) return 0;
        const uint8_t seq[6] = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
        for (int i = 0; i < 6; ++i) out[i] = seq[i];
        return 6;
    }
    // Up (0xE048) gives E0 48 when pressed and E0 C8 when released; the letter A (0x1E) gives 1E
    // and 9E.
    int n = 0;
    if (code > 0xFF) out[n++] = 0xE0;
    const auto low = static_cast<uint8_t>(code & 0x7F);
    out[n++] = release ? static_cast<uint8_t>(low | 0x80) : low;
    return n;
}

// Adds a holder and sends the make bytes, even when another holder already keeps the entry down.
// The count stops at 255 rather than wrapping to 0, which would make a held key look released.
void holdPcKey(SDL_Scancode pcKey, std::vector<uint8_t>* bytes) {
    if (codeOf(pcKey) == 0) return;
    uint8_t& count = holders[holderSlot(pcKey)];
    if (count < UINT8_MAX) ++count;
    appendBytes(pcKey, false, bytes);
}

// Sends the make bytes again without adding a holder, so a repeat needs no release of its own; an
// entry nobody holds stays silent.
void repeatPcKey(SDL_Scancode pcKey, std::vector<uint8_t>* bytes) {
    if (codeOf(pcKey) == 0 || holders[holderSlot(pcKey)] == 0) return;
    appendBytes(pcKey, false, bytes);
}

// With Up and keypad 8 both down, slot 0x48 counts 2. Letting go of Up leaves 1 and sends nothing;
// letting go of keypad 8 then reaches 0 and sends C8, the break of the key released last. A
// release at 0 is ignored, so the count cannot wrap to 255.
void releasePcKey(SDL_Scancode pcKey, std::vector<uint8_t>* bytes) {
    if (codeOf(pcKey) == 0) return;
    uint8_t& count = holders[holderSlot(pcKey)];
    if (count == 0) return;
    if (--count == 0) appendBytes(pcKey, true, bytes);
}

void translateKeyEvent(SDL_Scancode key, bool pressed, std::vector<uint8_t>* bytes) {
    if (key < 0 || key >= SDL_NUM_SCANCODES) return;
    // Looked up on the press and again on the release, so the binding has to stay the same while
    // the key is down, or the release would go to another PC key's count.
    const SDL_Scancode pcKey = activeBindings().key[key];
    if (codeOf(pcKey) == 0) return;
    if (pressed) {
        // keyDown is kept per host key, not per PC key: two host keys bound to the same PC key are
        // two holders, while a repeat of one of them is not counted twice.
        if (keyDown[key]) {
            repeatPcKey(pcKey, bytes);  // typematic repeat
        } else {
            keyDown[key] = true;
            holdPcKey(pcKey, bytes);
        }
    } else if (keyDown[key]) {  // else its break was sent already
        keyDown[key] = false;
        releasePcKey(pcKey, bytes);
    }
}

// Going through translateKeyEvent clears keyDown as well, so the real key-up that may follow sends
// no second break. Holders added by calling holdPcKey directly are not touched, and an entry they
// share stays down.
void releaseAllKeys(std::vector<uint8_t>* bytes) {
    for (int key = 0; key < SDL_NUM_SCANCODES; ++key) {
        if (!keyDown[key]) continue;
        translateKeyEvent(static_cast<SDL_Scancode>(key), false, bytes);
    }
}

}  // namespace starwake::host
