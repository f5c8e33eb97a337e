// A plain scalar Dav, written straight from the per-sample description with
// one float assignment per step: the oracle the fast loop must match bit for
// bit. It takes its coefficients from the effect's own derivation, which
// other tests check against what the listener hears. It has its own generator state (starting at 1, as a fresh thread's
// does), so it can run beside a real instance processed in a fresh thread.
#pragma once

#include <cstdint>

class ReferenceDav {
public:
    explicit ReferenceDav(float sampleRate = 44100.0f);

    void setParameter(int index, float value);
    void setSampleRate(float rate);
    void processReplacing(const float* inL, const float* inR, float* outL, float* outR, int n);
    void process(const float* inL, const float* inR, float* outL, float* outR, int n);

    std::uint32_t rng = 1;
    float freqParam = 0, amountParam = 0, baseSampleRate;
    float freqHz = 0, freqCoef = 0, inputGain = 0, damping = 0;
    float amountGain = 0, freqCompensation = 0, noiseGain = 0;
    float attackCoef = 0, releaseCoef = 0;

private:
    struct Stage {
        float low[2] = {0, 0}, high[2] = {0, 0}, band[2] = {0, 0};
        float update(int ch, float x, float f, float g, float d);
    };
    void updateCoefficients();
    std::uint32_t draw();
    template <bool accumulate>
    void run(const float* inL, const float* inR, float* outL, float* outR, int n);

    Stage sigA, sigB, noiseA, noiseB;
    float env[2] = {1.0e-7f, 1.0e-7f};
};
