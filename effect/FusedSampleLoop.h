// The sample loop compiled for x86-64 processors with fused multiply-add
// and AVX2 (FusedSampleLoop.cpp): runSampleLoop's work, to be called only
// where processorRuns(SampleLoopBuild::kFused).
#pragma once

#include <cstdint>

#include "effect/SampleLoop.h"

struct DavState;

template <OutputMode mode>
void runFusedSampleLoop(DavState& s, float** inputs, float** outputs, std::int32_t frames);
