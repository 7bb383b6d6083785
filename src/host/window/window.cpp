// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/window/window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "base/printable.h"
#include "host/window/gamepad.h"
#include "host/window/keymap.h"
#include "host/window/lost_display.h"
#include "video/display.h"

// Last: on X11 it brings Xlib, whose macros (None, Bool, Status) would spoil
// the headers above.
#include <SDL_syswm.h>

namespace starwake::host {

PageRect letterboxRect(int width, int height) {
    const int scale = std::max(1, std::min(width / SCREEN_WIDTH, height / SCREEN_HEIGHT));
    const int w = SCREEN_WIDTH * scale;
    const int h = SCREEN_HEIGHT * scale;
    return {(width - w) / 2, (height - h) / 2, w, h};
}

namespace {

constexpr int DEFAULT_SCALE_LIMIT = 16;
// How long a window manager may take to carry out a full-screen request.
constexpr Uint32 FULLSCREEN_WAIT_MS = 500;

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
std::array<uint32_t, SCREEN_WIDTH * SCREEN_HEIGHT> frame{};

// Full screen made by hand: a borderless window over the whole display, for
// when no window manager carries out the request. The windowed place and
// size are kept to come back to.
bool fullscreenByHand = false;

// The window's icon, from setWindowIcon; none when null.
const uint32_t* iconPixels = nullptr;
int iconSize = 0;
SDL_Rect windowedRect{};

// Whether SDL's idea of the window's size may differ from the display
// server's: from the window's opening, after a full-screen change and after
// any news of the window, until the two are seen to agree. Asking the server
// is a round trip, which over a remote display costs more than a frame; a
// window nobody touches is not asked again.
bool sizeInDoubt = true;

// What the texture holds: the page and the palette last uploaded, so that
// only rows that changed are converted and uploaded again, and a picture
// the window already shows is not presented a second time.
std::array<uint8_t, SCREEN_WIDTH * SCREEN_HEIGHT> uploadedPixels{};
std::array<uint8_t, 768> uploadedPalette{};
std::array<uint32_t, 256> colours{};
bool uploadValid = false;

// The largest whole scale whose window fits the usable part of the desktop.
int fittingScale() {
    SDL_Rect bounds{};
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) return 2;
    // Leave room for the window's title bar and borders.
    const int w = bounds.w - 32;
    const int h = bounds.h - 64;
    const int scale = std::min(w / SCREEN_WIDTH, h / SCREEN_HEIGHT);
    return std::clamp(scale, 1, DEFAULT_SCALE_LIMIT);
}

#if defined(SDL_VIDEO_DRIVER_X11)
bool onX11(SDL_SysWMinfo* info) {
    SDL_VERSION(&info->version);
    return SDL_GetWindowWMInfo(window, info) == SDL_TRUE && info->subsystem == SDL_SYSWM_X11;
}
#endif

// The size of the window as the display server has it. SDL keeps its own
// idea of the size, and on X11 it takes a full-screen request as done the
// moment it is sent: when no window manager carries it out, SDL draws for
// the whole display into a window that stayed as it was, and only the
// corner of the picture shows. So the X server is asked.
SDL_Point realWindowSize() {
    SDL_Point size{0, 0};
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (onX11(&info)) {
        ::Window root = 0;
        int x = 0, y = 0;
        unsigned int w = 0, h = 0, border = 0, depth = 0;
        if (XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &w, &h,
                         &border, &depth) != 0) {
            return {static_cast<int>(w), static_cast<int>(h)};
        }
    }
#endif
    SDL_GetWindowSizeInPixels(window, &size.x, &size.y);
    return size;
}

SDL_Point believedWindowSize() {
    SDL_Point size{0, 0};
    SDL_GetWindowSizeInPixels(window, &size.x, &size.y);
    return size;
}

bool sizesAgree() {
    const SDL_Point real = realWindowSize();
    const SDL_Point believed = believedWindowSize();
    return real.x == believed.x && real.y == believed.y;
}

// Whether a window manager runs on the window's X screen: one that follows
// the desktop conventions names itself on the root window, one that follows
// the older ones owns the WM_Sn selection. Without either nobody will act
// on a full-screen request.
bool windowManagerPresent() {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!onX11(&info)) return true;
    Display* display = info.info.x11.display;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0) return true;
    const int screen = XScreenNumberOfScreen(attributes.screen);
    const std::string selection = "WM_S" + std::to_string(screen);
    const Atom wmSelection = XInternAtom(display, selection.c_str(), False);
    if (XGetSelectionOwner(display, wmSelection) != 0) return true;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == 0) return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool named =
        XGetWindowProperty(display, RootWindowOfScreen(attributes.screen), check, 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        type == XA_WINDOW && count == 1;
    if (data != nullptr) XFree(data);
    return named;
#else
    return true;
#endif
}

