// A module on the binding whose effect cannot be made: its constructor
// throws (EFFECT_THROWS), or its factory gives nothing, as a third-party
// effect short of memory or resources may.
#include <stdexcept>

#include "host_binding/AudioEffectX.h"
#include "host_binding/PluginEntry.h"

namespace {

class Failing : public AudioEffectX {
public:
    explicit Failing(audioMasterCallback host) : AudioEffectX(host, 1, 1) {
        throw std::runtime_error("no instance today");
    }
    void process(float**, float**, std::int32_t) override {}
};

}  // namespace

AudioEffect* createEffectInstance(audioMasterCallback host) {
#if defined(EFFECT_THROWS)
    return new Failing(host);
#else
    (void)host;
    return nullptr;
#endif
}
