#include "host_binding/PluginEntry.h"

#include <new>

#include "effect/Dav.h"
#include "host_binding/Opcodes.h"

AEffect* createPluginInstance(audioMasterCallback host) noexcept {
    if (!host) return nullptr;
    if (host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    try {
        Dav* effect = new (std::nothrow) Dav(host);
        return effect ? effect->getAeffect() : nullptr;
    } catch (...) {
        return nullptr;
    }
}
