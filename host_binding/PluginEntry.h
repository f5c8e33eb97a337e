// Creates one effect instance for a host. The module exports this under the
// names `main` and `VSTPluginMain`; programs that link the effect directly
// (the fuzzer, the benchmarks) call it by this name.
//
// Threading: a host may call it from any thread, for as many instances as it
// likes; instances share nothing but the per-thread noise generator.
#pragma once

#include "host_binding/AEffect.h"

// Asks the host for its version first: a host that answers 0, or no host at
// all, gets null and nothing is created. Null also when memory runs out.
// Never throws.
AEffect* createPluginInstance(audioMasterCallback host) noexcept;
