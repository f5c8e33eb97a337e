// The sample loop for x86-64 processors with fused multiply-add and AVX2:
// the stages' multiply-adds fused (FusedSteps.h), everything in VEX forms.
// Only the functions after the target below are compiled for those
// processors; every shared header comes first, so that their inline
// functions are compiled for every processor here as everywhere, and
// whichever copy the linker keeps runs anywhere.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstdint>
#include <type_traits>

#include "effect/DavState.h"
#include "effect/FusedSampleLoop.h"
#include "effect/NoiseGenerator.h"
#include "effect/ParameterUnits.h"
#include "effect/SampleLoop.h"
#include "effect/SectionPairs.h"
#include "effect/StereoLanes.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

#include "effect/FusedSteps.h"
#include "effect/SampleLoopBody.h"

template <OutputMode mode>
void runFusedSampleLoop(DavState& s, float** inputs, float** outputs, std::int32_t frames) {
    runBlock<mode, FusedSteps>(s, inputs, outputs, frames);
}

template void runFusedSampleLoop<OutputMode::kReplace>(DavState&, float**, float**, std::int32_t);
template void runFusedSampleLoop<OutputMode::kAccumulate>(DavState&, float**, float**, std::int32_t);

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
