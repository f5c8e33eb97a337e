// Drives a VST 2.x module through our host layer as a host's audio thread
// does, every call watched (Watch.h): processReplacing first, on a thread
// that has made no call before, then blocks of 1 to 4096 frames with
// setParameter and getParameter at every index and any float before each,
// process and processReplacing, at 44.1 and 96 kHz.
// Usage (with RealtimeWatch preloaded): realtime_vst_host MODULE
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/Host.h"
#include "host/PluginModule.h"
#include "host_binding/Opcodes.h"
#include "realtime/Watch.h"

namespace {

constexpr int kMostFrames = 4096;

void runAudioThread(Watch& watch, PluginInstance& plugin) {
    std::vector<float> inL(kMostFrames), inR(kMostFrames), outL(kMostFrames), outR(kMostFrames);
    for (int i = 0; i < kMostFrames; ++i) {
        inL[i] = static_cast<float>(0.5 * std::sin(0.05 * i) + 0.1 * std::sin(1.9 * i));
        inR[i] = static_cast<float>(0.5 * std::cos(0.07 * i) - 0.1 * std::sin(2.3 * i));
    }
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    AEffect* e = plugin.effect();
    // The thread's first call, with nothing before it.
    watch.watched([&] { plugin.processReplacing(ins, outs, kMostFrames); });

    int sizes[40];
    const int count = blockSizes(sizes);
    int value = 0;
    for (int b = 0; b < count; ++b) {
        for (std::int32_t index = -1; index <= e->numParams; ++index) {
            const float v = kHostValues[value++ % std::size(kHostValues)];
            watch.watched([&] { plugin.setParameter(index, v); });
            watch.watched([&] { return plugin.getParameter(index); });
        }
        watch.watched([&] { plugin.processReplacing(ins, outs, sizes[b]); });
        watch.watched([&] { plugin.process(ins, outs, sizes[b]); });
    }
    // Parameters back in range: the output must be finite again (a plug-in
    // that skipped its work would pass the watch, not this).
    for (std::int32_t index = 0; index < e->numParams; ++index)
        watch.watched([&] { plugin.setParameter(index, 0.5f); });
    for (int round = 0; round < 2; ++round) watch.watched([&] { plugin.processReplacing(ins, outs, kMostFrames); });
    for (int i = 0; i < kMostFrames; ++i)
        if (!std::isfinite(outL[i]) || !std::isfinite(outR[i])) return watch.fail("output not finite in range");
}

}  // namespace

int main(int argc, char** argv) {
    Watch watch("realtime_vst_host");
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MODULE\n", argv[0]);
        return 2;
    }
    std::string error;
    auto module = PluginModule::load(argv[1], error);
    if (!module) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], error.c_str());
        return 2;
    }
    for (float rate : {44100.0f, 96000.0f}) {
        Host host;
        auto plugin = host.instantiate(module->entry());
        if (!plugin) {
            std::fprintf(stderr, "%s creates no instance\n", argv[1]);
            return 2;
        }
        plugin->dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        plugin->dispatch(effSetBlockSize, 0, kMostFrames);
        plugin->dispatch(effMainsChanged, 0, 1);
        Watch::onFreshThread([&] { runAudioThread(watch, *plugin); });
        plugin->dispatch(effMainsChanged, 0, 0);
    }
    return watch.finish();
}
