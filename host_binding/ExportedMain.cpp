// The module's only exports. Hosts look the entry up as `main`; several
// 64-bit Linux and Windows hosts look for `VSTPluginMain` first. C++ does not
// allow a function called ::main with this signature, so the entry gets its
// symbol name from an assembler label instead.

// By name alone: this file is compiled from this tree and, installed beside
// the headers, from every module built on the installed binding.
#include "PluginEntry.h"

#if defined(_WIN32)
#define DAV_EXPORT extern "C" __declspec(dllexport)
#else
#define DAV_EXPORT extern "C" __attribute__((visibility("default")))
#endif

DAV_EXPORT AEffect* davModuleMain(audioMasterCallback host) noexcept __asm__("main");

AEffect* davModuleMain(audioMasterCallback host) noexcept { return createPluginInstance(host); }

// The same function under its second name.
DAV_EXPORT AEffect* VSTPluginMain(audioMasterCallback host) noexcept __attribute__((alias("main")));
