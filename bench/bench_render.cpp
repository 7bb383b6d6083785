// How many frames of the 3D view the renderer draws per second on a busy
// scene: a full sky of stars, all 128 planets and the 8 other ships in front
// of the pilot (some firing, one exploding), with radar blips. Printed
// beside the cost of filling one whole 320 x 240 page, measured in the same
// run, as a yardstick for this machine.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/game.h"
#include "devices/midi.h"
#include "render/fixed.h"
#include "render/renderer.h"
#include "screens/palette.h"
#include "sim/random.h"
#include "sim/universe.h"
#include "sim/world.h"
#include "video/video.h"

using namespace starwake;

namespace {

using clock_type = std::chrono::steady_clock;

double secondsSince(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// A position in the view at depth z, spread over most of the frustum.
void placeInView(objecthead* rec, fixed z) {
    const auto spread = [](fixed range) {
        const int64_t step = static_cast<int64_t>(gameRandom() % 2001) - 1000;
        return static_cast<fixed>(step * range / 1000);
    };
    rec->relPos = {spread(z - (z >> 3)), spread((z >> 1) - (z >> 3)), z};
    rec->dist = vecLength(&rec->relPos);
}

void buildBusyScene() {
    gameRandomSeed(4242);
    generateUniverse();
    starDensity = 640;
    shipBasis = {{{FIXED_ONE, 0, 0}, {0, FIXED_ONE, 0}, {0, 0, FIXED_ONE}}};
    nearCount = 0;
    for (int i = 0; i < PLANET_COUNT; ++i) {
        placeInView(&planets[i], static_cast<fixed>(0x1000000 + gameRandom() % 0x10000000));
        nearList[nearCount++] = &planets[i];
    }
    numPlayers = 4;
    for (int s = 1; s < SHIP_SLOTS; ++s) {
        ships[s].kind = s < numPlayers ? KIND_HUMAN : KIND_DRONE;
        ships[s].radius = SHIP_RADIUS;
        placeInView(&ships[s], static_cast<fixed>(0xC00000 + gameRandom() % 0x3000000));
        nearList[nearCount++] = &ships[s];
        configInfo.shipTypes[s + 1] = static_cast<int16_t>(s % 7 + 1);
    }
    std::sort(nearList, nearList + nearCount,
              [](const objecthead* a, const objecthead* b) { return a->dist > b->dist; });
    netships.fireBits = 0x000E;  // the three other pilots fired
    netships.killBits = 1u << 6;  // one drone is exploding
    asteroidShading = 1;
    displaySwitchF3 = 1;
    midiState = 0;
    setClipRect(4, 4, 315, 159);
}

}  // namespace

int main() {
    loadGamePalette();
    buildBusyScene();

    constexpr int FILLS = 20000;
    auto start = clock_type::now();
    for (int i = 0; i < FILLS; ++i) fillRect(0, 0, 319, 239, static_cast<uint8_t>(i));
    const double fillSeconds = secondsSince(start) / FILLS;

    constexpr int FRAMES = 2000;
    start = clock_type::now();
    for (int i = 0; i < FRAMES; ++i) {
        drawPage = static_cast<int16_t>(i & 1);
        renderWorld();
    }
    const double frameSeconds = secondsSince(start) / FRAMES;

    int stars = starPlots[0].count;
    int boxes = objectBoxes[0].count;
    std::printf("busy scene: %d stars, %d objects on the near list, %d drawn\n", stars, nearCount,
                boxes);
    std::printf("renderWorld          %9.1f us per frame  %8.0f frames per second\n",
                frameSeconds * 1e6, 1.0 / frameSeconds);
    std::printf("full page fillRect   %9.1f us per fill   %8.0f fills per second\n",
                fillSeconds * 1e6, 1.0 / fillSeconds);
    std::printf("one frame costs %.1f full page fills\n", frameSeconds / fillSeconds);
    return 0;
}
