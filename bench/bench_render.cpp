// What one frame of the view costs, drawn as the game draws it: the
// proximity pass, the eraser, the world and the HUD, then the flip. Three
// scenes: an ordinary start of a solo game, a busy corner of space (every
// planet near and in front, every ship in view, shaded planets, the densest
// star field), and a nine-pilot dogfight (eight ships in view with shaded
// planets and the densest star field). Each is printed beside the yardstick
// of the same run, with the pixels and spans the fills wrote per frame.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench_common.h"
#include "core/game.h"
#include "devices/midi.h"
#include "render/fixed.h"
#include "render/planet_discs.h"
#include "render/renderer.h"
#include "screens/cockpit.h"
#include "screens/palette.h"
#include "sim/flight.h"
#include "sim/lasers.h"
#include "sim/random.h"
#include "sim/universe.h"
#include "sim/world.h"
#include "video/video.h"

using namespace starwake;
using namespace starwake::bench;

namespace {

const mat3 IDENTITY = {{{FIXED_ONE, 0, 0}, {0, FIXED_ONE, 0}, {0, 0, FIXED_ONE}}};

// A relative position in the view at depth z, spread over most of the
// frustum.
vec3 inView(fixed z) {
    const auto spread = [](fixed range) {
        const int64_t step = static_cast<int64_t>(gameRandom() % 2001) - 1000;
        return static_cast<fixed>(step * range / 1000);
    };
    const fixed x = spread(z - (z >> 3));
    const fixed y = spread((z >> 1) - (z >> 3));
    return vec3{x, y, z};
}

// The world position seen at relative position rel (the camera looks along
// +z with the identity basis): four world units to one relative unit.
vec3 worldAt(vec3 rel) {
    return vec3{wrapAdd(shipPosition.x, wrapMul(rel.x, 4)), wrapAdd(shipPosition.y, wrapMul(rel.y, 4)),
                wrapAdd(shipPosition.z, wrapMul(rel.z, 4))};
}

// A planet in front, never touching the pilot (a collision would move the
// ship and the scene with it).
void planetInView(planetstruct& planet, fixed zMin, fixed zRange) {
    vec3 rel;
    do {
        rel = inView(static_cast<fixed>(zMin + gameRandom() % static_cast<uint32_t>(zRange)));
    } while (vecLength(&rel) <= planet.radius + 2 * SHIP_RADIUS);
    planet.pos = worldAt(rel);
}

void shipInView(int s, fixed zMin, fixed zRange) {
    const vec3 rel = inView(static_cast<fixed>(zMin + gameRandom() % static_cast<uint32_t>(zRange)));
    ships[s].pos = worldAt(rel);
}

// The ships as the exchange publishes them; a pilot's ship borrows a
// drone's attitude.
void publishShips() {
    for (int s = 1; s < SHIP_SLOTS; ++s) {
        netshipstruct& net = netships.ship[s];
        const shipstruct& attitude = ships[s < numPlayers ? SHIP_SLOTS - 1 : s];
        net.pos = ships[s].pos;
        net.forward = attitude.forward;
        net.up = attitude.up;
        net.right = attitude.right;
        ships[s].kind = s < numPlayers ? KIND_HUMAN : KIND_DRONE;
        ships[s].radius = SHIP_RADIUS;
        configInfo.shipTypes[s + 1] = static_cast<int16_t>(s % 7 + 1);
    }
}

// The start of a solo game: the universe of seed 0 as dealt.
void startGame(uint32_t seed, int players) {
    playerNumber = 1;
    numPlayers = static_cast<int16_t>(players);
    configInfo.humanShield = 10;
    configInfo.droneShield = 4;
    universeSeed = seed;
    gameRandomSeed(0);
    initOwnShip();
    generateUniverse();
    clearViewRequest[0] = clearViewRequest[1] = 0;
    asteroidShading = 0;
    displaySwitchF2 = 1;
    displaySwitchF3 = 0;
    netships.fireBits = 0;
    netships.killBits = 0;
    midiState = 0;
    viewDirection = 0;
    publishShips();
}

void ordinaryScene() { startGame(0, 1); }

// Many planets near each other and every ship in view.
void busyScene() {
    startGame(4242, 4);
    shipBasis = IDENTITY;
    gameRandomSeed(4242);
    for (planetstruct& planet : planets) planetInView(planet, 0x1000000, 0x10000000);
    for (int s = 1; s < SHIP_SLOTS; ++s) shipInView(s, 0xC00000, 0x3000000);
    publishShips();
    netships.killBits = 1u << 6;  // one drone is exploding
    asteroidShading = 1;
    displaySwitchF3 = 1;
    starDensity = 640;
}

// Nine pilots: the eight others close in front, the planets as dealt.
void dogfightScene() {
    startGame(77, 9);
    shipBasis = IDENTITY;
    gameRandomSeed(77);
    for (int s = 1; s < SHIP_SLOTS; ++s) shipInView(s, 0x900000, 0x2000000);
    publishShips();
    asteroidShading = 1;
    starDensity = 640;
}

// An attitude at random: an orthonormal basis from two random directions.
mat3 randomBasis() {
    const auto direction = [] {
        vec3 v;
        do {
            v = vec3{static_cast<fixed>(gameRandom() * 0x10001u), static_cast<fixed>(gameRandom() * 0x10001u),
                     static_cast<fixed>(gameRandom() * 0x10001u)};
            v.x >>= 2;
            v.y >>= 2;
            v.z >>= 2;
        } while (vecLength(&v) < 0x1000000);
        vecNormalize(&v);
        return v;
    };
    vec3 f = direction();
    vec3 u = direction();
    vec3 r;
    vecCross(&r, &f, &u);
    vecNormalize(&r);
    vecCross(&u, &r, &f);
    return mat3{{r, u, f}};
}

// One frame of the view as the frame loop draws it.
void drawFrame() {
    proximityPass();
    erasePage();
    renderWorld();
    drawHud();
    flipPage();
}

struct Scene {
    const char* name;
    void (*build)();
};

void runScene(const Scene& scene, const Yardstick& y) {
    scene.build();
    drawCockpit();
    setClipRect(4, 4, 315, 159);
    // Both pages settle into the steady state of the scene first.
    for (int i = 0; i < 4; ++i) drawFrame();

    fillCounters = fillcounters{};
    fillCounting = true;
    constexpr int COUNTED = 100;
    for (int i = 0; i < COUNTED; ++i) drawFrame();
    fillCounting = false;
    const double pixels = double(fillCounters.pixels) / COUNTED;
    const double spans = double(fillCounters.spans) / COUNTED;

    const Timing t = measure(41, 50, [](int) { drawFrame(); });
    std::printf("%-9s %4d near %9.1f %9.1f %8.1f %8.1f %8.2f %7.0f\n", scene.name,
                static_cast<int>(nearCount), t.min / 1000, t.median / 1000, inMemsets(t, y),
                inFills(t, y), pixels / (SCREEN_WIDTH * SCREEN_HEIGHT), spans);
}

}  // namespace