// Waits a bounded time until SDL's idea of the window's size is the real
// one (a window manager answers a request with a configure event).
bool waitUntilSizesAgree(Uint32 ms) {
    const Uint64 until = SDL_GetTicks64() + ms;
    for (;;) {
        SDL_PumpEvents();
        if (sizesAgree()) return true;
        if (SDL_GetTicks64() >= until) return false;
        SDL_Delay(10);
    }
}

// Brings SDL's idea of the window's size back to the real one: resizing a
// window to the size it has changes nothing on the screen.
void adoptRealSize() {
    const SDL_Point real = realWindowSize();
    if (real.x > 0 && real.y > 0) SDL_SetWindowSize(window, real.x, real.y);
}

void enterFullscreenByHand() {
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &bounds) != 0) return;
    fullscreenByHand = true;
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
}

void leaveFullscreenByHand() {
    fullscreenByHand = false;
    SDL_SetWindowBordered(window, SDL_TRUE);
    SDL_SetWindowSize(window, windowedRect.w, windowedRect.h);
    SDL_SetWindowPosition(window, windowedRect.x, windowedRect.y);
}

bool isFullscreen() {
    return fullscreenByHand || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void setFullscreen(bool on) {
    if (on == isFullscreen()) return;
    sizeInDoubt = true;
    if (on) {
        const SDL_Point real = realWindowSize();
        SDL_GetWindowPosition(window, &windowedRect.x, &windowedRect.y);
        windowedRect.w = real.x;
        windowedRect.h = real.y;
        if (windowManagerPresent()) {
            SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
            if (waitUntilSizesAgree(FULLSCREEN_WAIT_MS)) return;
            // The window manager let the request pass: take it back.
            SDL_SetWindowFullscreen(window, 0);
            adoptRealSize();
        }
        enterFullscreenByHand();
    } else if (fullscreenByHand) {
        leaveFullscreenByHand();
    } else {
        SDL_SetWindowFullscreen(window, 0);
        if (!waitUntilSizesAgree(FULLSCREEN_WAIT_MS)) adoptRealSize();
    }
}

// Presents the texture scaled by the largest whole number that fits the
// window as it really is, centred on black.
void redraw() {
    if (sizeInDoubt) {
        if (!sizesAgree()) {
            SDL_PumpEvents();  // a configure event may be waiting
            if (!sizesAgree() && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0) {
                adoptRealSize();
            }
        }
        sizeInDoubt = !sizesAgree();
    }
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    const PageRect fit = letterboxRect(width, height);
    const SDL_Rect target{fit.x, fit.y, fit.w, fit.h};
    // The black around the picture; when the picture fills the window it
    // covers every pixel, and clearing first would only cost time.
    if (fit.x > 0 || fit.y > 0 || fit.w < width || fit.h < height) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
    }
    SDL_RenderCopy(renderer, texture, nullptr, &target);
    SDL_RenderPresent(renderer);
}

// A point of the window (in the window's own units) as a pixel of the
// page it shows; outside the picture it is kept at the nearest edge.
void pagePoint(int x, int y, int* pageX, int* pageY) {
    int windowW = 0, windowH = 0, outputW = 0, outputH = 0;
    SDL_GetWindowSize(window, &windowW, &windowH);
    SDL_GetRendererOutputSize(renderer, &outputW, &outputH);
    if (windowW <= 0 || windowH <= 0) return;
    const PageRect fit = letterboxRect(outputW, outputH);
    const int px = (x * outputW / windowW - fit.x) * SCREEN_WIDTH / fit.w;
    const int py = (y * outputH / windowH - fit.y) * SCREEN_HEIGHT / fit.h;
    *pageX = std::clamp(px, 0, SCREEN_WIDTH - 1);
    *pageY = std::clamp(py, 0, SCREEN_HEIGHT - 1);
}

