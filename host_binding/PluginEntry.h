// Creates one effect instance for a host. The module exports this under the
// names `main` and `VSTPluginMain`; programs that link an effect directly
// (the fuzzer) call it by this name.
//
// Threading: a host may call it from any thread, for as many instances as it
// likes; the binding keeps nothing between calls.
#pragma once

// By name alone, so that the same text works from this tree and installed.
#include "AEffect.h"

class AudioEffect;

// Asks the host for its version first: a host that answers 0, or no host at
// all, gets null and nothing is created. Then asks the module's effect for
// an instance; null when that gives none or throws. Never throws.
AEffect* createPluginInstance(audioMasterCallback host) noexcept;

// Defined once in every module, by the effect, not by the binding: returns a
// new instance of the module's effect class (the host deletes it through its
// close request), or null. May throw; nothing escapes to the host.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster);
