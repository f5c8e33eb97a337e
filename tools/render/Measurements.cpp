/*
 * Gathers loudness, peak, clipping and non-finite samples from audio handed over block by block.
 * Loudness feeds an EBU R128 meter and is asked for its result afterwards; SampleStats keeps
 * running totals across calls to add().
 */
#include "tools/render/Measurements.h"

#include <ebur128.h>

#include <cmath>
#include <limits>

struct Loudness::State {
    ebur128_state* meter = nullptr;
};

// For a rate below kLowestRate or no channels the meter stays null; add() then does nothing and
// lufs() gives NaN.
Loudness::Loudness(int channels, int sampleRate) : state_(new State) {
    if (sampleRate >= kLowestRate && channels > 0)
        state_->meter = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate),
                                     EBUR128_MODE_I);
}

Loudness::~Loudness() {
    if (state_->meter) ebur128_destroy(&state_->meter);
}

void Loudness::add(const float* interleaved, std::size_t frames) {
    if (state_->meter && frames > 0) ebur128_add_frames_float(state_->meter, interleaved, frames);
}

double Loudness::lufs() const {
    double value = 0.0;
    // Silence has a global loudness of minus infinity, so it too comes back as NaN.
    if (!state_->meter || ebur128_loudness_global(state_->meter, &value) != EBUR128_SUCCESS ||
        !std::isfinite(value))
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

SampleStats::SampleStats(int integerBits) {
    // libsndfile scales by 2^(bits-1) and rounds: what rounds past the
    // largest or smallest integer is clipped.
    const double scale = integerBits ? std::ldexp(1.0, integerBits - 1) : 0.0;
    // For 16 bits the limits are 32767.5 / 32768 and -32768.5 / 32768. Without an integer format
    // they are infinite, and no finite sample counts as clipped.
    high_ = integerBits ? (scale - 0.5) / scale : std::numeric_limits<double>::infinity();
    low_ = integerBits ? -(scale + 0.5) / scale : -std::numeric_limits<double>::infinity();
}

void SampleStats::add(const float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const double x = samples[i];
        if (!std::isfinite(x)) {
            // `counted` still holds the total of earlier calls, so this is a position in the whole
            // interleaved stream, channels counted separately.
            if (firstNonFinite < 0) firstNonFinite = counted + static_cast<std::int64_t>(i);
            continue;
        }
        const double magnitude = std::fabs(x);
        if (magnitude > peak) peak = magnitude;
        // The comparisons differ because a tie rounds to even: 32767.5 becomes 32768, which does
        // not fit, while -32768.5 becomes -32768, which does.
        if (x >= high_ || x < low_) ++clipped;
    }
    counted += static_cast<std::int64_t>(count);
}