// A key going down, as the console takes it; the text a key types comes
// as text input of its own, after its key.
void consoleKeyOf(const SDL_KeyboardEvent& key, std::vector<ConsoleKey>* keys) {
    const SDL_Scancode code = key.keysym.scancode;
    const bool repeat = key.repeat != 0;
    switch (code) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            if (!repeat) keys->push_back({ConsoleKey::ENTER, "", '\r'});
            return;
        case SDL_SCANCODE_BACKSPACE: keys->push_back({ConsoleKey::BACKSPACE, "", '\b'}); return;
        case SDL_SCANCODE_ESCAPE:
            if (!repeat) keys->push_back({ConsoleKey::OTHER, "", 27});
            return;
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_LGUI:
        case SDL_SCANCODE_RGUI:
        case SDL_SCANCODE_CAPSLOCK:
        case SDL_SCANCODE_NUMLOCKCLEAR:
        case SDL_SCANCODE_SCROLLLOCK:
        case SDL_SCANCODE_MODE: return;  // a key held with others types nothing itself
        default: break;
    }
    // A key that types a character reaches the console as that text; any
    // other counts only as a key pressed.
    const SDL_Keycode sym = key.keysym.sym;
    const bool types = sym >= 0x20 && sym < 0x7F && (key.keysym.mod & (KMOD_CTRL | KMOD_ALT)) == 0;
    if (!types && !repeat) keys->push_back({ConsoleKey::OTHER, "", 0});
}

void toggleFullscreen() {
    setFullscreen(!isFullscreen());
    redraw();
}

}  // namespace

namespace {

// Whether the video library started on a stand-in for a display (offscreen,
// dummy) that nobody asked for by name: it falls back to one by itself when
// no real display answers, and a window there is seen by nobody.
bool onUnaskedStandIn() {
    const std::string driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return (driver == "offscreen" || driver == "dummy") &&
           (asked == nullptr || std::strstr(asked, driver.c_str()) == nullptr);
}

}  // namespace

bool displayReachable(std::string* reason) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool named =
        (display != nullptr && display[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
    bool reachable = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (reachable && onUnaskedStandIn()) {
        reachable = false;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // A display found stays open for the window: an X server whose last
    // client leaves resets itself and refuses connections for a moment, so
    // closing here and opening again at the start of play could miss it.
    if (!reachable) {
        *reason =
            named ? std::string("the display ") +
                        printable(display != nullptr && display[0] != '\0' ? display : wayland) +
                        " cannot be opened"
                  : "there is no display to show the game on (neither DISPLAY nor "
                    "WAYLAND_DISPLAY is set)";
    }
    return reachable;
}

void setWindowIcon(const uint32_t* pixels, int size) {
    iconPixels = pixels;
    iconSize = size;
}

bool openWindow(int scale, bool fullscreen, std::string* error) {
    // The host handles Ctrl+C itself; pixels stay square blocks when scaled.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *error = SDL_GetError();
        return false;
    }
    if (onUnaskedStandIn()) {
        // The display answered once but not now: no window anybody sees.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        *error = "the display does not answer";
        return false;
    }
    if (scale == 0) scale = fittingScale();
    fullscreenByHand = false;
    sizeInDoubt = true;
    window = SDL_CreateWindow("Starwake", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale, SDL_WINDOW_RESIZABLE);
    if (window != nullptr && iconPixels != nullptr) {
        // SDL only reads the pixels: the surface borrows them for the call.
        SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(iconPixels),
                                                               iconSize, iconSize, 32, iconSize * 4,
                                                               SDL_PIXELFORMAT_ARGB8888);
        if (icon != nullptr) {
            SDL_SetWindowIcon(window, icon);
            SDL_FreeSurface(icon);
        }
    }
    if (window != nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer != nullptr) {
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    SCREEN_WIDTH, SCREEN_HEIGHT);
    }
    // Every pixel is opaque: copied, not blended, which is the same picture
    // for less work.
    if (texture != nullptr) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    if (texture == nullptr) {
        *error = SDL_GetError();
        closeWindow();
        return false;
    }
    // Full screen is asked for once the window is up, the same way as
    // Alt+Enter asks for it, so that both fall back alike.
    if (fullscreen) setFullscreen(true);
    // The console takes typed text (by the keyboard's layout) from the window.
    SDL_StartTextInput();
    // Gamepads are a convenience: without them the keyboard still plays.
    startGamepads();
    frame.fill(0xFF000000u);
    SDL_UpdateTexture(texture, nullptr, frame.data(), SCREEN_WIDTH * 4);
    redraw();
    return true;
}

