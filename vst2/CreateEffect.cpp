// What the module's entry creates for each instance a host asks for.
#include <new>

#include "vst2/Dav.h"
#include "host_binding/PluginEntry.h"

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    return new (std::nothrow) Dav(audioMaster);
}
