// Tests run once with each build of the sample loop (SampleLoopBuild.h)
// forced, so that one machine covers both: the build for every processor
// and, where the processor fuses, the fused one. The seam reaches only
// instances made in the test's own process (the effect linked in), not a
// loaded module's, which runs the build its processor chose.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "effect/SampleLoopBuild.h"

class EachLoopBuild : public ::testing::TestWithParam<SampleLoopBuild> {
protected:
    void SetUp() override {
        if (!processorRuns(GetParam())) GTEST_SKIP() << "this processor, with this build, has no fused loop";
        ASSERT_TRUE(useSampleLoopBuildForTests(GetParam()));
        ASSERT_EQ(sampleLoopBuild(), GetParam());
    }
    void TearDown() override { useSampleLoopBuildForTests(chosen_); }

private:
    const SampleLoopBuild chosen_ = sampleLoopBuild();
};

inline void PrintTo(SampleLoopBuild build, std::ostream* os) {
    *os << (build == SampleLoopBuild::kFused ? "fused" : "separate");
}

inline std::string loopBuildName(const ::testing::TestParamInfo<SampleLoopBuild>& info) {
    return info.param == SampleLoopBuild::kFused ? "Fused" : "Separate";
}

#define DAV_FOR_EACH_LOOP_BUILD(suite)                                                                              \
    INSTANTIATE_TEST_SUITE_P(, suite, ::testing::Values(SampleLoopBuild::kSeparate, SampleLoopBuild::kFused), \
                             loopBuildName)