// With a scene name, only that scene ("parts": only the parts of a frame
// timed alone); with a scene name and a number, just
// that many frames of it and no timing (for a profiler or callgrind).
int main(int argc, char** argv) {
    loadGamePalette();
    const Scene scenes[] = {
        {"ordinary", ordinaryScene},
        {"busy", busyScene},
        {"dogfight", dogfightScene},
    };
    const char* only = argc > 1 ? argv[1] : nullptr;
    if (only != nullptr && argc > 2) {
        for (const Scene& s : scenes) {
            if (std::strcmp(s.name, only) != 0) continue;
            s.build();
            drawCockpit();
            setClipRect(4, 4, 315, 159);
            const int frames = std::atoi(argv[2]);
            for (int i = 0; i < frames; ++i) drawFrame();
            return 0;
        }
        std::fprintf(stderr, "no scene %s\n", only);
        return 2;
    }

    const Yardstick y = measureYardstick();
    printYardstick(y);

    std::printf("\nwhole frames (proximity pass, erase, world, HUD)\n");
    std::printf("%-9s %9s %9s %9s %8s %8s %8s %7s\n", "scene", "", "min us", "median us",
                "memsets", "fills", "pages", "spans");
    for (const Scene& s : scenes)
        if (only == nullptr || std::strcmp(s.name, only) == 0) runScene(s, y);

    // Parts of the frame alone. The star field: the scenes' fixed views, and
    // a turning view at the density a game starts with (a new attitude every
    // frame). Working out what shows of the planets: the scenes' near lists.
    if (only == nullptr || std::strcmp(only, "parts") == 0) {
        std::printf("\nthe star field alone                min ns median ns  memsets\n");
        for (const Scene& s : scenes) {
            s.build();
            const Timing t = measure(41, 200, [](int) { drawStarField(); });
            std::printf("  %-26s %8.0f %8.0f %8.2f\n", s.name, t.min, t.median, inMemsets(t, y));
        }
        ordinaryScene();
        static mat3 views[64];
        gameRandomSeed(31);
        for (mat3& m : views) m = randomBasis();
        const Timing t = measure(41, 200, [](int i) {
            shipBasis = views[i & 63];
            drawStarField();
        });
        std::printf("  %-26s %8.0f %8.0f %8.2f\n", "turning, start density", t.min, t.median,
                    inMemsets(t, y));
        std::printf("\nwhat shows of the planets, alone       min ns median ns  memsets\n");
        for (const Scene& s : scenes) {
            s.build();
            drawFrame();  // the near list of the scene
            const Timing t = measure(41, 200, [](int) { preparePlanets(); });
            std::printf("  %-26s %8.0f %8.0f %8.2f\n", s.name, t.min, t.median, inMemsets(t, y));
        }
    }

    // The yardstick again, to show how much the machine moved meanwhile.
    const Yardstick after = measureYardstick();
    std::printf("\nmemset page after the scenes: %.0f ns (before %.0f ns)\n", after.memsetPage.min,
                y.memsetPage.min);
    return 0;
}
