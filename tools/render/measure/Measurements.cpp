#include "tools/render/measure/Measurements.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

struct Loudness::State {
    ebur128_state* meter = nullptr;
};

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
    if (!state_->meter || ebur128_loudness_global(state_->meter, &value) != EBUR128_SUCCESS ||
        !std::isfinite(value))
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

struct TruePeak::State {
    ebur128_state* meter = nullptr;
    int channels = 0;
};

TruePeak::TruePeak(int channels, int sampleRate) : state_(new State) {
    state_->channels = channels;
    if (channels > 0 && sampleRate > 0)
        state_->meter = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate),
                                     EBUR128_MODE_TRUE_PEAK);
}

TruePeak::~TruePeak() {
    if (state_->meter) ebur128_destroy(&state_->meter);
}

void TruePeak::add(const float* interleaved, std::size_t frames) {
    if (state_->meter && frames > 0) ebur128_add_frames_float(state_->meter, interleaved, frames);
}

double TruePeak::linear() {
    if (!state_->meter) return std::numeric_limits<double>::quiet_NaN();
    // libebur128's interpolator lags by a few frames: silence after the end
    // lets the last samples' peaks through, as a meter sees a file end.
    const std::vector<float> silence(64 * static_cast<std::size_t>(state_->channels), 0.0f);
    add(silence.data(), 64);
    double peak = 0.0;
    for (int c = 0; c < state_->channels; ++c) {
        double value = 0.0;
        // A NaN or infinite sample leaves nothing to measure.
        if (ebur128_true_peak(state_->meter, static_cast<unsigned>(c), &value) != EBUR128_SUCCESS ||
            !std::isfinite(value))
            return std::numeric_limits<double>::quiet_NaN();
        peak = std::max(peak, value);
    }
    return peak;
}

SampleStats::SampleStats(int integerBits) {
    // libsndfile scales by 2^(bits-1) and rounds: what rounds past the
    // largest or smallest integer is clipped.
    const double scale = integerBits ? std::ldexp(1.0, integerBits - 1) : 0.0;
    high_ = integerBits ? (scale - 0.5) / scale : std::numeric_limits<double>::infinity();
    low_ = integerBits ? -(scale + 0.5) / scale : -std::numeric_limits<double>::infinity();
}

void SampleStats::add(const float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const double x = samples[i];
        const double magnitude = std::fabs(x);
        if (magnitude > kHugeSample) ++huge;
        if (!std::isfinite(x)) {
            if (firstNonFinite < 0) firstNonFinite = counted + static_cast<std::int64_t>(i);
            ++nonFinite;
            continue;
        }
        if (magnitude > peak) peak = magnitude;
        if (x >= high_ || x < low_) ++clipped;
    }
    counted += static_cast<std::int64_t>(count);
}
