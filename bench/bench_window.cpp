// SPDX-License-Identifier: GPL-2.0-or-later
// What showing a page in the window costs the machine, in processor time of
// this process (all its threads: a software renderer draws in threads of
// its own): the host's showPage as the game calls it, and beside it the same
// frames shown the plain way, every pixel converted and uploaded and the
// window cleared before each copy. The pages are those of a game in flight,
// alternating between the two video pages as the game's flips do.
//
//   bench_window [SCALE [FRAMES]]   (needs a display; prints why not if none)
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_common.h"
#include "core/game.h"
#include "host/window/window.h"
#include "render/renderer.h"
#include "screens/cockpit.h"
#include "screens/palette.h"
#include "sim/flight.h"
#include "sim/random.h"
#include "sim/universe.h"
#include "sim/world.h"
#include "video/display.h"
#include "video/video.h"

using namespace starwake;

namespace {

constexpr int W = SCREEN_WIDTH;
constexpr int H = SCREEN_HEIGHT;

double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Frames of a solo game seen while turning: the pages as the game leaves
// them at each flip.
std::vector<std::array<uint8_t, W * H>> gamePages(int frames) {
    gameRandomSeed(0);
    universeSeed = 3;
    playerNumber = 1;
    numPlayers = 1;
    configInfo.humanShield = 10;
    initOwnShip();
    generateUniverse();
    starDensity = 218;
    loadGamePalette();
    drawCockpit();
    setClipRect(4, 4, 315, 159);
    yawRate = 6;
    std::vector<std::array<uint8_t, W * H>> pages(static_cast<std::size_t>(frames));
    for (auto& page : pages) {
        steerShip();
        proximityPass();
        erasePage();
        renderWorld();
        drawHud(networkGame != 0);
        std::copy(&videoPages[drawPage][0][0], &videoPages[drawPage][0][0] + W * H, page.begin());
        flipPage();
    }
    return pages;
}

// The plain way, on a window and renderer of its own.
// Which step of the plain way is left out, to see where the time goes.
enum class omit { nothing, clear, upload, copy };
omit omitted = omit::nothing;

double plainMsPerFrame(const std::vector<std::array<uint8_t, W * H>>& pages, int scale) {
    SDL_Window* window = SDL_CreateWindow("plain", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          W * scale, H * scale, SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                        SDL_TEXTUREACCESS_STREAMING, W, H)
                                    : nullptr;
    if (texture == nullptr) return -1;
    SDL_RenderSetLogicalSize(renderer, W, H);
    SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
    std::vector<uint32_t> frame(W * H);
    std::array<uint32_t, 256> colours{};
    uint8_t palette[768];
    const double start = cpuMs();
    for (const auto& page : pages) {
        widenPalette(displayPalette, palette);
        for (int i = 0; i < 256; ++i) {
            colours[i] = paletteArgb(palette, i);
        }
        if (omitted != omit::upload) {
            for (int i = 0; i < W * H; ++i) frame[i] = colours[page[i]];
            SDL_UpdateTexture(texture, nullptr, frame.data(), W * 4);
        }
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        if (omitted != omit::clear) SDL_RenderClear(renderer);
        if (omitted != omit::copy) SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        SDL_PumpEvents();
    }
    const double ms = (cpuMs() - start) / pages.size();
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    return ms;
}

double hostMsPerFrame(const std::vector<std::array<uint8_t, W * H>>& pages, int scale) {
    std::string error;
    if (!host::openWindow(scale, false, &error)) {
        std::fprintf(stderr, "no window: %s\n", error.c_str());
        return -1;
    }
    uint8_t palette[768];
    const double start = cpuMs();
    for (const auto& page : pages) {
        // The page and its palette as a flip hands them to the host.
        widenPalette(displayPalette, palette);
        host::showPage(
            shownpage{.pixels = page.data(), .width = W, .height = H, .palette = palette});
        host::WindowEvents events;
        host::pollWindowEvents(&events);
    }
    const double ms = (cpuMs() - start) / pages.size();
    host::closeWindow();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int scale = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 16) : 3;
    const int frames = argc > 2 ? std::max(10, std::atoi(argv[2])) : 300;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::printf("no display to measure on: %s\n", SDL_GetError());
        return 0;
    }
    starwake::bench::printMachine();
    const auto pages = gamePages(frames);
    std::printf("window at scale %d, %d frames of a game, processor ms per frame (min of 5)\n",
                scale, frames);
    double host = 1e9;
    double plain = 1e9;
    for (int run = 0; run < 5; ++run) {
        host = std::min(host, hostMsPerFrame(pages, scale));
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 1;  // closeWindow let go of it
        plain = std::min(plain, plainMsPerFrame(pages, scale));
    }
    std::printf("  host showPage                          %7.3f\n", host);
    std::printf("  plain: whole page, clear, copy        %7.3f\n", plain);
    // Where the time of the plain way goes: each step left out in turn
    // (the pictures are then wrong; only the time counts).
    const struct {
        omit step;
        const char* name;
    } steps[] = {{omit::clear, "the clear"},
                 {omit::upload, "conversion and upload"},
                 {omit::copy, "the scaled copy"}};
    for (const auto& step : steps) {
        omitted = step.step;
        double v = 1e9;
        for (int run = 0; run < 3; ++run) v = std::min(v, plainMsPerFrame(pages, scale));
        std::printf("  plain without %-24s %7.3f\n", step.name, v);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 0;
}
