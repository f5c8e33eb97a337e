// The LV2 face as a small host drives it in the tests: the module loaded
// once, its descriptor, and an instance with its own buffers and control
// cells, every port connected.
#pragma once

#include <dlfcn.h>
#include <lv2/core/lv2.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "lv2/Lv2Ports.h"
#include "support/Signals.h"

inline const LV2_Descriptor* lv2Descriptor() {
    static void* module = dlopen(DAV_LV2_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!module) return nullptr;
    auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(module, "lv2_descriptor"));
    return entry ? entry(0) : nullptr;
}

// One instance with its own buffers, as a host keeps them.
struct Lv2Plugin {
    explicit Lv2Plugin(double rate, std::size_t frames)
        : d(lv2Descriptor()), handle(d ? d->instantiate(d, rate, "", nullptr) : nullptr), in(frames),
          out(frames) {
        if (!handle) return;
        using namespace lv2port;
        d->connect_port(handle, kInLeft, in.left.data());
        d->connect_port(handle, kInRight, in.right.data());
        d->connect_port(handle, kOutLeft, out.left.data());
        d->connect_port(handle, kOutRight, out.right.data());
        d->connect_port(handle, kFreq, &freq);
        d->connect_port(handle, kAmount, &amount);
        d->connect_port(handle, kEnabled, &enabled);
        d->connect_port(handle, kListen, &listen);
        d->connect_port(handle, kAirLevel, &airLevel);
        d->connect_port(handle, kHighLevel, &highLevel);
        d->activate(handle);
    }
    ~Lv2Plugin() {
        if (handle) d->cleanup(handle);
    }
    Lv2Plugin(const Lv2Plugin&) = delete;
    Lv2Plugin& operator=(const Lv2Plugin&) = delete;

    void run() { run(in.frames()); }
    void run(std::size_t frames) { d->run(handle, static_cast<std::uint32_t>(frames)); }
    // Into the connected buffers, which must stay where they are.
    void input(const StereoBuffer& b, std::size_t from = 0) {
        const auto n = static_cast<std::ptrdiff_t>(in.frames());
        std::copy(b.left.begin() + from, b.left.begin() + from + n, in.left.begin());
        std::copy(b.right.begin() + from, b.right.begin() + from + n, in.right.begin());
    }
    // The outputs onto the inputs, as hosts that process in place connect them.
    void inPlace() {
        d->connect_port(handle, lv2port::kOutLeft, in.left.data());
        d->connect_port(handle, lv2port::kOutRight, in.right.data());
    }

    const LV2_Descriptor* d;
    LV2_Handle handle;
    StereoBuffer in, out;
    float freq = 5000.0f, amount = -70.0f, enabled = 1.0f, listen = 0.0f, airLevel = 0.0f, highLevel = 0.0f;
};
