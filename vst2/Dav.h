// Dav: a stereo air exciter. Each channel is high-passed; the high band's
// level drives an envelope that scales high-passed noise added to the input.
// This is its VST 2.x face: the record, the texts a host shows, the program;
// the effect itself is DavCore.
//
// Threading: setParameter may run on a host's UI or automation thread while
// processReplacing runs on its audio thread (see DavCore). Processing
// allocates nothing, takes no lock and never calls the host.
#pragma once

#include <cstdint>

#include "effect/DavCore.h"
#include "effect/ParameterUnits.h"
#include "host_binding/AudioEffectX.h"

class Dav : public AudioEffectX {
public:
    static constexpr std::int32_t kUniqueId = 0x33747A57;  // "Wzt3", first char lowest
    static constexpr std::int32_t kNumPrograms = 1;
    static constexpr std::int32_t kNumParams = units::kParameterCount;
    enum Parameter : std::int32_t { kFreq = units::kFreq.index, kAmount = units::kAmount.index };

    explicit Dav(audioMasterCallback audioMaster);
    ~Dav() override;

    void setParameter(std::int32_t index, float value) override;
    float getParameter(std::int32_t index) override;
    void process(float** inputs, float** outputs, std::int32_t sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(std::int32_t index, char* label) override;
    void getParameterDisplay(std::int32_t index, char* text) override;
    void getParameterName(std::int32_t index, char* text) override;
    void setSampleRate(float newSampleRate) override;
    void setBlockSizeAndSampleRate(std::int32_t newBlockSize, float newSampleRate) override;

    const DavState& state() const { return core_.state(); }

private:
    DavCore core_;
};
