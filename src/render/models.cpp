// SPDX-License-Identifier: GPL-2.0-or-later
// The seven ship models. Each is a handful of vertices given along the
// ship's forward, right and up axes, and triangles, segments and laser beams
// between them, grouped into parts that are drawn farthest first as the
// directions of the axes decide. There is no depth buffer, so that order is
// all that keeps a near wing from vanishing behind a far one.
#include "render/models.h"

#include <cstddef>

#include "render/polygons.h"
#include "sim/world.h"

namespace starwake {

namespace {

// A model coordinate: a whole number of model units, or 1/2, 3/2 or 8/3.
struct coef {
    int8_t num;
    int8_t den;  // 1, 2 or 3
    // Implicit: the model tables write whole numbers as they are.
    // NOLINTNEXTLINE(google-explicit-constructor)
    constexpr coef(int n) : num(static_cast<int8_t>(n)), den(1) {}
    constexpr coef(int n, int d) : num(static_cast<int8_t>(n)), den(static_cast<int8_t>(d)) {}
};
constexpr coef operator-(coef c) { return coef(-c.num, c.den); }
constexpr coef HALF(1, 2);
constexpr coef THREE_HALVES(3, 2);
constexpr coef EIGHT_THIRDS(8, 3);

// A vertex (forward, right, up) in model units.
struct modelvertex {
    coef f, r, u;
};

enum colourrole : uint8_t { MAIN, AUX1, AUX2 };

// A triangle (corners in drawing order, which decides the side it is seen
// from) or a segment (c = 0). Vertices are numbered from 1.
struct element {
    uint8_t a, b, c;
    colourrole role;
};
constexpr element tri(int a, int b, int c, colourrole role) {
    return {static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c), role};
}
constexpr element seg(int a, int b, colourrole role) {
    return {static_cast<uint8_t>(a), static_cast<uint8_t>(b), 0, role};
}

constexpr int MAX_VERTICES = 20;
constexpr int BEAM_UNITS = 128;  // a beam reaches 128 model units ahead
constexpr uint8_t BEAM_COLOUR = 234;
constexpr int DRONE_SLOT = 10;

// Offsets of the two accent colours from the main shade, by slot; slot 10 is
// every drone. Adding them (8-bit, wrapping) keeps the brightness and moves
// to another ramp.
struct auxoffsets {
    int16_t aux1, aux2;
};
constexpr auxoffsets AUX_OFFSETS[11] = {
    {-128, +64},  // 0  blue:   yellow, red
    {+64, -64},   // 1  red:    yellow, blue
    {+96, -32},   // 2  green:  yellow, blue
    {+32, -96},   // 3  cyan:   yellow, blue
    {+64, -128},  // 4  blue:   red, yellow
    {+32, -32},   // 5  green:  red, blue
    {-32, -96},   // 6  cyan:   red, blue
    {-32, +64},   // 7  blue:   white, red
    {-96, -64},   // 8  red:    white, blue
    {-64, -32},   // 9  green:  white, blue
    {-64, -32},   // 10 drones, yellow: red, cyan
};

// ---------------------------------------------------------------------------
// Type 1: a wedge with its guns at the nose.

constexpr modelvertex MODEL1_VERTICES[] = {
    {4, HALF, 0},   // P1
    {4, -HALF, 0},  // P2
    {-2, 1, 1},     // P3
    {-1, 2, -1},    // P4
    {-1, -2, -1},   // P5
    {-2, -1, 1},    // P6
    {-1, 1, -1},    // P7
    {-1, -1, -1},   // P8
};
constexpr int MODEL1_GUNS[] = {1, 2};
constexpr element MODEL1_HULL[] = {
    tri(1, 3, 4, MAIN), tri(2, 5, 6, MAIN), tri(1, 2, 6, MAIN), tri(6, 3, 1, MAIN),
    tri(2, 1, 4, AUX2), tri(4, 5, 2, AUX2), tri(4, 3, 6, MAIN), tri(6, 5, 4, MAIN),
    tri(4, 3, 7, AUX1), tri(6, 5, 8, AUX1),
};

// ---------------------------------------------------------------------------
// Type 2: a forked hull with a gun at the tip of each prong.

constexpr modelvertex MODEL2_VERTICES[] = {
    {4, 2, 0},    // P1
    {4, -2, 0},   // P2
    {1, 0, 0},    // P3
    {0, -2, 1},   // P4
    {0, 2, 1},    // P5
    {0, 2, -1},   // P6
    {0, -2, -1},  // P7
    {0, 4, 0},    // P8
    {-2, 2, 0},   // P9
    {0, -4, 0},   // P10
    {-2, -2, 0},  // P11
};
constexpr int MODEL2_GUNS[] = {1, 2};
constexpr element MODEL2_FRONT[] = {tri(3, 4, 5, MAIN), tri(6, 7, 3, MAIN)};
constexpr element MODEL2_RIGHT_SIDE[] = {
    tri(8, 1, 5, MAIN), tri(1, 3, 5, MAIN), tri(8, 5, 9, AUX2),
    tri(6, 1, 8, MAIN), tri(1, 6, 3, MAIN), tri(6, 8, 9, AUX1),
};
constexpr element MODEL2_LEFT_SIDE[] = {
    tri(2, 10, 4, MAIN), tri(3, 2, 4, MAIN), tri(4, 10, 11, AUX2),
    tri(2, 7, 10, MAIN), tri(7, 2, 3, MAIN), tri(7, 11, 10, AUX1),
};
constexpr element MODEL2_TAIL[] = {
    tri(9, 5, 11, MAIN),
    tri(4, 11, 5, MAIN),
    tri(7, 9, 11, MAIN),
    tri(7, 6, 9, MAIN),
};

// ---------------------------------------------------------------------------
// Type 3: a central pod between two flat hexagonal panels.

constexpr modelvertex MODEL3_VERTICES[] = {
    {1, 0, 0},     // P1
    {-3, 2, 0},    // P2
    {-2, 2, -2},   // P3
    {-2, 2, 2},    // P4
    {2, 2, -2},    // P5
    {2, 2, 2},     // P6
    {3, 2, 0},     // P7
    {0, 2, 0},     // P8
    {0, 1, 0},     // P9
    {0, -1, 0},    // P10
    {0, 0, 1},     // P11
    {0, 0, -1},    // P12
    {-1, 0, 0},    // P13
    {0, -2, 0},    // P14
    {3, -2, 0},    // P15
    {2, -2, 2},    // P16
    {2, -2, -2},   // P17
    {-2, -2, -2},  // P18
    {-2, -2, 2},   // P19
    {-3, -2, 0},   // P20
};
constexpr int MODEL3_GUNS[] = {1};
// The panels are flat: each triangle is listed in both windings so that a
// panel shows from either side.
constexpr element MODEL3_RIGHT_PANEL[] = {
    tri(2, 3, 4, MAIN), tri(2, 4, 3, MAIN), tri(5, 3, 4, MAIN), tri(5, 4, 6, MAIN),
    tri(4, 3, 5, MAIN), tri(4, 5, 6, MAIN), tri(7, 5, 6, MAIN), tri(7, 6, 5, MAIN),
};
constexpr element MODEL3_RIGHT_STRUT[] = {seg(8, 9, AUX2)};
constexpr element MODEL3_POD[] = {
    tri(1, 10, 11, AUX1),  tri(1, 11, 9, AUX1),  tri(1, 9, 12, AUX1),  tri(1, 12, 10, AUX1),
    tri(13, 11, 10, AUX1), tri(13, 9, 11, AUX1), tri(13, 12, 9, AUX1), tri(13, 10, 12, AUX1),
};
constexpr element MODEL3_LEFT_STRUT[] = {seg(14, 10, AUX2)};
constexpr element MODEL3_LEFT_PANEL[] = {
    tri(15, 16, 17, MAIN), tri(15, 17, 16, MAIN), tri(17, 18, 19, MAIN), tri(17, 19, 16, MAIN),
    tri(17, 19, 18, MAIN), tri(17, 16, 19, MAIN), tri(20, 19, 18, MAIN), tri(20, 18, 19, MAIN),
};

// ---------------------------------------------------------------------------
// Type 4: a wide ship with gun barrels on its wing tips.

constexpr modelvertex MODEL4_VERTICES[] = {
    {4, 4, 0},    // P1
    {4, -4, 0},   // P2
    {0, 4, 0},    // P3
    {1, 4, 0},    // P4
    {-2, 2, 0},   // P5
    {0, 2, 0},    // P6
    {0, 1, 1},    // P7
    {2, 1, 0},    // P8
    {-2, 1, 1},   // P9
    {2, -1, 0},   // P10
    {0, -1, 1},   // P11
    {-2, -1, 1},  // P12
    {0, -2, 0},   // P13
    {-2, -2, 0},  // P14
    {0, -4, 0},   // P15
    {1, -4, 0},   // P16
};
constexpr int MODEL4_GUNS[] = {1, 2};
constexpr element MODEL4_RIGHT_BARREL[] = {seg(3, 1, MAIN)};
constexpr element MODEL4_RIGHT_WING[] = {
    tri(3, 4, 5, MAIN),
    tri(5, 4, 6, MAIN),
    tri(3, 5, 4, MAIN),
    tri(5, 6, 4, MAIN),
};
constexpr element MODEL4_RIGHT_FLANK[] = {tri(7, 6, 8, MAIN), tri(5, 6, 7, MAIN),
                                          tri(9, 5, 7, MAIN)};
constexpr element MODEL4_TOP[] = {
    tri(7, 8, 10, MAIN),
    tri(7, 10, 11, MAIN),
    tri(9, 7, 11, MAIN),
    tri(12, 9, 11, MAIN),
};
constexpr element MODEL4_BELLY[] = {
    tri(5, 8, 6, AUX2),
    tri(5, 10, 8, AUX2),
    tri(5, 13, 10, AUX2),
    tri(5, 14, 13, AUX2),
};
constexpr element MODEL4_LEFT_FLANK[] = {tri(10, 13, 11, MAIN), tri(13, 14, 12, MAIN),
                                         tri(11, 13, 12, MAIN)};
constexpr element MODEL4_LEFT_WING[] = {
    tri(15, 14, 13, MAIN),
    tri(16, 15, 13, MAIN),
    tri(15, 13, 14, MAIN),
    tri(15, 16, 13, MAIN),
};
constexpr element MODEL4_LEFT_BARREL[] = {seg(15, 2, MAIN)};
constexpr element MODEL4_TAIL[] = {tri(14, 5, 9, AUX1), tri(14, 9, 12, AUX1)};

// ---------------------------------------------------------------------------
// Type 5: a body like type 4 with flat triangular wings carrying the guns.

constexpr modelvertex MODEL5_VERTICES[] = {
    {-2, 2, 0},   // P1
    {0, 4, 0},    // P2
    {4, 2, 0},    // P3
    {0, 2, 0},    // P4
    {2, 1, 0},    // P5
    {0, 1, 1},    // P6
    {-2, 1, 1},   // P7
    {-2, -1, 1},  // P8
    {0, -1, 1},   // P9
    {2, -1, 0},   // P10
    {-2, -2, 0},  // P11
    {0, -2, 0},   // P12
    {4, -2, 0},   // P13
    {0, -4, 0},   // P14
};
constexpr int MODEL5_GUNS[] = {3, 13};
constexpr element MODEL5_RIGHT_WING[] = {tri(1, 2, 3, MAIN), tri(1, 3, 2, MAIN)};
constexpr element MODEL5_RIGHT_FLANK[] = {tri(4, 5, 6, MAIN), tri(1, 4, 6, MAIN),
                                          tri(7, 1, 6, MAIN)};
constexpr element MODEL5_BODY[] = {
    tri(7, 6, 8, MAIN),  tri(8, 6, 9, MAIN),  tri(6, 5, 10, MAIN),  tri(9, 6, 10, MAIN),
    tri(1, 5, 4, AUX2),  tri(1, 10, 5, MAIN), tri(11, 10, 1, MAIN), tri(11, 12, 10, AUX2),
    tri(11, 1, 7, AUX1), tri(11, 7, 8, AUX1),
};
constexpr element MODEL5_LEFT_FLANK[] = {tri(10, 12, 9, MAIN), tri(9, 12, 11, MAIN),
                                         tri(8, 9, 11, MAIN)};
constexpr element MODEL5_LEFT_WING[] = {tri(11, 13, 14, MAIN), tri(11, 14, 13, MAIN)};

// ---------------------------------------------------------------------------
// Type 6: a dart with a pyramid nose and four fins.

constexpr modelvertex MODEL6_VERTICES[] = {
    {8, 0, 0},    // P1
    {0, 0, 1},    // P2
    {0, 1, 0},    // P3
    {0, -1, 0},   // P4
    {0, 0, -1},   // P5
    {0, 4, -4},   // P6
    {-4, 0, 0},   // P7
    {0, 4, 4},    // P8
    {0, -4, -4},  // P9
    {0, -4, 4},   // P10
};
constexpr int MODEL6_GUNS[] = {1};
constexpr element MODEL6_NOSE[] = {
    tri(1, 2, 3, MAIN),
    tri(1, 4, 2, MAIN),
    tri(1, 3, 5, MAIN),
    tri(1, 5, 4, MAIN),
};
constexpr element MODEL6_RIGHT_DOWN_FIN[] = {tri(5, 3, 6, AUX1), tri(7, 5, 6, MAIN),
                                             tri(3, 7, 6, MAIN)};
constexpr element MODEL6_RIGHT_UP_FIN[] = {tri(3, 2, 8, AUX1), tri(7, 3, 8, MAIN),
                                           tri(2, 7, 8, MAIN)};
constexpr element MODEL6_LEFT_DOWN_FIN[] = {tri(4, 5, 9, AUX1), tri(7, 4, 9, MAIN),
                                            tri(5, 7, 9, MAIN)};
constexpr element MODEL6_LEFT_UP_FIN[] = {tri(2, 4, 10, AUX1), tri(7, 2, 10, MAIN),
                                          tri(4, 7, 10, MAIN)};

// ---------------------------------------------------------------------------
// Type 7 (and any unknown type): a delta wing.

constexpr modelvertex MODEL7_VERTICES[] = {
    {8, 0, 0},              // P1
    {0, 0, 2},              // P2
    {-4, 8, 0},             // P3
    {0, EIGHT_THIRDS, 1},   // P4
    {4, 0, 1},              // P5
    {2, 0, THREE_HALVES},   // P6
    {-2, 0, 0},             // P7
    {-4, -8, 0},            // P8
    {0, -EIGHT_THIRDS, 1},  // P9
};
constexpr int MODEL7_GUNS[] = {1};
constexpr element MODEL7_RIGHT_HALF[] = {tri(1, 2, 3, MAIN), tri(4, 5, 6, AUX2), tri(7, 1, 3, MAIN),
                                         tri(2, 7, 3, AUX1)};
constexpr element MODEL7_LEFT_HALF[] = {tri(1, 8, 2, MAIN), tri(5, 9, 6, AUX2), tri(1, 7, 8, MAIN),
                                        tri(7, 2, 8, AUX1)};

// ---------------------------------------------------------------------------
// Drawing.

// One axis component times a model coordinate, by shifts and adds: a half
// is an arithmetic shift of the component, 3/2 the component plus its half,
// 8/3 eight times the component divided by 3 (truncated towards zero); a
// negative coordinate negates the term afterwards.
constexpr int32_t scaled(int32_t c, coef k) {
    int32_t magnitude = 0;
    const int n = k.num < 0 ? -k.num : k.num;
    if (k.den == 1) {
        magnitude = wrapMul(c, n);
    } else if (k.den == 2) {
        magnitude = (c >> 1);
        if (n == 3) magnitude = wrapAdd(c, magnitude);
    } else {
        magnitude = wrapMul(c, n) / 3;
    }
    return k.num < 0 ? wrapNeg(magnitude) : magnitude;
}

// Everything a model routine works with: the camera-space vertices (index
// 0 unused so that P1 is vertex 1), the beam tips, and the four colours.
struct modelframe {
    vec3 v[MAX_VERTICES + 1];
    screenpoint onScreen[MAX_VERTICES + 1];  // each vertex projected once
    vec3 beamTip[MAX_VERTICES + 1];
    uint8_t colour[3];
    bool firing;
    const vec3* forward;
};

// One camera-space component of a vertex: the centre plus f, r and u times
// the matching components of the three axes.
fixed along(fixed centre, fixed f, fixed r, fixed u, const modelvertex& p) {
    return wrapAdd(wrapAdd(centre, scaled(f, p.f)), wrapAdd(scaled(r, p.r), scaled(u, p.u)));
}

template <std::size_t N>
void placeVertices(modelframe& m, const modelvertex (&list)[N], const vec3* f, const vec3* r,
                   const vec3* u, fixed cx, fixed cy, fixed cz) {
    static_assert(N <= MAX_VERTICES);
    for (std::size_t i = 0; i < N; ++i) {
        const modelvertex& p = list[i];
        vec3& out = m.v[i + 1];
        out.x = along(cx, f->x, r->x, u->x, p);
        out.y = along(cy, f->y, r->y, u->y, p);
        out.z = along(cz, f->z, r->z, u->z, p);
        m.onScreen[i + 1] = projectPoint(out);
    }
}

modelframe startModel(int16_t slot, const vec3* f, uint8_t shade) {
    modelframe m{};
    const int row = (slot >= 0 && slot <= DRONE_SLOT) ? slot : DRONE_SLOT;
    m.colour[MAIN] = shade;
    m.colour[AUX1] = static_cast<uint8_t>(shade + AUX_OFFSETS[row].aux1);
    m.colour[AUX2] = static_cast<uint8_t>(shade + AUX_OFFSETS[row].aux2);
    // Beams show when the ship fired in the previous frame; no ship holds
    // the drones' slot 10, so drones never show them.
    m.firing = slot >= 0 && slot < 16 && ((netships.fireBits >> slot) & 1) != 0;
    m.forward = f;
    return m;
}

template <std::size_t N>
void placeBeams(modelframe& m, const int (&guns)[N]) {
    for (int g : guns) {
        m.beamTip[g] = {wrapAdd(m.v[g].x, wrapMul(m.forward->x, BEAM_UNITS)),
                        wrapAdd(m.v[g].y, wrapMul(m.forward->y, BEAM_UNITS)),
                        wrapAdd(m.v[g].z, wrapMul(m.forward->z, BEAM_UNITS))};
    }
}

template <std::size_t N>
void drawBeams(const modelframe& m, const int (&guns)[N]) {
    if (!m.firing) return;
    for (int g : guns) drawEdge(&m.v[g], &m.beamTip[g], BEAM_COLOUR);
}

template <std::size_t N>
void drawPart(const modelframe& m, const element (&part)[N]) {
    for (const element& e : part) {
        if (e.c == 0)
            drawEdge(&m.v[e.a], &m.v[e.b], m.colour[e.role]);
        else
            drawProjectedFace(&m.v[e.a], &m.v[e.b], &m.v[e.c], m.onScreen[e.a], m.onScreen[e.b],
                              m.onScreen[e.c], m.colour[e.role]);
    }
}

// The order tests: the nose pointing away from the eye, the right (or up)
// side pointing away from it.
bool noseAway(const vec3* f) { return f->z > 0; }

}  // namespace

