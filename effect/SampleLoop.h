// The per-sample signal path of Dav over one block.
#pragma once

#include <cstdint>

struct DavState;

enum class OutputMode { kReplace, kAccumulate };

// Runs `frames` samples (nothing at all for 0 or less) from the carried state
// in `s`, drawing three values per sample from the calling thread's noise
// generator. Allocates nothing and takes no lock.
template <OutputMode mode>
void runSampleLoop(DavState& s, float** inputs, float** outputs, std::int32_t frames);
