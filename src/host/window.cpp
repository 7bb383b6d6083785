#include "host/window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "host/keymap.h"
#include "video/display.h"

namespace starwake::host {

namespace {

constexpr int DEFAULT_SCALE_LIMIT = 16;

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
std::array<uint32_t, SCREEN_WIDTH * SCREEN_HEIGHT> frame{};

// What the texture holds: the page and the palette last uploaded, so that
// only rows that changed are converted and uploaded again, and a picture
// the window already shows is not presented a second time.
std::array<uint8_t, SCREEN_WIDTH * SCREEN_HEIGHT> uploadedPixels{};
std::array<uint8_t, 768> uploadedPalette{};
std::array<uint32_t, 256> colours{};
bool uploadValid = false;

uint32_t widen(uint8_t v) { return static_cast<uint32_t>(((v & 0x3F) << 2) | ((v & 0x3F) >> 4)); }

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

// Whether the scaled picture leaves black bars in the window: only then is
// the window cleared first, since the picture covers every pixel otherwise.
bool picturePartlyCovers() {
    int w = 0;
    int h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0) return true;
    const int scale = std::min(w / SCREEN_WIDTH, h / SCREEN_HEIGHT);
    return scale < 1 || w != scale * SCREEN_WIDTH || h != scale * SCREEN_HEIGHT;
}

void redraw() {
    if (picturePartlyCovers()) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
    }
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
    SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
    frame.fill(0xFF000000u);
    SDL_UpdateTexture(texture, nullptr, frame.data(), SCREEN_WIDTH * 4);
    redraw();
    return true;
}

void closeWindow() {
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    uploadValid = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool windowOpen() { return window != nullptr; }

void showPage(const uint8_t* pixels, const uint8_t* palette6bit) {
    if (window == nullptr) return;
    int top = 0;
    int bottom = SCREEN_HEIGHT - 1;
    const auto rowSame = [pixels](int y) {
        return std::memcmp(&pixels[y * SCREEN_WIDTH], &uploadedPixels[y * SCREEN_WIDTH], SCREEN_WIDTH) == 0;
    };
    if (uploadValid && std::memcmp(palette6bit, uploadedPalette.data(), 768) == 0) {
        // Same palette: only the rows that changed since the last upload.
        while (top < SCREEN_HEIGHT && rowSame(top)) ++top;
        if (top == SCREEN_HEIGHT) return;  // the window shows this picture already
        while (rowSame(bottom)) --bottom;
    } else {
        for (int i = 0; i < 256; ++i) {
            colours[i] = 0xFF000000u | widen(palette6bit[3 * i]) << 16 |
                         widen(palette6bit[3 * i + 1]) << 8 | widen(palette6bit[3 * i + 2]);
        }
        std::memcpy(uploadedPalette.data(), palette6bit, 768);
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
        case SDL_QUIT:
            events->closeRequested = true;
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            // The texture may have lost its picture: upload the next page whole.
            uploadValid = false;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                releaseAllKeys(&events->keyBytes);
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
            // A repeat is a further make code, as the keyboard's typematic
            // repeat gives.
            translateKeyEvent(key, down, &events->keyBytes);
            break;
        }
        default:
            break;
        }
    }
}

}  // namespace starwake::host
