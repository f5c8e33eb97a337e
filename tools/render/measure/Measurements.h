// What the report says about the samples themselves: peaks, clipped and
// non-finite samples (loudness and true peak: Loudness.h, TruePeak.h).
#pragma once

#include <cstddef>
#include <cstdint>

// An input sample beyond this, 2^16 (96 dB over full scale), is absurd:
// no recording holds one, and the plug-in's output stays disturbed for
// seconds after it.
constexpr double kHugeSample = 65536.0;

struct SampleStats {
    // `integerBits` of the output, 0 for float: what counts as clipped.
    explicit SampleStats(int integerBits = 0);
    void add(const float* samples, std::size_t count);
    double peak = 0.0;              // largest magnitude, linear
    std::int64_t clipped = 0;       // samples the integer format cannot hold
    std::int64_t firstNonFinite = -1;  // sample index of the first NaN or infinity
    std::int64_t nonFinite = 0;        // NaN and infinite samples
    std::int64_t huge = 0;             // samples beyond kHugeSample, infinities too
    std::int64_t counted = 0;

private:
    // The clipping bounds as floats: a sample clips where it is at least
    // high_ or below low_.
    float high_, low_;
};
