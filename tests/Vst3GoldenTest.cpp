// The golden scenario (GoldenScenario.h) through Dav.vst3 and our VST 3
// host: the normalised values the VST 2.x module is set to are the floats
// the core stores, and so are the VST 3 face's, so each case must give the
// very hash the VST 2.x module gives, on every platform and build. The
// emulated builds (32-bit x86, ARM64) check the face's bits with it.
#include <cinttypes>

#include "support/GoldenScenario.h"
#include "support/Vst3Fixture.h"

namespace {

using namespace dav::vst3;
using Vst3Golden = Vst3Dav;

TEST_F(Vst3Golden, FixedScenarioGivesTheVst2ModulesRecordedOutput) {
    std::vector<std::unique_ptr<Vst3Plugin>> plugins;
    for (const golden::Case& c : golden::kCases) {
        plugins.push_back(make());
        ASSERT_NE(plugins.back(), nullptr);
        Vst3Plugin& plugin = *plugins.back();
        ASSERT_EQ(plugin.controller()->setParamNormalized(freq, c.freq), kResultOk);
        ASSERT_EQ(plugin.controller()->setParamNormalized(amount, c.amount), kResultOk);
        ASSERT_EQ(plugin.start(c.sampleRate, golden::kBlock), kResultOk);
    }
    // The cases in turn on one fresh thread, as the VST 2.x scenario runs
    // them: the second continues the noise sequence the first drew from.
    inFreshThread([&] {
        for (std::size_t i = 0; i < std::size(golden::kCases); ++i) {
            const std::uint64_t hash = golden::renderBlocks([&](float** ins, float** outs, int n) {
                const Result r = plugins[i]->process(ins, outs, 2, n);
                EXPECT_EQ(r, kResultOk);
                return r == kResultOk;
            });
            EXPECT_EQ(hash, golden::kCases[i].outputHash) << "case " << i << ": got 0x" << std::hex << hash;
        }
    });
    for (auto& plugin : plugins) EXPECT_EQ(plugin->stop(), kResultOk);
}

}  // namespace
