#include "effect/Dav.h"

#include <cmath>
#include <cstring>

#include "effect/SampleLoop.h"

namespace {

constexpr float kPi = 3.14159f;  // the corner formula uses this, not the full pi

void copyText(char* destination, const char* text) {
    std::memcpy(destination, text, std::strlen(text) + 1);
}

// The envelope closes 35 % of the gap per sample while rising and decays by
// 0.99965 per sample while falling, at 44100 Hz; the exponent keeps those
// times in seconds at any rate.
float attackFor(float rate) {
    return static_cast<float>(1.0 - std::pow(0.65, static_cast<double>(44100.0f) / rate));
}

float releaseFor(float rate) {
    return static_cast<float>(std::pow(0.99965, static_cast<double>(44100.0f) / rate));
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
    s_.inputGain = s_.damping = 0.7f;
    s_.baseSampleRate.store(getSampleRate());
    s_.attackCoef.store(attackFor(getSampleRate()));
    s_.releaseCoef.store(releaseFor(getSampleRate()));
    s_.amountParam.store(0.0f);
    s_.freqParam.store(0.0f);
    updateCoefficients();
}

Dav::~Dav() {}

void Dav::updateCoefficients() {
    const float freqParam = s_.freqParam.load();
    const float freqHz = static_cast<float>(3000.0 * freqParam + 5000.0);
    s_.freqHz.store(freqHz);
    // Chamberlin's tuning, 2·sin(pi·f/fs). Past kMaxFreqCoef (low host rates,
    // FREQ far above 1) the stages would blow up, so the corner stops there.
    float freqCoef = static_cast<float>(
        2.0 * std::sin(static_cast<double>(kPi) * freqHz / s_.baseSampleRate.load()));
    if (freqCoef > kMaxFreqCoef) freqCoef = kMaxFreqCoef;
    s_.freqCoef.store(freqCoef);
    const float amountGain = static_cast<float>(static_cast<double>(0.1f) * s_.amountParam.load());
    s_.amountGain.store(amountGain);
    const float freqCompensation = static_cast<float>(1.5 - 0.5 * freqParam);
    s_.freqCompensation.store(freqCompensation);
    s_.noiseGain.store(static_cast<float>(static_cast<double>(amountGain) * freqCompensation));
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
