/*
 * Compares the built plug-in with recorded facts: the record's bytes at fixed offsets, and a hash
 * of the output rendered for each golden case.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "support/GoldenScenario.h"
#include "support/PluginFixture.h"
#include "support/Signals.h"

namespace {

using Golden = PluginTest;

TEST_F(Golden, RecordReadsRightAtThePublishedOffsets) {
    auto plugin = instantiate();
    const char* wrong = golden::checkRecordBytes(plugin->effect());
    EXPECT_EQ(wrong, nullptr) << wrong;
}

TEST_F(Golden, FixedScenarioGivesTheRecordedOutputOnEveryPlatform) {
    std::vector<std::unique_ptr<PluginInstance>> plugins;
    // One new instance per case, so no case starts from state that another left behind.
    for (std::size_t i = 0; i < std::size(golden::kCases); ++i) plugins.push_back(instantiate());
    inFreshThread([&] {
        for (std::size_t i = 0; i < std::size(golden::kCases); ++i) {
            const std::uint64_t hash = golden::render(plugins[i]->effect(), golden::kCases[i]);
            EXPECT_EQ(hash, golden::kCases[i].outputHash)
                << "case " << i << ": got 0x" << std::hex << hash;
        }
    });
}

}  // namespace
