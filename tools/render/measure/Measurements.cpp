#include "tools/render/measure/Measurements.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

typedef float Four __attribute__((vector_size(16)));
typedef std::int32_t FourInts __attribute__((vector_size(16)));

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
    // Four samples an operation, without a branch: every sample is counted
    // by masks, which are -1 where true.
    const Four high = {high_, high_, high_, high_}, low = {low_, low_, low_, low_};
    const float hugeBound = static_cast<float>(kHugeSample), largest = FLT_MAX;
    const Four huge4 = {hugeBound, hugeBound, hugeBound, hugeBound}, finite4 = {largest, largest, largest, largest};
    Four most = {0, 0, 0, 0};
    FourInts hugeCount = {0, 0, 0, 0}, clippedCount = {0, 0, 0, 0}, finiteCount = {0, 0, 0, 0};
    const std::size_t whole = count / 4 * 4;
    for (std::size_t i = 0; i < whole; i += 4) {
        Four x;
        std::memcpy(&x, samples + i, sizeof x);
        const Four magnitude = x < 0 ? -x : x;
        const FourInts finite = magnitude <= finite4;  // NaN is not
        hugeCount -= magnitude > huge4;
        finiteCount -= finite;
        clippedCount -= finite & ((x >= high) | (x < low));
        most = (finite & (magnitude > most)) ? magnitude : most;
    }
    // Each lane's counts stay far within 32 bits: count is one chunk.
    std::int64_t finiteSamples = 0;
    double largestSeen = peak;
    for (int k = 0; k < 4; ++k) {
        huge += hugeCount[k];
        clipped += clippedCount[k];
        finiteSamples += finiteCount[k];
        if (most[k] > largestSeen) largestSeen = most[k];
    }
    for (std::size_t i = whole; i < count; ++i) {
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
        for (std::size_t i = 0; i < count; ++i)
            if (!std::isfinite(samples[i])) {
                firstNonFinite = counted + static_cast<std::int64_t>(i);
                break;
            }
    nonFinite += notFinite;
    counted += static_cast<std::int64_t>(count);
}