void drawModel1(int16_t slot, const vec3* forward, const vec3* right, const vec3* up, uint8_t shade,
                fixed cx, fixed cy, fixed cz) {
    modelframe m = startModel(slot, forward, shade);
    placeVertices(m, MODEL1_VERTICES, forward, right, up, cx, cy, cz);
    placeBeams(m, MODEL1_GUNS);
    drawBeams(m, MODEL1_GUNS);
    drawPart(m, MODEL1_HULL);
}

void drawModel2(int16_t slot, const vec3* forward, const vec3* right, const vec3* up, uint8_t shade,
                fixed cx, fixed cy, fixed cz) {
    modelframe m = startModel(slot, forward, shade);
    placeVertices(m, MODEL2_VERTICES, forward, right, up, cx, cy, cz);
    placeBeams(m, MODEL2_GUNS);
    const bool rightAway = right->z > 0;
    const auto sides = [&] {
        if (rightAway) {
            drawPart(m, MODEL2_RIGHT_SIDE);
            drawPart(m, MODEL2_LEFT_SIDE);
        } else {
            drawPart(m, MODEL2_LEFT_SIDE);
            drawPart(m, MODEL2_RIGHT_SIDE);
        }
    };
    if (noseAway(forward)) {
        drawBeams(m, MODEL2_GUNS);
        drawPart(m, MODEL2_FRONT);
        sides();
        drawPart(m, MODEL2_TAIL);
    } else {
        drawPart(m, MODEL2_TAIL);
        drawPart(m, MODEL2_FRONT);
        sides();
        drawBeams(m, MODEL2_GUNS);
    }
}

