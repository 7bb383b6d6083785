// SPDX-License-Identifier: GPL-2.0-or-later
// The star turn, one star at a time and four at a time. Both work out each
// component as vecDot does (three exact 64-bit products, summed with
// wrapping, rounded to 30 fraction bits, low 32 bits kept), test it as the
// view test does, and project it as projectX and projectY do.
//
// The four-at-a-time way divides in double precision. For a star in view
// the tangent's numerator x * 2^14 is below 2^45 and the depth z is
// positive, so the quotient the division rounds is within |q| * 2^-53 of
// the true one, far less than 1/z, the nearest a quotient that is not a
// whole number can come to one. Truncating it therefore gives exactly the
// integer division's result.
#include "render/star_turn.h"

#include "base/state_list.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define STARWAKE_WIDE_STARS 1
#endif

namespace starwake {

starturnway starTurnWay = starturnway::widest;

namespace {

const statelist stateList{{STATE(starTurnWay)}};

void clearShown(shownstars* shown) {
    for (uint64_t& word : shown->bits) word = 0;
}

// Marks star n as showing at column, row. A star that does not show leaves
// its bit as it was, and its place is the spare one: no jump on whether a
// star shows, which a turning view makes impossible to guess.
void mark(shownstars* shown, int n, bool shows, int column, int row) {
    const int place = shows ? n : STARS_PER_OCTANT;
    shown->column[place] = static_cast<int16_t>(column);
    shown->row[place] = static_cast<int16_t>(row);
    shown->bits[n >> 6] |= uint64_t{shows} << (n & 63);
}

void turnSingly(const mat3& basis, const cellorderedstars& stars, const starrun* runs, int runCount,
                shownstars* shown) {
    const vec3 row0 = basis.row[0];
    const vec3 row1 = basis.row[1];
    const vec3 row2 = basis.row[2];
    for (int r = 0; r < runCount; ++r) {
        for (int i = runs[r].first; i < runs[r].first + runs[r].count; ++i) {
            const vec3 star{stars.x[i], stars.y[i], stars.z[i]};
            const fixed cz = vecDot(&row2, &star);
            const fixed cx = vecDot(&row0, &star);
            if (!(wrapNeg(cz) < cx && cx < cz)) continue;
            const fixed cy = vecDot(&row1, &star);
            const fixed halfZ = cz >> 1;
            if (!(wrapNeg(halfZ) < cy && cy < halfZ)) continue;
            mark(shown, stars.number[i], true, projectX(cx, cz), projectY(cy, cz));
        }
    }
}

#ifdef STARWAKE_WIDE_STARS

#define STARWAKE_AVX2 __attribute__((target("avx2")))

STARWAKE_AVX2 inline __m128i lowHalves(__m256i v) {
    const __m256i pick = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, pick));
}

// Three exact products summed with wrapping, rounded to 30 fraction bits:
// the low 32 bits of each lane are the fixed-point dot product.
STARWAKE_AVX2 inline __m128i dotFour(const __m256i row[3], __m256i x, __m256i y, __m256i z,
                                     __m256i roundingHalf) {
    __m256i sum = _mm256_add_epi64(_mm256_mul_epi32(row[0], x), _mm256_mul_epi32(row[1], y));
    sum = _mm256_add_epi64(sum, _mm256_mul_epi32(row[2], z));
    return lowHalves(_mm256_srli_epi64(_mm256_add_epi64(sum, roundingHalf), 30));
}

// The truncated tangent x * 2^14 / z of each lane.
STARWAKE_AVX2 inline __m128i tangentFour(__m128i x, __m256d depth) {
    const __m256d numerator = _mm256_mul_pd(_mm256_cvtepi32_pd(x), _mm256_set1_pd(16384.0));
    return _mm256_cvttpd_epi32(_mm256_div_pd(numerator, depth));
}

