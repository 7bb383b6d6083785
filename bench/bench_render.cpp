// SPDX-License-Identifier: GPL-2.0-or-later
// What one frame of the view costs, drawn as the game draws it: the
// proximity pass, the eraser, the world and the HUD, then the flip.
//
// Still scenes, the same frame drawn over and over: an ordinary start of a
// solo game, a busy corner of space (every planet near and in front, every
// ship in view, shaded planets, the densest star field), and a nine-pilot
// dogfight (eight ships in view with shaded planets and the densest star
// field). Moving views, where no two frames are alike, as in a game: the
// same places flown through on a scripted flight, turning all the while
// (the caches and the branch predictor see a new frame every time). Each is
// printed in time and against the two yardsticks measured around each of
// its batches, with the pixels and spans the fills wrote per frame.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/fixed.h"
#include "bench_common.h"
#include "core/game.h"
#include "devices/midi.h"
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
    return vec3{wrapAdd(shipPosition.x, wrapMul(rel.x, 4)),
                wrapAdd(shipPosition.y, wrapMul(rel.y, 4)),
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
    const vec3 rel =
        inView(static_cast<fixed>(zMin + gameRandom() % static_cast<uint32_t>(zRange)));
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
            v = vec3{static_cast<fixed>(gameRandom() * 0x10001u),
                     static_cast<fixed>(gameRandom() * 0x10001u),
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
    drawHud(networkGame != 0);
    flipPage();
}

// A scripted flight from where a scene leaves the pilot, at a steady speed
// along the nose. A wandering flight takes new turn rates every 64 frames
// and goes where they lead; a sweeping one swings the nose to and fro
// about where it started (yaw, pitch and roll each reversed at its own
// period), so that what the scene gathered in front stays in view. The
// views are worked out once, with the game's own turns, straightening and
// collisions; drawing the flight then sets each view in turn.
struct View {
    vec3 position;
    mat3 basis;
};

constexpr int FLIGHT_FRAMES = 2000;

enum class Course { still, wandering, sweeping };

// Rate r alternating with -r every `period` frames, starting half a
// swing from the middle.
int16_t swing(int frame, int period, int16_t r) {
    return ((frame + period / 2) / period) % 2 == 0 ? r : static_cast<int16_t>(-r);
}

std::vector<View> flight(Course course, uint32_t seed, fixed speed) {
    std::vector<View> views;
    views.reserve(FLIGHT_FRAMES);
    gameRandomSeed(seed);
    int16_t pitch = 0, yaw = 0, roll = 0;
    for (int f = 0; f < FLIGHT_FRAMES; ++f) {
        if (course == Course::sweeping) {
            yaw = swing(f, 40, 3);
            pitch = swing(f, 56, 2);
            roll = swing(f, 100, 1);
        } else if (f % 64 == 0) {
            const auto rate = [] {
                return static_cast<int16_t>(static_cast<int>(gameRandom() % 11) - 5);
            };
            pitch = rate();
            yaw = rate();
            roll = rate();
        }
        orthonormalizeBasis();
        if (pitch != 0) rotatePair(&shipUp, &shipForward, &shipRight, pitch);
        if (yaw != 0) rotatePair(&shipRight, &shipForward, &shipUp, yaw);
        if (roll != 0) rotatePair(&shipRight, &shipUp, &shipForward, roll);
        shipPosition.x = wrapAdd(shipPosition.x, fixMul(shipForward.x, speed));
        shipPosition.y = wrapAdd(shipPosition.y, fixMul(shipForward.y, speed));
        shipPosition.z = wrapAdd(shipPosition.z, fixMul(shipForward.z, speed));
        proximityPass();  // a collision moves the ship off the planet
        views.push_back(View{shipPosition, shipBasis});
    }
    return views;
}

std::vector<View> flown;

// One frame of the flight: frame i's view, drawn.
void drawFlown(int i) {
    const View& v = flown[static_cast<std::size_t>(i) % flown.size()];
    shipPosition = v.position;
    shipBasis = v.basis;
    drawFrame();
}

struct Scene {
    const char* name;
    void (*build)();
    Course course;  // a flight of FLIGHT_FRAMES different frames, or one still frame
    uint32_t seed;  // a wandering flight's turns
    fixed speed;    // world units a frame along the nose
    bool moving() const { return course != Course::still; }
};

void runScene(const Scene& scene) {
    scene.build();
    drawCockpit();
    setClipRect(4, 4, 315, 159);
    if (scene.moving()) flown = flight(scene.course, scene.seed, scene.speed);
    const auto draw = [&scene](int i) {
        if (scene.moving())
            drawFlown(i);
        else
            drawFrame();
    };
    // Both pages settle into the steady state of the scene first.
    for (int i = 0; i < 4; ++i) draw(i);

    fillCounters = fillcounters{};
    fillCounting = true;
    const int counted = scene.moving() ? FLIGHT_FRAMES : 100;
    for (int i = 0; i < counted; ++i) draw(i);
    fillCounting = false;
    const double pixels = double(fillCounters.pixels) / counted;
    const double spans = double(fillCounters.spans) / counted;
    const int near = static_cast<int>(nearCount);

    // A still scene: 40 batches of 50 frames. A flight: 5 times the whole
    // flight, each time 40 batches of 50 frames.
    const Measured m = scene.moving() ? measureBetweenYardsticks(5 * FLIGHT_FRAMES / 50, 50, draw,
                                                                 2, FLIGHT_FRAMES / 50)
                                      : measureBetweenYardsticks(40, 50, draw);
    std::printf("%-16s %6.1f %6.1f %6.1f  %6.1f %6.1f %6.1f  %5.1f %5.1f %5.1f %6.2f %6.0f",
                scene.name, m.ns.min / 1000, m.ns.median / 1000, m.ns.max / 1000, m.memsets.min,
                m.memsets.median, m.memsets.max, m.loops.min, m.loops.median, m.loops.max,
                pixels / (SCREEN_WIDTH * SCREEN_HEIGHT), spans);
    if (scene.moving())
        std::printf("\n");
    else
        std::printf(" %4d\n", near);
}

// The parts of a frame alone, against the yardsticks: the star field in
// the still scenes' views and under a turning view at the density a game
// starts with (a new attitude every frame), and working out what shows of
// the planets from the scenes' near lists.
void printPart(const char* name, const Measured& m) {
    std::printf("  %-26s %8.0f %8.0f %8.0f  %6.2f %6.2f %6.2f\n", name, m.ns.min, m.ns.median,
                m.ns.max, m.memsets.min, m.memsets.median, m.memsets.max);
}

}  // namespace