void closeWindow() {
    stopWatchingDisplay();
    stopGamepads();
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    fullscreenByHand = false;
    uploadValid = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool windowOpen() { return window != nullptr; }

void abandonWindow() {
    stopWatchingDisplay();
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
}

int windowDisplayDescriptor() {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (window != nullptr && onX11(&info)) return ConnectionNumber(info.info.x11.display);
#endif
    return -1;
}

void showPage(const shownpage& page) {
    // The window's texture holds a page of the screen's size, nothing else.
    if (window == nullptr || page.width != SCREEN_WIDTH || page.height != SCREEN_HEIGHT) return;
    const uint8_t* pixels = page.pixels;
    int top = 0;
    int bottom = SCREEN_HEIGHT - 1;
    const auto rowSame = [pixels](int y) {
        return std::memcmp(&pixels[y * SCREEN_WIDTH], &uploadedPixels[y * SCREEN_WIDTH],
                           SCREEN_WIDTH) == 0;
    };
    if (uploadValid && std::memcmp(page.palette, uploadedPalette.data(), 768) == 0) {
        // Same palette: only the rows that changed since the last upload.
        while (top < SCREEN_HEIGHT && rowSame(top)) ++top;
        if (top == SCREEN_HEIGHT) return;  // the window shows this picture already
        while (rowSame(bottom)) --bottom;
    } else {
        for (int i = 0; i < 256; ++i) {
            colours[i] = paletteArgb(page.palette, i);
        }
        std::memcpy(uploadedPalette.data(), page.palette, 768);
    }
    const std::size_t first = static_cast<std::size_t>(top) * SCREEN_WIDTH;
    const std::size_t end = static_cast<std::size_t>(bottom + 1) * SCREEN_WIDTH;
    for (std::size_t i = first; i < end; ++i) frame[i] = colours[pixels[i]];
    std::memcpy(&uploadedPixels[first], &pixels[first], end - first);
    const SDL_Rect rows{0, top, SCREEN_WIDTH, bottom - top + 1};
    SDL_UpdateTexture(texture, &rows, &frame[first], SCREEN_WIDTH * 4);
    uploadValid = true;
    redraw();
}

void pollWindowEvents(WindowEvents* events) {
    if (window == nullptr) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT: events->closeRequested = true; break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                // The texture may have lost its picture: upload the next page whole.
                uploadValid = false;
                break;
            case SDL_WINDOWEVENT:
                sizeInDoubt = true;
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    releaseAllKeys(&events->keyBytes);
                    releasePadControls(&events->keyBytes);
                } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                           event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    redraw();
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const SDL_Scancode key = event.key.keysym.scancode;
                const bool down = event.type == SDL_KEYDOWN;
                // The host's own keys: F12 takes a picture and Alt+Enter toggles
                // full screen; neither reaches the game.
                if (key == SDL_SCANCODE_F12) {
                    if (down && event.key.repeat == 0) events->screenshotKey = true;
                    break;
                }
                if (down && key == SDL_SCANCODE_RETURN && (event.key.keysym.mod & KMOD_ALT) != 0) {
                    if (event.key.repeat == 0) toggleFullscreen();
                    break;
                }
                if (down) events->hostKeysDown.push_back(key);
                // A repeat is a further make code, as the keyboard's typematic
                // repeat gives.
                translateKeyEvent(key, down, &events->keyBytes);
                if (down) consoleKeyOf(event.key, &events->consoleKeys);
                break;
            }
            case SDL_TEXTINPUT:
                events->text += event.text.text;
                events->consoleKeys.push_back({ConsoleKey::TEXT, event.text.text, 0});
                break;
            case SDL_MOUSEMOTION:
                pagePoint(event.motion.x, event.motion.y, &events->pointerX, &events->pointerY);
                break;
            case SDL_MOUSEBUTTONDOWN:
                pagePoint(event.button.x, event.button.y, &events->pointerX, &events->pointerY);
                if (event.button.button == SDL_BUTTON_LEFT) ++events->clicks;
                if (event.button.button == SDL_BUTTON_RIGHT) ++events->backClicks;
                break;
            case SDL_MOUSEWHEEL:
                events->wheel += event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y
                                                                                 : event.wheel.y;
                break;
            default: {
                const std::size_t before = events->keyBytes.size();
                handleGamepadEvent(event, &events->keyBytes);
                events->padBytes.insert(events->padBytes.end(),
                                        events->keyBytes.begin() +
                                            static_cast<std::ptrdiff_t>(before),
                                        events->keyBytes.end());
                break;
            }
        }
    }
}

}  // namespace starwake::host
