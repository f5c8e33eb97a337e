#include "support/ReferenceDav.h"

#include <cmath>

#include "effect/Coefficients.h"

ReferenceDav::ReferenceDav(float sampleRate) : baseSampleRate(sampleRate) {
    setSampleRate(sampleRate);
}

void ReferenceDav::setSampleRate(float rate) {
    baseSampleRate = rate;
    attackCoef = attackFor(rate);
    releaseCoef = releaseFor(rate);
    updateCoefficients();
}

void ReferenceDav::setParameter(int index, float value) {
    if (index == 0) freqParam = value;
    if (index == 1) amountParam = value;
    updateCoefficients();
}

void ReferenceDav::updateCoefficients() {
    const Coefficients c = deriveCoefficients(freqParam, amountParam, baseSampleRate);
    freqHz = c.freqHz;
    freqCoef = c.loop.freqCoef;
    inputGain = c.loop.inputGain;
    damping = c.loop.damping;
    amountGain = c.amountGain;
    freqCompensation = c.freqCompensation;
    noiseGain = c.loop.noiseGain;
}

std::uint32_t ReferenceDav::draw() {
    rng = rng * 22695477u + 1u;
    return (rng >> 16) & 0x7FFFu;
}

float ReferenceDav::Stage::update(int ch, float x, float f, float g, float d) {
    double fd = f, gd = g, dd = d;
    low[ch] = static_cast<float>(low[ch] + fd * band[ch]);
    high[ch] = static_cast<float>((gd * x - low[ch]) - dd * band[ch]);
    band[ch] = static_cast<float>(band[ch] + fd * high[ch]);
    return high[ch];
}

template <bool accumulate>
void ReferenceDav::run(const float* inL, const float* inR, float* outL, float* outR, int n) {
    const float* in[2] = {inL, inR};
    float* out[2] = {outL, outR};
    for (int i = 0; i < n; ++i) {
        const float dither = static_cast<float>(draw() * (1.0 / 32767.0) * 2e-10 - 1e-10);
        float dry[2];
        for (int ch = 0; ch < 2; ++ch) {
            dry[ch] = static_cast<float>(static_cast<double>(in[ch][i]) + dither);
            const float a = sigA.update(ch, dry[ch], freqCoef, inputGain, damping);
            const float rect = std::fabs(sigB.update(ch, a, freqCoef, inputGain, damping));
            if (rect >= env[ch])
                env[ch] = static_cast<float>(env[ch] + (static_cast<double>(rect) - env[ch]) * attackCoef);
            else
                env[ch] = static_cast<float>(static_cast<double>(releaseCoef) * env[ch]);
        }
        float noise[2];
        noise[0] = static_cast<float>(draw() * (1.0 / 32767.0) * 2.0 - 1.0);
        noise[1] = static_cast<float>(draw() * (1.0 / 32767.0) * 2.0 - 1.0);
        for (int ch = 0; ch < 2; ++ch) {
            const float a = noiseA.update(ch, noise[ch], freqCoef, inputGain, damping);
            const float b = noiseB.update(ch, a, freqCoef, inputGain, damping);
            const double value = static_cast<double>(b) * noiseGain * env[ch] + dry[ch];
            if (accumulate)
                out[ch][i] = static_cast<float>(out[ch][i] + value);
            else
                out[ch][i] = static_cast<float>(value);
        }
    }
}

void ReferenceDav::processReplacing(const float* inL, const float* inR, float* outL, float* outR,
                                    int n) {
    run<false>(inL, inR, outL, outR, n);
}

void ReferenceDav::process(const float* inL, const float* inR, float* outL, float* outR, int n) {
    run<true>(inL, inR, outL, outR, n);
}
