#include "effect/DavCore.h"

#include <cmath>

#include "effect/Coefficients.h"
#include "effect/SampleLoop.h"

namespace {

bool finite(float x) { return std::isfinite(x); }

bool stageFinite(const FilterStage& f) {
    return finite(f.lowL) && finite(f.lowR) && finite(f.bandL) && finite(f.bandR);
}

}  // namespace

DavCore::DavCore(float sampleRate) {
    reset();
    s_.baseSampleRate.store(sampleRate);
    s_.attackCoef.store(attackFor(sampleRate));
    s_.releaseCoef.store(releaseFor(sampleRate));
    s_.amountParam.store(0.0f);
    s_.freqParam.store(0.0f);
    updateCoefficients();
}

void DavCore::reset() {
    s_.sigA = s_.noiseA = s_.sigB = s_.noiseB = FilterStage{};
    s_.envL = s_.envR = 1.0e-7f;
}

void DavCore::updateCoefficients() {
    const Coefficients c =
        deriveCoefficients(s_.freqParam.load(), s_.amountParam.load(), s_.baseSampleRate.load());
    s_.freqHz.store(c.freqHz);
    s_.amountGain.store(c.amountGain);
    s_.freqCompensation.store(c.freqCompensation);
    s_.coefficients.publish(c.loop);
}

void DavCore::setParameter(std::int32_t index, float value) {
    switch (index) {
    case kFreq: s_.freqParam.store(value); break;
    case kAmount: s_.amountParam.store(value); break;
    default: return;
    }
    updateCoefficients();
}

float DavCore::getParameter(std::int32_t index) const {
    switch (index) {
    case kFreq: return s_.freqParam.load();
    case kAmount: return s_.amountParam.load();
    default: return 0.0f;
    }
}

// The corner and the envelope times are meant in hertz and seconds, so every
// coefficient follows the host's rate.
void DavCore::setSampleRate(float rate) {
    if (!(rate > 0.0f) || !std::isfinite(rate)) return;
    s_.baseSampleRate.store(rate);
    s_.attackCoef.store(attackFor(rate));
    s_.releaseCoef.store(releaseFor(rate));
    updateCoefficients();
}

void DavCore::process(float** inputs, float** outputs, std::int32_t frames) {
    runSampleLoop<OutputMode::kAccumulate>(s_, inputs, outputs, frames);
    recoverFromBadState();
}

void DavCore::processReplacing(float** inputs, float** outputs, std::int32_t frames) {
    runSampleLoop<OutputMode::kReplace>(s_, inputs, outputs, frames);
    recoverFromBadState();
}

// One NaN or infinite input sample would otherwise stay in the filters and
// envelopes for the instance's whole life and silence the user's mix with
// NaN. Finite input never gets here, so its output is untouched.
void DavCore::recoverFromBadState() {
    if (stageFinite(s_.sigA) && stageFinite(s_.sigB) && stageFinite(s_.noiseA) &&
        stageFinite(s_.noiseB) && finite(s_.envL) && finite(s_.envR))
        return;
    reset();
}
