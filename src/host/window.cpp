/*
 * Shows the game's 256-colour pages in a scalable SDL window and collects keyboard, gamepad and
 * window events for the host. A page goes through a colour table into frame, from there into the
 * texture, and redraw puts the texture on the screen; because the texture keeps the last page, the
 * window can be repainted without a new one. The window, renderer and texture are made together by
 * openWindow and cleared together by closeWindow. Showing a page or polling without a window does
 * nothing.
 */
#include "host/window.h"

#include <SDL.h>

#include <algorithm>
#include <array>

#include "host/gamepad.h"
#include "host/keymap.h"
#include "video/display.h"

namespace starwake::host {

namespace {

constexpr int DEFAULT_SCALE_LIMIT = 16;

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
std::array<uint32_t, SCREEN_WIDTH * SCREEN_HEIGHT> frame{};

// Widens a 6-bit colour level to 8 bits by repeating its top two bits at the bottom: 0 stays 0 and
// 63 becomes 252 | 3 = 255, where a plain shift would stop short of full brightness.
uint32_t widen(uint8_t v) { return static_cast<uint32_t>(((v & 0x3F) << 2) | ((v & 0x3F) >> 4)); }

// The largest whole scale whose window fits the usable part of the desktop.
int fittingScale() {
    SDL_Rect bounds{};
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) return 2;
    // Leave room for the window's title bar and borders.
    const int w = bounds.w - 32;
    const int h = bounds.h - 64;
    // The tighter direction decides: a usable area of 1920 x 1040 leaves 1888 x 976, which allows
    // 5 across but 4 down, so 4. The clamp keeps a tiny desktop from giving 0, a window without
    // size.
    const int scale = std::min(w / SCREEN_WIDTH, h / SCREEN_HEIGHT);
    return std::clamp(scale, 1, DEFAULT_SCALE_LIMIT);
}

void redraw() {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    // Clearing also blackens the bars around the picture, which the copy doesn't touch.
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

void toggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    redraw();
}

}  // namespace

bool openWindow(int scale, bool fullscreen, std::string* error) {
    // The host handles Ctrl+C itself; pixels stay square blocks when scaled.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *error = SDL_GetError();
        return false;
    }
    if (scale == 0) scale = fittingScale();
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window = SDL_CreateWindow("Starwake", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale, flags);
    // Each step runs only if the one before it worked, so the single test of texture below catches
    // a failure of all three. The error text is fetched before closeWindow, whose own SDL calls
    // could replace it.
    if (window != nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer != nullptr) {
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                    SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH, SCREEN_HEIGHT);
    }
    if (texture == nullptr) {
        *error = SDL_GetError();
        closeWindow();
        return false;
    }
    // Whole-number scaling with black bars: 320 x 240 has square pixels, so
    // a 4:3 picture needs no stretching.
    SDL_RenderSetLogicalSize(renderer, SCREEN_WIDTH, SCREEN_HEIGHT);
    // A window of 1000 x 800 shows the picture three times enlarged, 960 x 720, and leaves the
    // rest black.
    SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
    // Gamepads are a convenience: without them the keyboard still plays.
    startGamepads();
    // A new texture's contents are undefined, so it is filled with opaque black before the first
    // redraw.
    frame.fill(0xFF000000u);
    SDL_UpdateTexture(texture, nullptr, frame.data(), SCREEN_WIDTH * 4);
    redraw();
    return true;
}

void closeWindow() {
    stopGamepads();
    // Goes in reverse order of creation, since destroying a renderer frees its textures too. After
    // a failed openWindow some of the pointers may still be null.
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool windowOpen() { return window != nullptr; }

// Expects one palette index for each pixel of the screen and 768 palette bytes, red, green and
// blue for each colour. The palette is converted once per page, so each pixel costs just a table
// lookup.
void showPage(const uint8_t* pixels, const uint8_t* palette6bit) {
    if (window == nullptr) return;
    std::array<uint32_t, 256> colours{};
    for (int i = 0; i < 256; ++i) {
        colours[i] = 0xFF000000u | widen(palette6bit[3 * i]) << 16 |
                     widen(palette6bit[3 * i + 1]) << 8 | widen(palette6bit[3 * i + 2]);
    }
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = colours[pixels[i]];
    SDL_UpdateTexture(texture, nullptr, frame.data(), SCREEN_WIDTH * 4);
    redraw();
}

// Empties SDL's queue in one call. The two request flags are only raised here, never cleared.
void pollWindowEvents(WindowEvents* events) {
    if (window == nullptr) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            events->closeRequested = true;
            break;
        case SDL_WINDOWEVENT:
            // The release of a held key may never arrive once another window has the focus, so all
            // that is held is let go now; otherwise the game would go on seeing it pressed.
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
                // Repeats of the held keys are swallowed without toggling again, or the window
                // would flip back and forth.
                if (event.key.repeat == 0) toggleFullscreen();
                break;
            }
            // A repeat is a further make code, as the keyboard's typematic
            // repeat gives.
            translateKeyEvent(key, down, &events->keyBytes);
            break;
        }
        default:
            handleGamepadEvent(event, &events->keyBytes);
            break;
        }
    }
}

}  // namespace starwake::host