void drawModel3(int16_t slot, const vec3* forward, const vec3* right, const vec3* up, uint8_t shade,
                fixed cx, fixed cy, fixed cz) {
    modelframe m = startModel(slot, forward, shade);
    placeVertices(m, MODEL3_VERTICES, forward, right, up, cx, cy, cz);
    placeBeams(m, MODEL3_GUNS);
    const bool beamsFirst = noseAway(forward);
    if (beamsFirst) drawBeams(m, MODEL3_GUNS);
    if (right->z > 0) {
        drawPart(m, MODEL3_RIGHT_PANEL);
        drawPart(m, MODEL3_RIGHT_STRUT);
        drawPart(m, MODEL3_POD);
        drawPart(m, MODEL3_LEFT_STRUT);
        drawPart(m, MODEL3_LEFT_PANEL);
    } else {
        drawPart(m, MODEL3_LEFT_PANEL);
        drawPart(m, MODEL3_LEFT_STRUT);
        drawPart(m, MODEL3_POD);
        drawPart(m, MODEL3_RIGHT_STRUT);
        drawPart(m, MODEL3_RIGHT_PANEL);
    }
    if (!beamsFirst) drawBeams(m, MODEL3_GUNS);
}

void drawModel4(int16_t slot, const vec3* forward, const vec3* right, const vec3* up, uint8_t shade,
                fixed cx, fixed cy, fixed cz) {
    modelframe m = startModel(slot, forward, shade);
    placeVertices(m, MODEL4_VERTICES, forward, right, up, cx, cy, cz);
    placeBeams(m, MODEL4_GUNS);
    const bool beamsFirst = noseAway(forward);
    if (beamsFirst) drawBeams(m, MODEL4_GUNS);
    if (right->z >= 0) {
        drawPart(m, MODEL4_RIGHT_BARREL);
        drawPart(m, MODEL4_RIGHT_WING);
        drawPart(m, MODEL4_RIGHT_FLANK);
        drawPart(m, MODEL4_TOP);
        drawPart(m, MODEL4_BELLY);
        drawPart(m, MODEL4_LEFT_FLANK);
        drawPart(m, MODEL4_LEFT_WING);
        drawPart(m, MODEL4_LEFT_BARREL);
        drawPart(m, MODEL4_TAIL);
    } else {
        // Not the mirror image: the tail comes straight after the belly.
        drawPart(m, MODEL4_LEFT_BARREL);
        drawPart(m, MODEL4_LEFT_WING);
        drawPart(m, MODEL4_LEFT_FLANK);
        drawPart(m, MODEL4_TOP);
        drawPart(m, MODEL4_BELLY);
        drawPart(m, MODEL4_TAIL);
        drawPart(m, MODEL4_RIGHT_FLANK);
        drawPart(m, MODEL4_RIGHT_WING);
        drawPart(m, MODEL4_RIGHT_BARREL);
    }
    if (!beamsFirst) drawBeams(m, MODEL4_GUNS);
}

