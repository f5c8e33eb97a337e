// Dav.clap (DAV_CLAP_PATH) as our CLAP host drives it: the file loaded
// once, an instance made and initialised for each test, its parameters
// found by their names as a host finds them, and audio run through it block
// by block as a host's render does, the audio calls on a fresh thread
// (whose noise generator starts where dav-render's does).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clap/Descriptor.h"
#include "clap/DavClap.h"
#include "host/ClapEventList.h"
#include "host/ClapHostContext.h"
#include "host/ClapModule.h"
#include "host/ClapPlugin.h"
#include "support/Channels.h"
#include "support/Signals.h"

// A parameter's plain value (Hz, dB, 0 or 1) from a frame of the whole run
// on (its block's offset is worked out from the blocks).
struct ClapChange {
    dav::clap::Id id;
    std::int64_t frame;
    double value;
};

struct ClapRunOptions {
    // Block sizes in turn, the last one again and again.
    std::vector<std::uint32_t> blocks{512};
    // The port configuration chosen before activating; the one the input's
    // channel count names where not given.
    int config = -1;
    // Output channels passed; 0: as many as the input has.
    std::uint32_t outputChannels = 0;
    // The input's buffers passed as the output's too, as hosts may.
    bool inPlace = false;
    // Called on the audio thread before the first block, while processing.
    std::function<void()> first;
};

class ClapDav : public ::testing::Test {
protected:
    static ClapHostContext& context() {
        static ClapHostContext host;
        return host;
    }
    static std::unique_ptr<ClapModule>& module() {
        static std::unique_ptr<ClapModule> loaded;
        return loaded;
    }
    static void SetUpTestSuite() {
        context();
        std::string error;
        module() = ClapModule::load(DAV_CLAP_PATH, error);
        if (!module()) ADD_FAILURE() << "cannot load " << DAV_CLAP_PATH << ": " << error;
    }
    static void TearDownTestSuite() { module().reset(); }

    void SetUp() override {
        ASSERT_NE(module(), nullptr);
        dav = make();
        ASSERT_NE(dav, nullptr);
        ASSERT_TRUE(dav->findParameter("FREQ", freq));
        ASSERT_TRUE(dav->findParameter("AMOUNT", amount));
        ASSERT_TRUE(dav->findParameter("Bypass", bypass));
        ASSERT_TRUE(dav->findParameter("Listen", listen));
    }

    // A fresh instance, initialised.
    static std::unique_ptr<ClapPlugin> make() {
        std::string error;
        auto plugin = ClapPlugin::create(*module(), dav::clapface::kPluginId, context(), error);
        if (!plugin) ADD_FAILURE() << error;
        return plugin;
    }

    // `input` through `plugin` from activation to deactivation: activated
    // at `rate`, blocks as `options` says, each change in the block that
    // holds its frame, in the order given. The audio calls on a fresh
    // thread; every block must be processed with the output called not
    // constant.
    static Channels run(ClapPlugin& plugin, const Channels& input, double rate, const std::vector<ClapChange>& changes,
                        const ClapRunOptions& options = ClapRunOptions()) {
        using namespace dav::clap;
        const auto inChannels = static_cast<std::uint32_t>(input.size());
        const std::uint32_t outChannels = options.outputChannels > 0 ? options.outputChannels : inChannels;
        const std::int64_t frames = static_cast<std::int64_t>(input[0].size());
        const std::vector<std::uint32_t>& blocks = options.blocks;
        const std::uint32_t longest = *std::max_element(blocks.begin(), blocks.end());
        const Id config = options.config >= 0 ? static_cast<Id>(options.config)
                          : inChannels == 1   ? dav::clapface::kMonoConfig
                                              : dav::clapface::kStereoConfig;
        EXPECT_TRUE(plugin.selectConfig(config));
        EXPECT_TRUE(plugin.start(rate, longest));
        Channels in = input, out(outChannels, std::vector<float>(input[0].size()));
        Channels& written = options.inPlace ? in : out;
        inFreshThread([&] {
            if (options.first) options.first();
            ClapEventList events;
            std::int64_t at = 0;
            for (std::size_t b = 0; at < frames; ++b) {
                const auto n = static_cast<std::uint32_t>(
                    std::min<std::int64_t>(blocks[std::min(b, blocks.size() - 1)], frames - at));
                events.clear();
                for (const ClapChange& c : changes) {
                    if (c.frame >= at && c.frame < at + n) {
                        EXPECT_TRUE(events.addValue(c.id, static_cast<std::uint32_t>(c.frame - at), c.value));
                    }
                }
                float* ins[2] = {in[0].data() + at, inChannels > 1 ? in[1].data() + at : nullptr};
                float* outs[2] = {written[0].data() + at, outChannels > 1 ? written[1].data() + at : nullptr};
                std::uint64_t mask = 1;
                const std::int32_t status = plugin.process(ins, inChannels, outs, outChannels, n, events.input(), &mask);
                if (status != kProcessContinue || mask != 0) {
                    ADD_FAILURE() << "process at frame " << at << ": status " << status << ", constant mask " << mask;
                    break;
                }
                at += n;
            }
        });
        if (options.inPlace) out = in;
        plugin.stop();
        return out;
    }

    std::unique_ptr<ClapPlugin> dav;
    dav::clap::Id freq = 0, amount = 0, bypass = 0, listen = 0;
};
