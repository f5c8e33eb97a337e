// Which build of the sample loop runs: the one for every processor, or the
// one whose filter stages fuse their multiply-adds (FusedSteps.h), bit for
// bit the same output, for processors that have fused multiply-add. Chosen
// once, when the module loads, from what the processor has.
#pragma once

enum class SampleLoopBuild { kSeparate, kFused };

// Whether this processor, with this build of the module, can run `build`.
bool processorRuns(SampleLoopBuild build);

// The build every block runs with.
SampleLoopBuild sampleLoopBuild();

// For tests, so that one machine covers both builds: every block from now
// on, in every instance, runs with `build`. False, changing nothing, when
// the processor cannot run it. Not reachable from a host: the module
// exports only its entry.
bool useSampleLoopBuildForTests(SampleLoopBuild build);
