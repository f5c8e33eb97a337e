#include "tools/render/measure/TruePeak.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

typedef float Four __attribute__((vector_size(16)));

constexpr int kMostChannels = 64;    // libebur128's limits
constexpr int kLowestRate = 16;
constexpr int kHighestRate = 2822400;
constexpr unsigned kTaps = 49;
// A sample up to this keeps every sum of the float path finite and within
// float's precision of libebur128's double sums.
constexpr float kLargestForFloat = 1e30f;

Four loadFour(const float* p) {
    Four v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

Four absolute(Four v) { return v < 0 ? -v : v; }

// The float path: every phase's outputs four at a time. Each phase's tap t
// reaches t samples back (the taps left out lie in the first phase), so the
// phases share each load.
template <std::size_t kPhases, std::size_t kPhaseTaps>
float floatPeak(const std::vector<TruePeakPhase>& phases, const float* x, std::size_t frames) {
    Four taps[kPhases][kPhaseTaps];
    for (std::size_t p = 0; p < kPhases; ++p)
        for (std::size_t t = 0; t < kPhaseTaps; ++t) {
            const float c = phases[p].taps[t];
            taps[p][t] = Four{c, c, c, c};
        }
    Four most = {0, 0, 0, 0};
    const std::size_t whole = frames / 4 * 4;
    for (std::size_t i = 0; i < whole; i += 4) {
        Four sums[kPhases] = {};
        for (std::size_t t = 0; t < kPhaseTaps; ++t) {
            const Four v = loadFour(x + i - t);
            for (std::size_t p = 0; p < kPhases; ++p) sums[p] += taps[p][t] * v;
        }
        for (std::size_t p = 0; p < kPhases; ++p) {
            const Four magnitude = absolute(sums[p]);
            most = magnitude > most ? magnitude : most;  // NaN counts for nothing
        }
    }
    float largest = 0.0f;
    for (std::size_t i = whole; i < frames; ++i)
        for (std::size_t p = 0; p < kPhases; ++p) {
            float sum = 0.0f;
            for (std::size_t t = 0; t < kPhaseTaps; ++t) sum += phases[p].taps[t] * x[i - t];
            const float magnitude = std::fabs(sum);
            largest = magnitude > largest ? magnitude : largest;
        }
    for (int k = 0; k < 4; ++k) largest = most[k] > largest ? most[k] : largest;
    return largest;
}

}  // namespace

TruePeak::TruePeak(int channels, int sampleRate) : channels_(channels) {
    active_ = channels > 0 && channels <= kMostChannels && sampleRate >= kLowestRate && sampleRate <= kHighestRate;
    if (!active_) return;
    const unsigned factor = sampleRate < 96000 ? 4 : sampleRate < 192000 ? 2 : 1;
    delay_ = (kTaps + factor - 1) / factor;
    histories_.assign(static_cast<std::size_t>(channels), std::vector<float>(delay_ - 1, 0.0f));
    if (factor == 1) return;  // the samples alone
    // libebur128's taps: a sinc for the factor under a Hann window, taps
    // that come out (near) zero left out, dealt round the phases.
    const double pi = std::acos(-1.0);
    std::vector<TruePeakPhase> phases(factor);
    for (unsigned j = 0; j < kTaps; ++j) {
        const double m = static_cast<double>(j) - (kTaps - 1) / 2.0;
        double c = std::fabs(m) > 0.000001 ? std::sin(m * pi / factor) / (m * pi / factor) : 1.0;
        c *= 0.5 * (1 - std::cos(2 * pi * j / (kTaps - 1)));
        if (std::fabs(c) <= 0.000001) continue;
        TruePeakPhase& phase = phases[j % factor];
        phase.taps.push_back(static_cast<float>(c));
        phase.exactTaps.push_back(c);
        phase.back.push_back(j / factor);
    }
    // The first phase is the middle tap alone, 1: the sample, which the
    // sample peak holds already.
    phases_.assign(phases.begin() + 1, phases.end());
}

void TruePeak::add(const float* interleaved, std::size_t frames) {
    if (!active_ || frames == 0) return;
    for (int c = 0; c < channels_; ++c)
        addChannel(histories_[static_cast<std::size_t>(c)], interleaved + c, frames);
}

void TruePeak::addChannel(std::vector<float>& history, const float* interleaved, std::size_t frames) {
    const std::size_t kept = delay_ - 1, stride = static_cast<std::size_t>(channels_);
    history.resize(kept + frames);
    float* x = history.data() + kept;
    float largest = 0.0f;
    bool finite = true;
    for (std::size_t i = 0; i < frames; ++i) {
        const float v = interleaved[i * stride];
        x[i] = v;
        const float magnitude = std::fabs(v);
        // NaN counts for nothing, as in libebur128's comparisons.
        largest = magnitude > largest ? magnitude : largest;
        finite = finite && !(magnitude > kLargestForFloat);
    }
    if (std::isinf(largest)) infinite_ = true;
    peak_ = std::max(peak_, static_cast<double>(largest));
    // The outputs reach back into the samples kept from before.
    for (std::size_t k = 0; k < kept; ++k) finite = finite && !(std::fabs(history[k]) > kLargestForFloat);

    if (finite) {
        peak_ = std::max(peak_, static_cast<double>(phases_.size() == 3   ? floatPeak<3, 12>(phases_, x, frames)
                                                    : phases_.size() == 1 ? floatPeak<1, 24>(phases_, x, frames)
                                                                          : 0.0f));
    } else {
        // libebur128's arithmetic exactly: sums in double, each output
        // rounded to float, NaN passed over, infinity kept.
        for (const TruePeakPhase& phase : phases_) {
            for (std::size_t i = 0; i < frames; ++i) {
                double sum = 0.0;
                for (std::size_t t = 0; t < phase.taps.size(); ++t)
                    sum += static_cast<double>(x[i - phase.back[t]]) * phase.exactTaps[t];
                const double value = std::fabs(static_cast<double>(static_cast<float>(sum)));
                if (value > peak_) peak_ = value;
                if (std::isinf(value)) infinite_ = true;
            }
        }
    }
    std::memmove(history.data(), history.data() + frames, kept * sizeof(float));
    history.resize(kept);
}

double TruePeak::linear() {
    if (!active_) return std::numeric_limits<double>::quiet_NaN();
    // The interpolator lags by a few frames: silence after the end lets the
    // last samples' peaks through, as a meter sees a file end.
    const std::vector<float> silence(64 * static_cast<std::size_t>(channels_), 0.0f);
    add(silence.data(), 64);
    // A NaN or infinite sample leaves nothing to measure.
    if (infinite_ || !std::isfinite(peak_)) return std::numeric_limits<double>::quiet_NaN();
    return peak_;
}
