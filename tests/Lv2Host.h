// The LV2 face as a small host drives it in the tests: the module loaded
// once, its descriptors, and an instance of either plug-in with its own
// buffers and control cells, every port connected. Ports are named by the
// stereo plug-in's indices (Lv2Ports.h) and connected wherever the plug-in
// has them: Dav Mono reads `in.left` and writes `out.left`.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/core/lv2.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "lv2/Lv2Plugins.h"
#include "lv2/Lv2Ports.h"
#include "support/Signals.h"

// The descriptor of the plug-in at `plugin` in Lv2Plugins.h's table.
inline const LV2_Descriptor* lv2Descriptor(int plugin = 0) {
    static void* module = dlopen(DAV_LV2_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!module) return nullptr;
    auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(module, "lv2_descriptor"));
    return entry ? entry(static_cast<std::uint32_t>(plugin)) : nullptr;
}

// Tests that hold for each plug-in take its place in the table as their
// parameter, and are named after it.
class Lv2EachPlugin : public ::testing::TestWithParam<int> {
protected:
    int plugin() const { return GetParam(); }
    int channels() const { return lv2plugin::kPlugins[GetParam()].channels; }
};
inline std::string lv2PluginName(const ::testing::TestParamInfo<int>& info) {
    return lv2plugin::kPlugins[info.param].channels == 1 ? "DavMono" : "Dav";
}
#define DAV_FOR_EACH_LV2_PLUGIN(suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P(, suite, ::testing::Range(0, lv2plugin::kPluginCount), lv2PluginName)

// One instance with its own buffers, as a host keeps them.
struct Lv2Plugin {
    explicit Lv2Plugin(double rate, std::size_t frames, int plugin = 0)
        : d(lv2Descriptor(plugin)), plugin(plugin), channels(lv2plugin::kPlugins[plugin].channels),
          handle(d ? d->instantiate(d, rate, "", nullptr) : nullptr), in(frames), out(frames) {
        if (!handle) return;
        using namespace lv2port;
        connect(kInLeft, in.left.data());
        connect(kInRight, in.right.data());
        connect(kOutLeft, out.left.data());
        connect(kOutRight, out.right.data());
        connect(kFreq, &freq);
        connect(kAmount, &amount);
        connect(kEnabled, &enabled);
        connect(kListen, &listen);
        connect(kAirLevel, &airLevel);
        connect(kHighLevel, &highLevel);
        d->activate(handle);
    }
    ~Lv2Plugin() {
        if (handle) d->cleanup(handle);
    }
    Lv2Plugin(const Lv2Plugin&) = delete;
    Lv2Plugin& operator=(const Lv2Plugin&) = delete;

    // A port by its stereo index, where this plug-in has it.
    void connect(lv2port::Port port, void* data) {
        const std::uint32_t index = lv2port::indexOn(channels, port);
        if (handle && index != lv2port::kNone) d->connect_port(handle, index, data);
    }
    void run() { run(in.frames()); }
    // A plug-in the module lacks fails the test rather than crash it.
    void run(std::size_t frames) {
        if (!handle) {
            ADD_FAILURE() << "no instance of plug-in " << plugin;
            return;
        }
        d->run(handle, static_cast<std::uint32_t>(frames));
    }
    // Into the connected buffers, which must stay where they are.
    void input(const StereoBuffer& b, std::size_t from = 0) {
        const auto n = static_cast<std::ptrdiff_t>(in.frames());
        std::copy(b.left.begin() + from, b.left.begin() + from + n, in.left.begin());
        std::copy(b.right.begin() + from, b.right.begin() + from + n, in.right.begin());
    }
    // The outputs onto the inputs, as hosts that process in place connect them.
    void inPlace() {
        connect(lv2port::kOutLeft, in.left.data());
        connect(lv2port::kOutRight, in.right.data());
    }
    // What the plug-in wrote (in `in`, in place), both channels in turn:
    // Dav Mono's one channel alone.
    std::vector<float> written(bool inPlace = false) const {
        const StereoBuffer& b = inPlace ? in : out;
        std::vector<float> all = b.left;
        if (channels == 2) all.insert(all.end(), b.right.begin(), b.right.end());
        return all;
    }

    const LV2_Descriptor* d;
    const int plugin, channels;
    LV2_Handle handle;
    StereoBuffer in, out;
    float freq = 5000.0f, amount = -70.0f, enabled = 1.0f, listen = 0.0f, airLevel = 0.0f, highLevel = 0.0f;
};