void drawModel5(int16_t slot, const vec3* forward, const vec3* right, const vec3* up, uint8_t shade,
                fixed cx, fixed cy, fixed cz) {
    modelframe m = startModel(slot, forward, shade);
    placeVertices(m, MODEL5_VERTICES, forward, right, up, cx, cy, cz);
    placeBeams(m, MODEL5_GUNS);
    // This type alone draws its beams last when the nose points away.
    const bool beamsFirst = !noseAway(forward);
    if (beamsFirst) drawBeams(m, MODEL5_GUNS);
    if (right->z >= 0) {
        drawPart(m, MODEL5_RIGHT_WING);
        drawPart(m, MODEL5_RIGHT_FLANK);
        drawPart(m, MODEL5_BODY);
        drawPart(m, MODEL5_LEFT_FLANK);
        drawPart(m, MODEL5_LEFT_WING);
    } else {
        drawPart(m, MODEL5_LEFT_WING);
        drawPart(m, MODEL5_LEFT_FLANK);
        drawPart(m, MODEL5_BODY);
        drawPart(m, MODEL5_RIGHT_FLANK);
        drawPart(m, MODEL5_RIGHT_WING);
    }
    if (!beamsFirst) drawBeams(m, MODEL5_GUNS);
}

void drawModel6(int16_t slot, const vec3* forward, const vec3* right, const vec3* up, uint8_t shade,
                fixed cx, fixed cy, fixed cz) {
    modelframe m = startModel(slot, forward, shade);
    placeVertices(m, MODEL6_VERTICES, forward, right, up, cx, cy, cz);
    placeBeams(m, MODEL6_GUNS);
    const bool upAway = up->z >= 0;
    const auto finPair = [&](const auto& downFin, const auto& upFin) {
        if (upAway) {
            drawPart(m, downFin);
            drawPart(m, upFin);
        } else {
            drawPart(m, upFin);
            drawPart(m, downFin);
        }
    };
    const auto fins = [&] {
        if (right->z >= 0) {
            finPair(MODEL6_RIGHT_DOWN_FIN, MODEL6_RIGHT_UP_FIN);
            finPair(MODEL6_LEFT_DOWN_FIN, MODEL6_LEFT_UP_FIN);
        } else {
            finPair(MODEL6_LEFT_DOWN_FIN, MODEL6_LEFT_UP_FIN);
            finPair(MODEL6_RIGHT_DOWN_FIN, MODEL6_RIGHT_UP_FIN);
        }
    };
    if (noseAway(forward)) {
        drawBeams(m, MODEL6_GUNS);
        drawPart(m, MODEL6_NOSE);
        fins();
    } else {
        fins();
        drawPart(m, MODEL6_NOSE);
        drawBeams(m, MODEL6_GUNS);
    }
}

void drawModel7(int16_t slot, const vec3* forward, const vec3* right, const vec3* up, uint8_t shade,
                fixed cx, fixed cy, fixed cz) {
    modelframe m = startModel(slot, forward, shade);
    placeVertices(m, MODEL7_VERTICES, forward, right, up, cx, cy, cz);
    placeBeams(m, MODEL7_GUNS);
    const bool beamsFirst = noseAway(forward);
    if (beamsFirst) drawBeams(m, MODEL7_GUNS);
    if (right->z >= 0) {
        drawPart(m, MODEL7_RIGHT_HALF);
        drawPart(m, MODEL7_LEFT_HALF);
    } else {
        drawPart(m, MODEL7_LEFT_HALF);
        drawPart(m, MODEL7_RIGHT_HALF);
    }
    if (!beamsFirst) drawBeams(m, MODEL7_GUNS);
}

modelroutine modelForType(int type) {
    switch (type) {
        case 1: return drawModel1;
        case 2: return drawModel2;
        case 3: return drawModel3;
        case 4: return drawModel4;
        case 5: return drawModel5;
        case 6: return drawModel6;
        default: return drawModel7;
    }
}

}  // namespace starwake
