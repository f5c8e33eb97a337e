// A module on the binding that allocates in its process call, as a careless
// effect does: the real-time watch must catch it (tests/realtime).
#include <vector>

#include "host_binding/AudioEffectX.h"
#include "host_binding/PluginEntry.h"

namespace {

class Allocating : public AudioEffectX {
public:
    explicit Allocating(audioMasterCallback host) : AudioEffectX(host, 1, 1) {
        setNumInputs(2);
        setNumOutputs(2);
        canProcessReplacing(true);
    }
    // A fresh copy of the input at every call, then out.
    void processReplacing(float** in, float** out, std::int32_t frames) override {
        for (int c = 0; c < 2; ++c) {
            copy_ = std::vector<float>(in[c], in[c] + frames);
            for (std::int32_t i = 0; i < frames; ++i) out[c][i] = copy_[i];
        }
    }
    void process(float** in, float** out, std::int32_t frames) override {
        for (int c = 0; c < 2; ++c)
            for (std::int32_t i = 0; i < frames; ++i) out[c][i] += in[c][i];
    }

private:
    std::vector<float> copy_;
};

}  // namespace

AudioEffect* createEffectInstance(audioMasterCallback host) { return new Allocating(host); }
