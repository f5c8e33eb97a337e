// runSampleLoop: the loop of SampleLoopBody.h in the build the processor
// runs best (SampleLoopBuild.h).
#include "effect/SampleLoop.h"

#include <atomic>

#include "effect/SampleLoopBody.h"
#include "effect/SampleLoopBuild.h"

#if defined(__x86_64__)
#include "effect/FusedSampleLoop.h"
#elif defined(__aarch64__)
#include "effect/FusedSteps.h"
#endif

namespace {

// 32-bit x86 stays with the build for every processor: its module is the
// one for the oldest machines.
bool processorFuses() {
#if defined(__x86_64__)
    // Called while the module loads, possibly before libgcc's own
    // constructor has read the processor's features.
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2");
#elif defined(__aarch64__)
    return true;  // every ARM64 processor fuses
#else
    return false;
#endif
}

const bool kProcessorFuses = processorFuses();
std::atomic<SampleLoopBuild> inUse{kProcessorFuses ? SampleLoopBuild::kFused : SampleLoopBuild::kSeparate};
static_assert(std::atomic<SampleLoopBuild>::is_always_lock_free, "read at every block");

}  // namespace

bool processorRuns(SampleLoopBuild build) { return build == SampleLoopBuild::kSeparate || kProcessorFuses; }

SampleLoopBuild sampleLoopBuild() { return inUse.load(std::memory_order_relaxed); }

bool useSampleLoopBuildForTests(SampleLoopBuild build) {
    if (!processorRuns(build)) return false;
    inUse.store(build, std::memory_order_relaxed);
    return true;
}

template <OutputMode mode>
void runSampleLoop(DavState& s, float** inputs, float** outputs, std::int32_t frames) {
#if defined(__x86_64__)
    if (sampleLoopBuild() == SampleLoopBuild::kFused) return runFusedSampleLoop<mode>(s, inputs, outputs, frames);
#elif defined(__aarch64__)
    if (sampleLoopBuild() == SampleLoopBuild::kFused) return runBlock<mode, FusedSteps>(s, inputs, outputs, frames);
#endif
    runBlock<mode, SeparateSteps>(s, inputs, outputs, frames);
}

template void runSampleLoop<OutputMode::kReplace>(DavState&, float**, float**, std::int32_t);
template void runSampleLoop<OutputMode::kAccumulate>(DavState&, float**, float**, std::int32_t);
