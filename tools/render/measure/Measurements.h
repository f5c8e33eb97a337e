// What the report says about a render: sample and true peaks, integrated
// loudness (EBU R 128, through libebur128), clipped and non-finite samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Integrated loudness of interleaved audio, or NaN where it means nothing:
// below 8 kHz (libebur128 fails or misleads at low rates), and for silence
// or audio too short to gate.
class Loudness {
public:
    static constexpr int kLowestRate = 8000;
    Loudness(int channels, int sampleRate);
    ~Loudness();
    Loudness(const Loudness&) = delete;
    Loudness& operator=(const Loudness&) = delete;
    void add(const float* interleaved, std::size_t frames);
    double lufs() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The largest true peak (between the samples, as libebur128 oversamples)
// over all channels of interleaved audio, linear; NaN where libebur128
// cannot measure the rate.
class TruePeak {
public:
    TruePeak(int channels, int sampleRate);
    ~TruePeak();
    TruePeak(const TruePeak&) = delete;
    TruePeak& operator=(const TruePeak&) = delete;
    void add(const float* interleaved, std::size_t frames);
    // Call once, after the last add().
    double linear();

private:
    struct State;
    std::unique_ptr<State> state_;
};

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
    double high_, low_;
};
