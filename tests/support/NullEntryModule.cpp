// A module whose entry refuses to create an instance, as a broken or
// mismatched plug-in does.
#include <cstdint>

struct AEffect;

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(void*) { return nullptr; }
