#include "vst2/Dav.h"

#include <cstring>

#include "effect/ParameterUnits.h"

namespace {

void copyText(char* destination, const char* text) {
    std::memcpy(destination, text, std::strlen(text) + 1);
}

}  // namespace

// The rate is the base's default here, 44100 Hz, until the host sets its own.
Dav::Dav(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, kNumPrograms, kNumParams), core_(getSampleRate()) {
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(kUniqueId);
    canMono(true);
    canProcessReplacing(true);
    copyText(core_.programName(), "Fizzcrest");
}

Dav::~Dav() {}

void Dav::setParameter(std::int32_t index, float value) { core_.setParameter(index, value); }

float Dav::getParameter(std::int32_t index) { return core_.getParameter(index); }

void Dav::setSampleRate(float newSampleRate) {
    AudioEffectX::setSampleRate(newSampleRate);
    core_.setSampleRate(newSampleRate);
}

void Dav::setBlockSizeAndSampleRate(std::int32_t newBlockSize, float newSampleRate) {
    AudioEffectX::setBlockSizeAndSampleRate(newBlockSize, newSampleRate);
    core_.setSampleRate(newSampleRate);
}

void Dav::process(float** inputs, float** outputs, std::int32_t sampleFrames) {
    core_.process(inputs, outputs, sampleFrames);
}

void Dav::processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames) {
    core_.processReplacing(inputs, outputs, sampleFrames);
}

void Dav::setProgramName(char* name) {
    std::size_t length = 0;
    auto& programName = core_.programName();
    while (length < sizeof programName - 1 && name[length]) ++length;
    std::memcpy(programName, name, length);
    programName[length] = 0;
}

void Dav::getProgramName(char* name) { copyText(name, core_.programName()); }

void Dav::getParameterLabel(std::int32_t index, char* label) {
    if (index == kFreq) copyText(label, units::kFreq.label);
    if (index == kAmount) copyText(label, units::kAmount.label);
}

void Dav::getParameterName(std::int32_t index, char* text) {
    if (index == kFreq) copyText(text, units::kFreq.name);
    if (index == kAmount) copyText(text, units::kAmount.name);
}

void Dav::getParameterDisplay(std::int32_t index, char* text) {
    if (index == kFreq) {
        // Truncated toward zero, as the corner is shown in whole hertz. A
        // value outside the integer range (only from FREQ far outside 0..1)
        // would be undefined to convert, and cannot be shown in 8 characters.
        const float hz = core_.freqHz();
        if (hz > -2147483648.0f && hz < 2147483648.0f)
            long2string(static_cast<std::int32_t>(hz), text);
        else
            copyText(text, " Huge!  ");
    }
    if (index == kAmount) dB2string(core_.amountGain(), text);
}
