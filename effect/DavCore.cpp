#include "effect/DavCore.h"

#include <cmath>

#include "effect/Coefficients.h"
#include "effect/SampleLoop.h"

namespace {

bool finite(float x) { return std::isfinite(x); }

bool stageFinite(const FilterStage& f) {
    return finite(f.lowL) && finite(f.lowR) && finite(f.bandL) && finite(f.bandR);
}

bool bandLimitFinite(const SectionPairsState& s) {
    for (const auto& pair : s.values)
        for (const auto& values : pair)
            for (float x : values)
                if (!finite(x)) return false;
    for (const auto& values : s.carried)
        for (float x : values)
            if (!finite(x)) return false;
    return true;
}

}  // namespace

DavCore::DavCore(float sampleRate) {
    reset();
    s_.baseSampleRate.store(sampleRate);
    s_.attackCoef.store(attackFor(sampleRate));
    s_.releaseCoef.store(releaseFor(sampleRate));
    s_.rates.rebuild(sampleRate);
    s_.amountParam.store(0.0f);
    s_.freqParam.store(0.0f);
    s_.amountGain.store(amountGainOf(0.0f));
    updateDesign();
    publishCoefficients();
}

void DavCore::reset() {
    s_.sigA = s_.noiseA = s_.sigB = s_.noiseB = FilterStage{};
    s_.bandLimit = SectionPairsState{};
    s_.innovationPhase = 0;
    s_.drawHeld = false;
    s_.highBandSquares[0] = s_.highBandSquares[1] = 0.0;
    s_.envL = s_.envR = kEnvelopeAtRest;
}

// FREQ takes its stages from the table the rate set up; AMOUNT only scales
// the noise. Where the rate was being set at that moment (hosts change it
// when no audio runs), FREQ's design is worked out from the rate alone, as
// the table would give it. Both are read after the design's ticket is
// taken, so that of writers racing, the newest design has the newest FREQ
// and rate.
void DavCore::updateDesign() {
    s_.design.publishMade([this](FreqDesign& out) {
        const float freq = s_.freqParam.load();
        if (!s_.rates.freqDesign(freq, out)) out = deriveFreqDesign(freq, s_.baseSampleRate.load());
        s_.freqHz.store(out.freqHz);
        s_.freqCompensation.store(out.freqCompensation);
        return true;
    });
}

// The loop's set from the newest design and AMOUNT, both read after the
// set's ticket is taken: of writers racing, the newest set has everything
// any of them stored. A design being rewritten at that moment means a FREQ
// or rate change whose writer publishes a newer set right after: nothing
// to publish here.
void DavCore::publishCoefficients() {
    s_.coefficients.publishMade([this](LoopCoefficients& out) {
        FreqDesign d;
        if (!s_.design.tryLatest(d)) return false;
        out = withAmount(d, amountGainOf(s_.amountParam.load()));
        return true;
    });
}

void DavCore::setParameter(std::int32_t index, float value) {
    switch (index) {
    case kFreq:
        s_.freqParam.store(value);
        updateDesign();
        break;
    case kAmount:
        s_.amountParam.store(value);
        s_.amountGain.store(amountGainOf(value));
        break;
    default: return;
    }
    publishCoefficients();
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
    s_.rates.rebuild(rate);
    updateDesign();
    publishCoefficients();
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
        stageFinite(s_.noiseB) && finite(s_.envL) && finite(s_.envR) && bandLimitFinite(s_.bandLimit))
        return;
    reset();
}
