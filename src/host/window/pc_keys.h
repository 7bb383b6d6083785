// SPDX-License-Identifier: GPL-2.0-or-later
// The PC keyboard the game was built for: every key of a 104/105-key PC
// keyboard plus the Japanese, Brazilian and common multimedia keys, with
// the set-1 make code it sends. One list serves every host: the native
// window names a key by its SDL scancode, the web page by the
// KeyboardEvent.code of the browser, and both turn it into the same bytes.
#pragma once
#include <cstdint>

// KEY(SDL scancode suffix, KeyboardEvent.code or nullptr, set-1 make code).
// A grey key's code is 0xE0xx. Keys the browser reports under another
// key's name (the ISO hash key is "Backslash" there, the second mute key
// has no name of its own) carry nullptr.
// clang-format off
#define STARWAKE_PC_KEYS(KEY)                                                              \
    KEY(A, "KeyA", 0x1E) KEY(B, "KeyB", 0x30) KEY(C, "KeyC", 0x2E) KEY(D, "KeyD", 0x20)      \
    KEY(E, "KeyE", 0x12) KEY(F, "KeyF", 0x21) KEY(G, "KeyG", 0x22) KEY(H, "KeyH", 0x23)      \
    KEY(I, "KeyI", 0x17) KEY(J, "KeyJ", 0x24) KEY(K, "KeyK", 0x25) KEY(L, "KeyL", 0x26)      \
    KEY(M, "KeyM", 0x32) KEY(N, "KeyN", 0x31) KEY(O, "KeyO", 0x18) KEY(P, "KeyP", 0x19)      \
    KEY(Q, "KeyQ", 0x10) KEY(R, "KeyR", 0x13) KEY(S, "KeyS", 0x1F) KEY(T, "KeyT", 0x14)      \
    KEY(U, "KeyU", 0x16) KEY(V, "KeyV", 0x2F) KEY(W, "KeyW", 0x11) KEY(X, "KeyX", 0x2D)      \
    KEY(Y, "KeyY", 0x15) KEY(Z, "KeyZ", 0x2C)                                                \
                                                                                             \
    KEY(1, "Digit1", 0x02) KEY(2, "Digit2", 0x03) KEY(3, "Digit3", 0x04)                     \
    KEY(4, "Digit4", 0x05) KEY(5, "Digit5", 0x06) KEY(6, "Digit6", 0x07)                     \
    KEY(7, "Digit7", 0x08) KEY(8, "Digit8", 0x09) KEY(9, "Digit9", 0x0A)                     \
    KEY(0, "Digit0", 0x0B)                                                                   \
                                                                                             \
    KEY(RETURN, "Enter", 0x1C) KEY(ESCAPE, "Escape", 0x01)                                   \
    KEY(BACKSPACE, "Backspace", 0x0E) KEY(TAB, "Tab", 0x0F)                                  \
    KEY(SPACE, "Space", 0x39) KEY(MINUS, "Minus", 0x0C)                                      \
    KEY(EQUALS, "Equal", 0x0D) KEY(LEFTBRACKET, "BracketLeft", 0x1A)                         \
    KEY(RIGHTBRACKET, "BracketRight", 0x1B) KEY(BACKSLASH, "Backslash", 0x2B)                \
    KEY(NONUSHASH, nullptr, 0x2B) KEY(SEMICOLON, "Semicolon", 0x27)                          \
    KEY(APOSTROPHE, "Quote", 0x28) KEY(GRAVE, "Backquote", 0x29)                             \
    KEY(COMMA, "Comma", 0x33) KEY(PERIOD, "Period", 0x34)                                    \
    KEY(SLASH, "Slash", 0x35) KEY(CAPSLOCK, "CapsLock", 0x3A)                                \
                                                                                             \
    KEY(F1, "F1", 0x3B) KEY(F2, "F2", 0x3C) KEY(F3, "F3", 0x3D) KEY(F4, "F4", 0x3E)          \
    KEY(F5, "F5", 0x3F) KEY(F6, "F6", 0x40) KEY(F7, "F7", 0x41) KEY(F8, "F8", 0x42)          \
    KEY(F9, "F9", 0x43) KEY(F10, "F10", 0x44) KEY(F11, "F11", 0x57) KEY(F12, "F12", 0x58)    \
                                                                                             \
    KEY(PRINTSCREEN, "PrintScreen", starwake::host::SPECIAL_PRINT_SCREEN)                    \
    KEY(SCROLLLOCK, "ScrollLock", 0x46) KEY(PAUSE, "Pause", starwake::host::SPECIAL_PAUSE)   \
    KEY(INSERT, "Insert", 0xE052) KEY(HOME, "Home", 0xE047)                                  \
    KEY(PAGEUP, "PageUp", 0xE049) KEY(DELETE, "Delete", 0xE053)                              \
    KEY(END, "End", 0xE04F) KEY(PAGEDOWN, "PageDown", 0xE051)                                \
    KEY(RIGHT, "ArrowRight", 0xE04D) KEY(LEFT, "ArrowLeft", 0xE04B)                          \
    KEY(DOWN, "ArrowDown", 0xE050) KEY(UP, "ArrowUp", 0xE048)                                \
                                                                                             \
    KEY(NUMLOCKCLEAR, "NumLock", 0x45) KEY(KP_DIVIDE, "NumpadDivide", 0xE035)                \
    KEY(KP_MULTIPLY, "NumpadMultiply", 0x37) KEY(KP_MINUS, "NumpadSubtract", 0x4A)           \
    KEY(KP_PLUS, "NumpadAdd", 0x4E) KEY(KP_ENTER, "NumpadEnter", 0xE01C)                     \
    KEY(KP_1, "Numpad1", 0x4F) KEY(KP_2, "Numpad2", 0x50) KEY(KP_3, "Numpad3", 0x51)         \
    KEY(KP_4, "Numpad4", 0x4B) KEY(KP_5, "Numpad5", 0x4C) KEY(KP_6, "Numpad6", 0x4D)         \
    KEY(KP_7, "Numpad7", 0x47) KEY(KP_8, "Numpad8", 0x48) KEY(KP_9, "Numpad9", 0x49)         \
    KEY(KP_0, "Numpad0", 0x52) KEY(KP_PERIOD, "NumpadDecimal", 0x53)                         \
    KEY(KP_COMMA, "NumpadComma", 0x7E) KEY(KP_EQUALS, "NumpadEqual", 0x59)                   \
                                                                                             \
    KEY(NONUSBACKSLASH, "IntlBackslash", 0x56) KEY(APPLICATION, "ContextMenu", 0xE05D)       \
    KEY(POWER, "Power", 0xE05E) KEY(SLEEP, "Sleep", 0xE05F)                                  \
    KEY(MUTE, "AudioVolumeMute", 0xE020) KEY(VOLUMEUP, "AudioVolumeUp", 0xE030)              \
    KEY(VOLUMEDOWN, "AudioVolumeDown", 0xE02E) KEY(AUDIONEXT, "MediaTrackNext", 0xE019)      \
    KEY(AUDIOPREV, "MediaTrackPrevious", 0xE010) KEY(AUDIOSTOP, "MediaStop", 0xE024)         \
    KEY(AUDIOPLAY, "MediaPlayPause", 0xE022) KEY(AUDIOMUTE, nullptr, 0xE020)                 \
    KEY(INTERNATIONAL1, "IntlRo", 0x73) KEY(INTERNATIONAL2, "KanaMode", 0x70)                \
    KEY(INTERNATIONAL3, "IntlYen", 0x7D) KEY(INTERNATIONAL4, "Convert", 0x79)                \
    KEY(INTERNATIONAL5, "NonConvert", 0x7B)                                                  \
                                                                                             \
    KEY(LCTRL, "ControlLeft", 0x1D) KEY(LSHIFT, "ShiftLeft", 0x2A)                           \
    KEY(LALT, "AltLeft", 0x38) KEY(LGUI, "MetaLeft", 0xE05B)                                 \
    KEY(RCTRL, "ControlRight", 0xE01D) KEY(RSHIFT, "ShiftRight", 0x36)                       \
    KEY(RALT, "AltRight", 0xE038) KEY(RGUI, "MetaRight", 0xE05C)
// clang-format on

namespace starwake::host {

// The longest sequence one key sends (Pause: E1 1D 45 E1 9D C5).
constexpr int KEY_SEQUENCE_MAX = 6;

// Print Screen and Pause send longer sequences than the rest.
constexpr uint16_t SPECIAL_PRINT_SCREEN = 0xFF01;
constexpr uint16_t SPECIAL_PAUSE = 0xFF02;

// The bytes a key with the given code sends going down (make) or up
// (break); how many were written to out (0 for code 0, no PC key).
inline int setOneSequence(uint16_t code, bool release, uint8_t out[KEY_SEQUENCE_MAX]) {
    if (code == 0) return 0;
    if (code == SPECIAL_PRINT_SCREEN) {
        // A fake left Shift around the grey '*', as a PC keyboard sends it.
        const uint8_t make[4] = {0xE0, 0x2A, 0xE0, 0x37};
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
    int n = 0;
    if (code > 0xFF) out[n++] = 0xE0;
    const auto low = static_cast<uint8_t>(code & 0x7F);
    out[n++] = release ? static_cast<uint8_t>(low | 0x80) : low;
    return n;
}

}  // namespace starwake::host
