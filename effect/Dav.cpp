#include "effect/Dav.h"

#include <cmath>
#include <cstring>

#include "effect/Coefficients.h"
#include "effect/SampleLoop.h"

namespace {

void copyText(char* destination, const char* text) {
    std::memcpy(destination, text, std::strlen(text) + 1);
}

bool finite(float x) { return std::isfinite(x); }

bool stageFinite(const FilterStage& f) {
    return finite(f.lowL) && finite(f.lowR) && finite(f.bandL) && finite(f.bandR);
}

}  // namespace

Dav::Dav(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, kNumPrograms, kNumParams) {
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(kUniqueId);
    canMono(true);
    canProcessReplacing(true);
    copyText(s_.programName, "Fizzcrest");
    s_.sigA = s_.noiseA = s_.sigB = s_.noiseB = FilterStage{};
    s_.envL = s_.envR = 1.0e-7f;
    s_.baseSampleRate.store(getSampleRate());
    s_.attackCoef.store(attackFor(getSampleRate()));
    s_.releaseCoef.store(releaseFor(getSampleRate()));
    s_.amountParam.store(0.0f);
    s_.freqParam.store(0.0f);
    updateCoefficients();
}

Dav::~Dav() {}

void Dav::updateCoefficients() {
    const Coefficients c =
        deriveCoefficients(s_.freqParam.load(), s_.amountParam.load(), s_.baseSampleRate.load());
    s_.freqHz.store(c.freqHz);
    s_.amountGain.store(c.amountGain);
    s_.freqCompensation.store(c.freqCompensation);
    s_.coefficients.publish(c.loop);
}

void Dav::setParameter(std::int32_t index, float value) {
    switch (index) {
    case kFreq: s_.freqParam.store(value); break;
    case kAmount: s_.amountParam.store(value); break;
    default: return;
    }
    updateCoefficients();
}

float Dav::getParameter(std::int32_t index) {
    switch (index) {
    case kFreq: return s_.freqParam.load();
    case kAmount: return s_.amountParam.load();
    default: return 0.0f;
    }
}

void Dav::setSampleRate(float newSampleRate) {
    AudioEffectX::setSampleRate(newSampleRate);
    followSampleRate(newSampleRate);
}

void Dav::setBlockSizeAndSampleRate(std::int32_t newBlockSize, float newSampleRate) {
    AudioEffectX::setBlockSizeAndSampleRate(newBlockSize, newSampleRate);
    followSampleRate(newSampleRate);
}

// The corner and the envelope times are meant in hertz and seconds, so every
// coefficient follows the host's rate. Filter and envelope state are kept.
void Dav::followSampleRate(float rate) {
    if (!(rate > 0.0f) || !std::isfinite(rate)) return;
    s_.baseSampleRate.store(rate);
    s_.attackCoef.store(attackFor(rate));
    s_.releaseCoef.store(releaseFor(rate));
    updateCoefficients();
}

void Dav::process(float** inputs, float** outputs, std::int32_t sampleFrames) {
    runSampleLoop<OutputMode::kAccumulate>(s_, inputs, outputs, sampleFrames);
    recoverFromBadState();
}

void Dav::processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames) {
    runSampleLoop<OutputMode::kReplace>(s_, inputs, outputs, sampleFrames);
    recoverFromBadState();
}

// One NaN or infinite input sample would otherwise stay in the filters and
// envelopes for the instance's whole life and silence the user's mix with
// NaN. Finite input never gets here, so its output is untouched.
void Dav::recoverFromBadState() {
    if (stageFinite(s_.sigA) && stageFinite(s_.sigB) && stageFinite(s_.noiseA) &&
        stageFinite(s_.noiseB) && finite(s_.envL) && finite(s_.envR))
        return;
    s_.sigA = s_.noiseA = s_.sigB = s_.noiseB = FilterStage{};
    s_.envL = s_.envR = 1.0e-7f;
}

void Dav::setProgramName(char* name) {
    std::size_t length = 0;
    while (length < sizeof s_.programName - 1 && name[length]) ++length;
    std::memcpy(s_.programName, name, length);
    s_.programName[length] = 0;
}

void Dav::getProgramName(char* name) { copyText(name, s_.programName); }

void Dav::getParameterLabel(std::int32_t index, char* label) {
    if (index == kFreq) copyText(label, " Hz ");
    if (index == kAmount) copyText(label, " dB ");
}

void Dav::getParameterName(std::int32_t index, char* text) {
    if (index == kFreq) copyText(text, " FREQ ");
    if (index == kAmount) copyText(text, "AMOUNT");
}

void Dav::getParameterDisplay(std::int32_t index, char* text) {
    if (index == kFreq) {
        // Truncated toward zero, as the corner is shown in whole hertz. A
        // value outside the integer range (only from FREQ far outside 0..1)
        // would be undefined to convert, and cannot be shown in 8 characters.
        const float hz = s_.freqHz.load();
        if (hz > -2147483648.0f && hz < 2147483648.0f)
            long2string(static_cast<std::int32_t>(hz), text);
        else
            copyText(text, " Huge!  ");
    }
    if (index == kAmount) dB2string(s_.amountGain.load(), text);
}
