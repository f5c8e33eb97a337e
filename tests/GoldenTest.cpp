/*
 * Renders each golden case and compares a 64-bit hash of the output with the recorded one, first
 * through instances of the loaded module, then through a Dav linked into the test, once per loop
 * build. Both ways share golden::render and golden::kCases, so they must agree on the same hashes.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "vst2/Dav.h"
#include "host_binding/Opcodes.h"
#include "support/GoldenScenario.h"
#include "support/LoopBuilds.h"
#include "support/PluginFixture.h"
#include "support/Signals.h"

namespace {

using Golden = PluginTest;

TEST_F(Golden, RecordReadsRightAtThePublishedOffsets) {
    auto plugin = instantiate();
    const char* wrong = golden::checkRecordBytes(plugin->effect());
    // The message is streamed only on failure, when `wrong` is not null.
    EXPECT_EQ(wrong, nullptr) << wrong;
}

TEST_F(Golden, FixedScenarioGivesTheRecordedOutputOnEveryPlatform) {
    std::vector<std::unique_ptr<PluginInstance>> plugins;
    // One instance per case, so no case starts from state an earlier one left.
    for (std::size_t i = 0; i < std::size(golden::kCases); ++i) plugins.push_back(instantiate());
    inFreshThread([&] {
        for (std::size_t i = 0; i < std::size(golden::kCases); ++i) {
            const std::uint64_t hash = golden::render(plugins[i]->effect(), golden::kCases[i]);
            // Not fatal: one run reports every case whose hash differs.
            EXPECT_EQ(hash, golden::kCases[i].outputHash)
                << "case " << i << ": got 0x" << std::hex << hash;
        }
    });
}

std::intptr_t quietHost(AEffect*, std::int32_t opcode, std::int32_t, std::intptr_t, void*, float) {
    // Version 2.4; every other opcode gets 0.
    return opcode == audioMasterVersion ? 2400 : 0;
}

// The module runs the build its processor chose; the same effect linked in
// runs each build in turn.
using GoldenLoopBuild = EachLoopBuild;

TEST_P(GoldenLoopBuild, GivesTheRecordedOutput) {
    inFreshThread([&] {
        for (std::size_t i = 0; i < std::size(golden::kCases); ++i) {
            Dav dav(quietHost);
            const std::uint64_t hash = golden::render(dav.getAeffect(), golden::kCases[i]);
            EXPECT_EQ(hash, golden::kCases[i].outputHash) << "case " << i << ": got 0x" << std::hex << hash;
        }
    });
}

DAV_FOR_EACH_LOOP_BUILD(GoldenLoopBuild);

}  // namespace
