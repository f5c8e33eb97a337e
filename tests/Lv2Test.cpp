// The LV2 face as a host drives it: through the module's descriptor only.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <lv2/core/lv2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "support/Signals.h"

namespace {

enum Port : std::uint32_t { kInLeft, kInRight, kOutLeft, kOutRight, kFreq, kAmount };

const LV2_Descriptor* descriptor() {
    static void* module = dlopen(DAV_LV2_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!module) return nullptr;
    auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(module, "lv2_descriptor"));
    return entry ? entry(0) : nullptr;
}

// One instance with its own buffers, as a host keeps them.
struct Plugin {
    explicit Plugin(double rate, std::size_t frames)
        : d(descriptor()), handle(d ? d->instantiate(d, rate, "", nullptr) : nullptr),
          in(frames), out(frames) {
        if (!handle) return;
        d->connect_port(handle, kInLeft, in.left.data());
        d->connect_port(handle, kInRight, in.right.data());
        d->connect_port(handle, kOutLeft, out.left.data());
        d->connect_port(handle, kOutRight, out.right.data());
        d->connect_port(handle, kFreq, &freq);
        d->connect_port(handle, kAmount, &amount);
        d->activate(handle);
    }
    ~Plugin() {
        if (handle) d->cleanup(handle);
    }
    void run() { d->run(handle, static_cast<std::uint32_t>(in.frames())); }
    // Into the connected buffers, which must stay where they are.
    void input(const StereoBuffer& b) {
        std::copy(b.left.begin(), b.left.end(), in.left.begin());
        std::copy(b.right.begin(), b.right.end(), in.right.begin());
    }

    const LV2_Descriptor* d;
    LV2_Handle handle;
    StereoBuffer in, out;
    float freq = 5000.0f, amount = -70.0f;
};

TEST(Lv2, TheModuleOffersOnePluginUnderItsUri) {
    ASSERT_NE(descriptor(), nullptr) << dlerror();
    EXPECT_STREQ(descriptor()->URI, "urn:dav:air-exciter");
    auto entry = reinterpret_cast<LV2_Descriptor_Function>(
        dlsym(dlopen(DAV_LV2_MODULE_PATH, RTLD_NOW | RTLD_LOCAL), "lv2_descriptor"));
    EXPECT_EQ(entry(1), nullptr);
}

TEST(Lv2, MeaninglessRatesMakeNoInstance) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double rate : {0.0, -48000.0, nan, std::numeric_limits<double>::infinity()}) {
        const LV2_Descriptor* d = descriptor();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->instantiate(d, rate, "", nullptr), nullptr) << rate;
    }
}

// Controls outside their ranges (which a host should not send) or not
// numbers still give finite output.
TEST(Lv2, AnyControlValueGivesFiniteOutput) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    Plugin p(48000.0, 512);
    ASSERT_NE(p.handle, nullptr);
    p.input(musicLike(512, 1.0f));
    for (float freq : {5000.0f, 8000.0f, 0.0f, -1e9f, 1e9f, inf, -inf, nan})
        for (float amount : {-70.0f, -20.0f, 0.0f, 40.0f, -inf, nan}) {
            p.freq = freq, p.amount = amount;
            p.run();
            for (std::size_t i = 0; i < 512; ++i)
                ASSERT_TRUE(std::isfinite(p.out.left[i]) && std::isfinite(p.out.right[i]))
                    << "FREQ " << freq << " Hz, AMOUNT " << amount << " dB";
        }
}

// A host may hand the input buffers as outputs, and deactivate and activate
// an instance to start it anew: both as with a fresh instance and separate
// buffers. Each case runs on a fresh thread, whose noise sequence is fresh.
TEST(Lv2, InPlaceAndReactivatedRunsMatchAFreshInstance) {
    const StereoBuffer music = musicLike(1000, 0.8f);
    auto render = [&](bool inPlace, bool reactivate) {
        std::vector<float> result;
        inFreshThread([&] {
            Plugin p(96000.0, 1000);
            p.freq = 6500.0f, p.amount = -24.0f;
            if (reactivate) {  // a past to forget, on another instance, so the noise moves on alike
                p.input(musicLike(1000, 0.3f, 5));
                p.run();
                if (p.d->deactivate) p.d->deactivate(p.handle);
                p.d->activate(p.handle);
            } else {
                Plugin other(96000.0, 1000);
                other.input(musicLike(1000, 0.3f, 5));
                other.run();
            }
            p.input(music);
            if (inPlace) {
                p.d->connect_port(p.handle, kOutLeft, p.in.left.data());
                p.d->connect_port(p.handle, kOutRight, p.in.right.data());
            }
            p.run();
            const StereoBuffer& out = inPlace ? p.in : p.out;
            result = out.left;
            result.insert(result.end(), out.right.begin(), out.right.end());
        });
        return result;
    };
    const std::vector<float> fresh = render(false, false);
    EXPECT_EQ(render(true, false), fresh) << "in place";
    EXPECT_EQ(render(false, true), fresh) << "after deactivate and activate";
    EXPECT_NE(fresh, std::vector<float>(fresh.size(), 0.0f));
}

}  // namespace