// With a scene name, only that scene ("parts": only the parts of a frame
// timed alone); with a scene name and a number, just that many frames of
// it and no timing (for a profiler or callgrind).
int main(int argc, char** argv) {
    loadGamePalette();
    // The flights: the ordinary start wandering at the top cruising speed
    // through the universe as dealt; the busy corner and the dogfight
    // swept by a nose drifting slowly into what surrounds it.
    const Scene scenes[] = {
        {"ordinary", ordinaryScene, Course::still, 0, 0},
        {"busy", busyScene, Course::still, 0, 0},
        {"dogfight", dogfightScene, Course::still, 0, 0},
        {"ordinary-flight", ordinaryScene, Course::wandering, 11, CRUISE_MAX},
        {"busy-flight", busyScene, Course::sweeping, 0, 0x20000},
        {"dogfight-flight", dogfightScene, Course::sweeping, 0, 0x8000},
    };
    const Scene* stillScenes = scenes;
    constexpr int STILL = 3;
    const char* only = argc > 1 ? argv[1] : nullptr;
    if (only != nullptr && argc > 2) {
        for (const Scene& s : scenes) {
            if (std::strcmp(s.name, only) != 0) continue;
            s.build();
            drawCockpit();
            setClipRect(4, 4, 315, 159);
            if (s.moving()) flown = flight(s.course, s.seed, s.speed);
            const int frames = std::atoi(argv[2]);
            for (int i = 0; i < frames; ++i) {
                if (s.moving())
                    drawFlown(i);
                else
                    drawFrame();
            }
            return 0;
        }
        std::fprintf(stderr, "no scene %s\n", only);
        return 2;
    }
    bool known = only == nullptr || std::strcmp(only, "parts") == 0;
    for (const Scene& s : scenes) known = known || std::strcmp(s.name, only) == 0;
    if (!known) {
        std::fprintf(stderr,
                     "no scene %s (scenes: ordinary busy dogfight ordinary-flight "
                     "busy-flight dogfight-flight, or parts)\n",
                     only);
        return 2;
    }

    const Yardstick y = measureYardstick();
    printYardstick(y);

    if (only == nullptr || std::strcmp(only, "parts") != 0) {
        std::printf(
            "\nwhole frames (proximity pass, erase, world, HUD): a still scene 40 batches "
            "of 50 frames,\na flight of %d different frames 5 times over, each time "
            "the mean of its frames\n",
            FLIGHT_FRAMES);
        std::printf("%-16s %20s  %20s  %17s %6s %6s %4s\n", "", "us a frame", "memset pages",
                    "integer loops", "pages", "spans", "near");
        std::printf("%-16s %6s %6s %6s  %6s %6s %6s  %5s %5s %5s %6s %6s\n", "scene", "min",
                    "median", "max", "min", "median", "max", "min", "med", "max", "", "");
        for (const Scene& s : scenes)
            if (only == nullptr || std::strcmp(s.name, only) == 0) runScene(s);
    }

    if (only == nullptr || std::strcmp(only, "parts") == 0) {
        std::printf(
            "\nthe star field alone              min ns median ns   max ns  memset pages\n");
        for (int k = 0; k < STILL; ++k) {
            stillScenes[k].build();
            printPart(stillScenes[k].name,
                      measureBetweenYardsticks(40, 200, [](int) { drawStarField(); }));
        }
        ordinaryScene();
        static mat3 views[64];
        gameRandomSeed(31);
        for (mat3& m : views) m = randomBasis();
        printPart("turning, start density", measureBetweenYardsticks(40, 200, [](int i) {
                      shipBasis = views[i & 63];
                      drawStarField();
                  }));
        std::printf(
            "\nwhat shows of the planets, alone  min ns median ns   max ns  memset pages\n");
        for (int k = 0; k < STILL; ++k) {
            stillScenes[k].build();
            drawFrame();  // the near list of the scene
            printPart(stillScenes[k].name,
                      measureBetweenYardsticks(40, 200, [](int) { preparePlanets(); }));
        }
    }

    printYardstickAfter(y);
    return 0;
}