// The screen position of a tangent moved by the centre: PROJECT_SCALE times
// it, rounded to 30 fraction bits. Every tangent of a star in view lies
// within 2^14 of 0, so the product is positive and below 2^39.
STARWAKE_AVX2 inline __m128i pixelFour(__m128i t, __m256i roundingHalf) {
    const __m256i p = _mm256_mul_epi32(_mm256_cvtepi32_epi64(t), _mm256_set1_epi64x(PROJECT_SCALE));
    return lowHalves(_mm256_srli_epi64(_mm256_add_epi64(p, roundingHalf), 30));
}

STARWAKE_AVX2 inline __m256i loadFour(const int32_t* v) {
    return _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)));
}

STARWAKE_AVX2 void turnFourAtATime(const mat3& basis, const cellorderedstars& stars,
                                   const starrun* runs, int runCount, shownstars* shown) {
    __m256i rows[3][3];
    for (int r = 0; r < 3; ++r) {
        rows[r][0] = _mm256_set1_epi64x(basis.row[r].x);
        rows[r][1] = _mm256_set1_epi64x(basis.row[r].y);
        rows[r][2] = _mm256_set1_epi64x(basis.row[r].z);
    }
    const __m256i roundingHalf = _mm256_set1_epi64x(int64_t{1} << 29);
    const __m128i centreX = _mm_set1_epi32(static_cast<int>(PROJECT_CENTRE_X));
    const __m128i centreY = _mm_set1_epi32(static_cast<int>(PROJECT_CENTRE_Y));
    const __m128i zero = _mm_setzero_si128();
    const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);

    for (int r = 0; r < runCount; ++r) {
        const int end = runs[r].first + runs[r].count;
        for (int i = runs[r].first; i < end; i += 4) {
            const __m256i x = loadFour(&stars.x[i]);
            const __m256i y = loadFour(&stars.y[i]);
            const __m256i z = loadFour(&stars.z[i]);
            const __m128i cz = dotFour(rows[2], x, y, z, roundingHalf);
            const __m128i cx = dotFour(rows[0], x, y, z, roundingHalf);
            const __m128i cy = dotFour(rows[1], x, y, z, roundingHalf);
            const __m128i halfZ = _mm_srai_epi32(cz, 1);
            // Lanes past the end of the run belong to the next run or the
            // padding: they are not this run's to mark.
            __m128i shows = _mm_cmpgt_epi32(_mm_set1_epi32(end - i), lane);
            shows = _mm_and_si128(shows, _mm_cmpgt_epi32(cx, _mm_sub_epi32(zero, cz)));
            shows = _mm_and_si128(shows, _mm_cmpgt_epi32(cz, cx));
            shows = _mm_and_si128(shows, _mm_cmpgt_epi32(cy, _mm_sub_epi32(zero, halfZ)));
            shows = _mm_and_si128(shows, _mm_cmpgt_epi32(halfZ, cy));
            const int mask = _mm_movemask_ps(_mm_castsi128_ps(shows));
            if (mask == 0) continue;

            // Tangents of the lanes that show; the others are never used.
            const __m256d depth = _mm256_cvtepi32_pd(cz);
            const __m128i tx = tangentFour(cx, depth);
            const __m128i ty = tangentFour(cy, depth);
            alignas(16) int32_t column[4];
            alignas(16) int32_t row[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(column),
                            pixelFour(_mm_add_epi32(tx, centreX), roundingHalf));
            _mm_store_si128(reinterpret_cast<__m128i*>(row),
                            pixelFour(_mm_sub_epi32(centreY, ty), roundingHalf));
            for (int j = 0; j < 4; ++j) {
                mark(shown, stars.number[i + j], ((mask >> j) & 1) != 0, column[j], row[j]);
            }
        }
    }
}

// The processor's answer is kept by the run-time library; asking is a load.
bool hasWideIntegers() { return __builtin_cpu_supports("avx2"); }

#endif

}  // namespace

void turnStars(const mat3& basis, const cellorderedstars& stars, const starrun* runs, int runCount,
               shownstars* shown) {
    clearShown(shown);
#ifdef STARWAKE_WIDE_STARS
    if (starTurnWay == starturnway::widest && hasWideIntegers()) {
        turnFourAtATime(basis, stars, runs, runCount, shown);
        return;
    }
#endif
    turnSingly(basis, stars, runs, runCount, shown);
}

}  // namespace starwake
