// Dav's VST 3 bundle (DAV_VST3_BUNDLE) as our VST 3 host drives it: the
// module loaded once, an instance made and initialised for each test, its
// parameters found by their titles as a host finds them, and audio run
// through it block by block as a host's render does, with the audio calls on
// a fresh thread (whose noise generator starts where dav-render's does).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/Vst3HostContext.h"
#include "host/Vst3Module.h"
#include "host/Vst3ParameterChanges.h"
#include "host/Vst3Plugin.h"
#include "support/Channels.h"
#include "support/Signals.h"

// A parameter's value from a frame of the whole run on (its block's offset
// is worked out from the blocks).
struct Change {
    dav::vst3::ParamID id;
    std::int64_t frame;
    dav::vst3::ParamValue value;
};

struct RunOptions {
    // Block sizes in turn, the last one again and again.
    std::vector<std::int32_t> blocks{512};
    // The buses' arrangement; empty: the one the input's channel count
    // names.
    dav::vst3::SpeakerArrangement arrangement = dav::vst3::SpeakerArr::kEmpty;
    // Output channels passed; 0: as many as the input has.
    std::int32_t outputChannels = 0;
    // The input's buffers passed as the output's too, as hosts may.
    bool inPlace = false;
    // The processing setup the instance has, rather than a new one.
    bool keepSetup = false;
    // Called on the audio thread before the first block.
    std::function<void()> first;
};

class Vst3Dav : public ::testing::Test {
protected:
    static Vst3HostApplication& application() {
        static Vst3HostApplication host;
        return host;
    }
    static std::unique_ptr<Vst3Module>& module() {
        static std::unique_ptr<Vst3Module> loaded;
        return loaded;
    }
    static void SetUpTestSuite() {
        std::string error;
        module() = Vst3Module::load(DAV_VST3_BUNDLE, error, &application());
        if (!module()) ADD_FAILURE() << "cannot load " << DAV_VST3_BUNDLE << ": " << error;
    }
    static void TearDownTestSuite() { module().reset(); }

    static const Vst3ClassInfo& effectClass() {
        static const Vst3ClassInfo none{};
        const Vst3ClassInfo* found = module() ? module()->findClass(dav::vst3::kVstAudioEffectClass) : nullptr;
        return found ? *found : none;
    }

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
    std::unique_ptr<Vst3Plugin> make(const Vst3Plugin::Options& options = {}) {
        std::string error;
        auto plugin = Vst3Plugin::create(*module(), effectClass(), &application(), error, options);
        if (!plugin) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        const dav::vst3::Result r = plugin->initialize();
        if (r != dav::vst3::kResultOk) ADD_FAILURE() << "initialize: " << r;
        return plugin;
    }

    // The normalised value the controller gives a plain one (Hz, dB).
    dav::vst3::ParamValue normalised(dav::vst3::ParamID id, double plain) {
        return dav->controller()->plainParamToNormalized(id, plain);
    }

    // `input` through `plugin` from the start of processing to its stop:
    // set up at `rate`, blocks as `options` says, each change in the block
    // that holds its frame. The audio calls on a fresh thread; every process
    // call must succeed.
    static Channels run(Vst3Plugin& plugin, const Channels& input, double rate, const std::vector<Change>& changes,
                        const RunOptions& options = RunOptions()) {
        using namespace dav::vst3;
        const auto inChannels = static_cast<std::int32_t>(input.size());
        const std::int32_t outChannels = options.outputChannels > 0 ? options.outputChannels : inChannels;
        const std::int64_t frames = static_cast<std::int64_t>(input[0].size());
        const std::vector<std::int32_t>& blocks = options.blocks;
        const std::int32_t longest = *std::max_element(blocks.begin(), blocks.end());
        const SpeakerArrangement arrangement =
            options.arrangement != SpeakerArr::kEmpty ? options.arrangement
            : inChannels == 1                        ? SpeakerArr::kMono
                                                     : SpeakerArr::kStereo;
        if (options.keepSetup) {
            EXPECT_EQ(plugin.setArrangement(arrangement, arrangement), kResultOk);
            EXPECT_EQ(plugin.activate(), kResultOk);
            EXPECT_EQ(plugin.startProcessing(), kResultOk);
        } else {
            EXPECT_EQ(plugin.start(rate, longest, arrangement), kResultOk);
        }
        Channels in = input, out(static_cast<std::size_t>(outChannels), std::vector<float>(input[0].size()));
        Channels& written = options.inPlace ? in : out;
        inFreshThread([&] {
            if (options.first) options.first();
            Vst3ParameterChanges queue;
            std::int64_t at = 0;
            for (std::size_t b = 0; at < frames; ++b) {
                const std::int32_t n =
                    static_cast<std::int32_t>(std::min<std::int64_t>(blocks[std::min(b, blocks.size() - 1)], frames - at));
                queue.clear();
                for (const Change& c : changes) {
                    if (c.frame >= at && c.frame < at + n) {
                        EXPECT_TRUE(queue.add(c.id, static_cast<std::int32_t>(c.frame - at), c.value));
                    }
                }
                float* ins[2] = {in[0].data() + at, inChannels > 1 ? in[1].data() + at : nullptr};
                float* outs[2] = {written[0].data() + at, outChannels > 1 ? written[1].data() + at : nullptr};
                AudioBusBuffers inBus{}, outBus{};
                inBus.numChannels = inChannels;
                outBus.numChannels = outChannels;
                inBus.channelBuffers32 = ins;
                outBus.channelBuffers32 = outs;
                ProcessData data = plugin.blockOf(inBus, outBus, n, &queue);
                const Result r = plugin.process(data);
                if (r != kResultOk) {
                    ADD_FAILURE() << "process at frame " << at << ": " << r;
                    return;
                }
                at += n;
            }
        });
        if (options.inPlace) out = in;
        EXPECT_EQ(plugin.stop(), kResultOk);
        return out;
    }

    // `changes` (each at offset 0) in a process call of no frames while
    // processing runs, as a host hands changes over when no audio plays.
    static void send(Vst3Plugin& plugin, const std::vector<Change>& changes) {
        using namespace dav::vst3;
        EXPECT_EQ(plugin.start(48000, 512), kResultOk);
        inFreshThread([&] {
            Vst3ParameterChanges queue;
            for (const Change& c : changes) queue.add(c.id, 0, c.value);
            AudioBusBuffers in{}, out{};
            ProcessData data = plugin.blockOf(in, out, 0, &queue);
            EXPECT_EQ(plugin.process(data), kResultOk);
        });
        EXPECT_EQ(plugin.stop(), kResultOk);
    }

    std::unique_ptr<Vst3Plugin> dav;
    dav::vst3::ParamID freq = 0, amount = 0, bypass = 0, listen = 0;
};
