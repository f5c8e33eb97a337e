#include "host_binding/PluginEntry.h"

#include "host_binding/AudioEffect.h"
#include "host_binding/Opcodes.h"

AEffect* createPluginInstance(audioMasterCallback host) noexcept {
    if (!host) return nullptr;
    if (host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    // A host written in C cannot catch, and a third-party effect's
    // constructor may throw anything (bad_alloc included).
    try {
        AudioEffect* effect = createEffectInstance(host);
        return effect ? effect->getAeffect() : nullptr;
    } catch (...) {
        return nullptr;
    }
}
