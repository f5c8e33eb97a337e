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
#include "support/BlockRun.h"
#include "support/Channels.h"
#include "support/HostedDav.h"
#include "support/Signals.h"

// A parameter's plain value (Hz, dB, 0 or 1) from a frame of the whole run
// on (its block's offset is worked out from the blocks).
struct ClapChange {
    dav::clap::Id id;
    std::int64_t frame;
    double value;
};

struct ClapRunOptions : BlockRunOptions<std::uint32_t> {
    // The port configuration chosen before activating; the one the input's
    // channel count names where not given.
    int config = -1;
};

class ClapDav : public ::testing::Test, protected HostedDav<ClapPlugin, dav::clap::Id> {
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
        hold(make());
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
        const std::uint32_t outChannels = options.outputsFor(input);
        const Id config = options.config >= 0 ? static_cast<Id>(options.config)
                          : inChannels == 1   ? dav::clapface::kMonoConfig
                                              : dav::clapface::kStereoConfig;
        EXPECT_TRUE(plugin.selectConfig(config));
        EXPECT_TRUE(plugin.start(rate, options.longest()));
        ClapEventList events;
        const Channels out =
            blockByBlock(input, options, [&](float** ins, float** outs, std::int64_t at, std::uint32_t n) {
                events.clear();
                forChangesIn(changes, at, n, [&](const ClapChange& c, std::int64_t offset) {
                    EXPECT_TRUE(events.addValue(c.id, static_cast<std::uint32_t>(offset), c.value));
                });
                std::uint64_t mask = 1;
                const std::int32_t status = plugin.process(ins, inChannels, outs, outChannels, n, events.input(), &mask);
                if (status != kProcessContinue || mask != 0) {
                    ADD_FAILURE() << "process at frame " << at << ": status " << status << ", constant mask " << mask;
                    return false;
                }
                return true;
            });
        plugin.stop();
        return out;
    }
};
