#include "tools/render/measure/Measurements.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The smallest float at least `bound`: a float sample is at least `bound`
// exactly where it is at least this.
float floatAtLeast(double bound) {
    float f = static_cast<float>(bound);
    if (static_cast<double>(f) < bound) f = std::nextafter(f, std::numeric_limits<float>::infinity());
    while (static_cast<double>(std::nextafter(f, -std::numeric_limits<float>::infinity())) >= bound)
        f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return f;
}

}  // namespace

SampleStats::SampleStats(int integerBits) {
    // libsndfile scales by 2^(bits-1) and rounds: what rounds past the
    // largest or smallest integer is clipped.
    const double scale = integerBits ? std::ldexp(1.0, integerBits - 1) : 0.0;
    high_ = integerBits ? floatAtLeast((scale - 0.5) / scale) : std::numeric_limits<float>::infinity();
    low_ = integerBits ? floatAtLeast(-(scale + 0.5) / scale) : -std::numeric_limits<float>::infinity();
}

void SampleStats::add(const float* samples, std::size_t count) {
    const float hugeBound = static_cast<float>(kHugeSample), largest = FLT_MAX;
    std::int64_t finiteSamples = 0;
    float largestSeen = static_cast<float>(peak);
    std::size_t i = 0;
#if defined(__SSE2__)
    // Eight samples a turn, without a branch: each count sums masks, which
    // are -1 where true; the peak is the largest finite magnitude, in two
    // chains of one maximum each.
    const __m128 high = _mm_set1_ps(high_), low = _mm_set1_ps(low_), huge4 = _mm_set1_ps(hugeBound),
                 finite4 = _mm_set1_ps(largest), sign = _mm_set1_ps(-0.0f);
    __m128 most[2] = {_mm_setzero_ps(), _mm_setzero_ps()};
    __m128i hugeCount = _mm_setzero_si128(), clippedCount = _mm_setzero_si128(), finiteCount = _mm_setzero_si128();
    // Each lane counts at most a quarter of the samples: 32 bits hold the
    // counts of any call under 8 billion samples.
    for (; i + 8 <= count; i += 8)
        for (int half = 0; half < 2; ++half) {
            const __m128 x = _mm_loadu_ps(samples + i + 4 * half), magnitude = _mm_andnot_ps(sign, x);
            const __m128 finite = _mm_cmple_ps(magnitude, finite4);  // NaN is not
            hugeCount = _mm_sub_epi32(hugeCount, _mm_castps_si128(_mm_cmpgt_ps(magnitude, huge4)));
            finiteCount = _mm_sub_epi32(finiteCount, _mm_castps_si128(finite));
            const __m128 clips = _mm_and_ps(finite, _mm_or_ps(_mm_cmpge_ps(x, high), _mm_cmplt_ps(x, low)));
            clippedCount = _mm_sub_epi32(clippedCount, _mm_castps_si128(clips));
            most[half] = _mm_max_ps(most[half], _mm_and_ps(magnitude, finite));
        }
    alignas(16) std::int32_t counts[3][4];
    alignas(16) float mosts[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(counts[0]), hugeCount);
    _mm_store_si128(reinterpret_cast<__m128i*>(counts[1]), clippedCount);
    _mm_store_si128(reinterpret_cast<__m128i*>(counts[2]), finiteCount);
    _mm_store_ps(mosts, _mm_max_ps(most[0], most[1]));
    for (int k = 0; k < 4; ++k) {
        huge += counts[0][k];
        clipped += counts[1][k];
        finiteSamples += counts[2][k];
        largestSeen = std::max(largestSeen, mosts[k]);
    }
#endif
    for (; i < count; ++i) {
        const float x = samples[i], magnitude = std::fabs(x);
        if (magnitude > hugeBound) ++huge;
        if (!(magnitude <= largest)) continue;
        ++finiteSamples;
        if (magnitude > largestSeen) largestSeen = magnitude;
        if (x >= high_ || x < low_) ++clipped;
    }
    peak = largestSeen;
    const std::int64_t notFinite = static_cast<std::int64_t>(count) - finiteSamples;
    if (notFinite > 0 && firstNonFinite < 0)
        for (std::size_t k = 0; k < count; ++k)
            if (!std::isfinite(samples[k])) {
                firstNonFinite = counted + static_cast<std::int64_t>(k);
                break;
            }
    nonFinite += notFinite;
    counted += static_cast<std::int64_t>(count);
}
