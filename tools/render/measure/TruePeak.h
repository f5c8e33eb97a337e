// The largest true peak over all channels of interleaved audio, as
// libebur128 finds it: its 49-tap interpolator, four times oversampled
// below 96 kHz and twice below 192 kHz, and the samples themselves. Ours,
// not libebur128's, because libebur128's costs five times a frame what Dav
// does; this one runs four outputs of a phase an operation, in float, and
// falls back to libebur128's double arithmetic wherever a sample is too
// large for float's sums (or not finite). The tests hold it to libebur128
// (TruePeakTest).
#pragma once

#include <cstddef>
#include <vector>

// A phase of the interpolator between the samples (the phase on them is
// the sample itself): its taps, and how far back each reaches.
struct TruePeakPhase {
    std::vector<float> taps;
    std::vector<double> exactTaps;
    std::vector<std::size_t> back;
};

class TruePeak {
public:
    TruePeak(int channels, int sampleRate);
    void add(const float* interleaved, std::size_t frames);
    // Linear; NaN where libebur128 cannot measure the rate or channels, or
    // a sample was infinite. Call once, after the last add().
    double linear();

private:
    void addChannel(std::vector<float>& history, const float* interleaved, std::size_t frames);

    bool active_ = false;
    int channels_ = 0;
    std::size_t delay_ = 0;  // the interpolator's memory, in input samples
    std::vector<TruePeakPhase> phases_;
    // Per channel: the last delay_ - 1 samples, then the chunk being measured.
    std::vector<std::vector<float>> histories_;
    double peak_ = 0.0;
    bool infinite_ = false;
};
