#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "vst2/Dav.h"
#include "host_binding/Opcodes.h"
#include "support/LoopBuilds.h"
#include "support/PluginFixture.h"
#include "support/ReferenceDav.h"
#include "support/Signals.h"

namespace {

std::intptr_t quietHost(AEffect*, std::int32_t opcode, std::int32_t, std::intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

float ditherFor(std::uint32_t value) {
    return static_cast<float>(value * (1.0 / 32767.0) * 2e-10 - 1e-10);
}
float noiseFor(std::uint32_t value) {
    return static_cast<float>(value * (1.0 / 32767.0) * 2.0 - 1.0);
}

bool sameBits(const StereoBuffer& a, const StereoBuffer& b) {
    return a.left.size() == b.left.size() &&
           std::memcmp(a.left.data(), b.left.data(), a.left.size() * sizeof(float)) == 0 &&
           std::memcmp(a.right.data(), b.right.data(), a.right.size() * sizeof(float)) == 0;
}

using Processing = PluginTest;

TEST(ProcessingState, FirstSampleOfAFreshThreadDraws346_130_10982) {
    inFreshThread([] {
        Dav dav(quietHost);
        StereoBuffer in(1), out(1);
        dav.processReplacing(in.channels(), out.channels(), 1);
        const DavState& s = dav.state();
        EXPECT_EQ(s.ditherSample, ditherFor(346));
        EXPECT_EQ(s.noiseL, noiseFor(130));
        EXPECT_EQ(s.noiseR, noiseFor(10982));
        EXPECT_NEAR(s.ditherSample, -9.79e-11, 1e-13);
        EXPECT_NEAR(s.noiseL, -0.9921, 1e-4);
        EXPECT_NEAR(s.noiseR, -0.3297, 1e-4);
    });
}

TEST_F(Processing, AmountZeroPassesTheDrySignalBitForBit) {
    auto plugin = instantiate();
    plugin->setParameter(0, 0.7f);
    StereoBuffer in = musicLike(2048), out(2048);
    for (std::size_t i = 0; i < in.frames(); ++i) {  // keep every sample at 2^-8 or more
        if (std::fabs(in.left[i]) < 0.00390625f) in.left[i] = 0.00390625f;
        if (std::fabs(in.right[i]) < 0.00390625f) in.right[i] = -0.00390625f;
    }
    plugin->processReplacing(in.channels(), out.channels(), 2048);
    EXPECT_TRUE(sameBits(in, out));
}

TEST_F(Processing, SilenceComesOutAsTheDitherAloneOnBothChannels) {
    auto plugin = instantiate();
    StereoBuffer in(512), out(512);
    inFreshThread([&] { plugin->processReplacing(in.channels(), out.channels(), 512); });
    EXPECT_EQ(out.left[0], ditherFor(346));
    for (std::size_t i = 0; i < 512; ++i) {
        EXPECT_EQ(bitsOf(out.left[i]), bitsOf(out.right[i]));
        EXPECT_LE(std::fabs(out.left[i]), 1e-10f);
    }
}

TEST_F(Processing, TwoInstancesInOneThreadShareOneSequence) {
    auto first = instantiate();
    auto second = instantiate();
    StereoBuffer in(1), a(1), b(1);
    inFreshThread([&] {
        first->processReplacing(in.channels(), a.channels(), 1);
        second->processReplacing(in.channels(), b.channels(), 1);
    });
    std::uint32_t state = 1, values[4];
    for (std::uint32_t& v : values) {
        state = state * 22695477u + 1u;
        v = (state >> 16) & 0x7FFF;
    }
    EXPECT_EQ(a.left[0], ditherFor(values[0]));
    EXPECT_EQ(b.left[0], ditherFor(values[3]));  // the fourth draw of the thread
}

// Runs one instance over `in` with audible settings in a fresh thread,
// calling `step` to process; returns the output.
template <typename Step>
StereoBuffer render(PluginInstance& plugin, const StereoBuffer& in, Step step) {
    plugin.setParameter(0, 0.3f);
    plugin.setParameter(1, 1.0f);
    StereoBuffer input = in, output(in.frames());
    inFreshThread([&] { step(plugin, input, output); });
    return output;
}

TEST_F(Processing, SplittingABlockChangesNothing) {
    const StereoBuffer in = musicLike(1000);
    for (bool replacing : {true, false}) {
        SCOPED_TRACE(replacing ? "processReplacing" : "process");
        auto call = [replacing](PluginInstance& p, float** i, float** o, int n) {
            replacing ? p.processReplacing(i, o, n) : p.process(i, o, n);
        };
        auto whole = instantiate(), split = instantiate();
        StereoBuffer a = render(*whole, in, [&](PluginInstance& p, StereoBuffer& i, StereoBuffer& o) {
            call(p, i.channels(), o.channels(), 1000);
        });
        StereoBuffer b = render(*split, in, [&](PluginInstance& p, StereoBuffer& i, StereoBuffer& o) {
            std::size_t at = 0;
            for (int n : {1, 0, 255, 3, -5, 500, 241}) {
                call(p, i.channels(at), o.channels(at), n);
                if (n > 0) at += static_cast<std::size_t>(n);
            }
            ASSERT_EQ(at, 1000u);
        });
        EXPECT_TRUE(sameBits(a, b));
    }
}

TEST_F(Processing, EmptyCallsWriteNothingAndDrawNothing) {
    const StereoBuffer in = musicLike(64);
    auto plain = instantiate(), withEmpty = instantiate();
    StereoBuffer a = render(*plain, in, [](PluginInstance& p, StereoBuffer& i, StereoBuffer& o) {
        p.processReplacing(i.channels(), o.channels(), 64);
    });
    StereoBuffer b = render(*withEmpty, in, [](PluginInstance& p, StereoBuffer& i, StereoBuffer& o) {
        StereoBuffer marked(4, 42.0f);
        p.processReplacing(i.channels(), marked.channels(), 0);
        p.process(i.channels(), marked.channels(), -5);
        EXPECT_TRUE(sameBits(marked, StereoBuffer(4, 42.0f)));
        p.processReplacing(i.channels(), o.channels(), 64);
    });
    EXPECT_TRUE(sameBits(a, b));
}

TEST_F(Processing, AccumulatingOnZerosEqualsReplacing) {
    const StereoBuffer in = musicLike(777);
    auto r = instantiate(), acc = instantiate();
    StereoBuffer a = render(*r, in, [](PluginInstance& p, StereoBuffer& i, StereoBuffer& o) {
        p.processReplacing(i.channels(), o.channels(), 777);
    });
    StereoBuffer b = render(*acc, in, [](PluginInstance& p, StereoBuffer& i, StereoBuffer& o) {
        p.process(i.channels(), o.channels(), 777);
    });
    EXPECT_TRUE(sameBits(a, b));
}

TEST_F(Processing, InPlaceEqualsSeparateBuffers) {
    const StereoBuffer in = musicLike(777);
    for (bool replacing : {true, false}) {
        auto separate = instantiate(), inPlace = instantiate();
        StereoBuffer a = render(*separate, in, [&](PluginInstance& p, StereoBuffer& i, StereoBuffer& o) {
            if (replacing) {
                p.processReplacing(i.channels(), o.channels(), 777);
            } else {
                o = i;  // accumulate onto a copy of the input
                p.process(i.channels(), o.channels(), 777);
            }
        });
        StereoBuffer b = render(*inPlace, in, [&](PluginInstance& p, StereoBuffer& i, StereoBuffer& o) {
            StereoBuffer both = i;
            float** channels = both.channels();
            replacing ? p.processReplacing(channels, channels, 777) : p.process(channels, channels, 777);
            o = both;
        });
        EXPECT_TRUE(sameBits(a, b)) << (replacing ? "processReplacing" : "process");
    }
}

TEST_F(Processing, OneChannelNeverChangesTheOther) {
    StereoBuffer leftOnly = musicLike(2000);
    std::fill(leftOnly.right.begin(), leftOnly.right.end(), 0.0f);
    const StereoBuffer silence(2000);
    auto a = instantiate(), b = instantiate();
    auto run = [](PluginInstance& p, StereoBuffer& i, StereoBuffer& o) {
        p.processReplacing(i.channels(), o.channels(), 2000);
    };
    const StereoBuffer withLeft = render(*a, leftOnly, run);
    const StereoBuffer withNone = render(*b, silence, run);
    EXPECT_EQ(std::memcmp(withLeft.right.data(), withNone.right.data(), 2000 * sizeof(float)), 0);
    EXPECT_NE(std::memcmp(withLeft.left.data(), withNone.left.data(), 2000 * sizeof(float)), 0);
}

TEST_F(Processing, AddsNoiseThatFollowsTheHighBand) {
    // With AMOUNT up, a signal with high content gets noise added, and the
    // added part falls away after the signal stops.
    StereoBuffer in(44100);
    for (std::size_t i = 0; i < 4410; ++i)
        in.left[i] = in.right[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 10000 * i / 44100.0));
    auto plugin = instantiate();
    const StereoBuffer out = render(*plugin, in, [](PluginInstance& p, StereoBuffer& i, StereoBuffer& o) {
        p.processReplacing(i.channels(), o.channels(), 44100);
    });
    auto addedEnergy = [&](std::size_t from, std::size_t to) {
        double e = 0;
        for (std::size_t i = from; i < to; ++i) e += std::pow(out.left[i] - in.left[i], 2.0);
        return e / static_cast<double>(to - from);
    };
    const double during = addedEnergy(1000, 4410);
    const double later = addedEnergy(40000, 44100);
    EXPECT_GT(during, 1e-6);
    EXPECT_LT(later, during * 1e-3);
}

// The fast loop against the plain scalar oracle, over everything a host can
// vary: signal level, block sizes, parameters between calls, both forms of
// processing, in place or not. `Effect`: the loaded module's instance, or
// the effect linked in.
template <typename Effect>
void expectTheScalarReferencesBits(Effect& plugin) {
    std::mt19937 random(1234);
    ReferenceDav reference;
    const std::size_t total = 30000;
    StereoBuffer in = musicLike(total, 0.8f, 99);
    for (std::size_t i = 5000; i < 8000; ++i) in.left[i] = in.right[i] = 0.0f;   // silence
    for (std::size_t i = 8000; i < 10000; ++i) in.left[i] *= 1e-6f;               // tiny
    for (std::size_t i = 10000; i < 11000; ++i) in.right[i] *= 8.0f;              // loud
    StereoBuffer expected(total, 0.25f), actual(total, 0.25f);

    inFreshThread([&] {
        std::size_t at = 0;
        while (at < total) {
            const int n = std::min<int>(static_cast<int>(total - at),
                                        std::uniform_int_distribution<int>(1, 700)(random));
            if (random() % 3 == 0) {
                const int index = static_cast<int>(random() % 2);
                const float value = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
                plugin.setParameter(index, value);
                reference.setParameter(index, value);
            }
            const bool replacing = random() % 2;
            const bool inPlace = random() % 2;
            if (inPlace) {  // the output buffers hold the input and are overwritten
                std::copy_n(in.left.begin() + at, n, expected.left.begin() + at);
                std::copy_n(in.right.begin() + at, n, expected.right.begin() + at);
                std::copy_n(in.left.begin() + at, n, actual.left.begin() + at);
                std::copy_n(in.right.begin() + at, n, actual.right.begin() + at);
            }
            StereoBuffer& source = inPlace ? expected : in;
            float* refIn[2] = {source.left.data() + at, source.right.data() + at};
            float* refOut[2] = {expected.left.data() + at, expected.right.data() + at};
            if (replacing)
                reference.processReplacing(refIn[0], refIn[1], refOut[0], refOut[1], n);
            else
                reference.process(refIn[0], refIn[1], refOut[0], refOut[1], n);
            float** ins = inPlace ? actual.channels(at) : in.channels(at);
            float* outs[2] = {actual.left.data() + at, actual.right.data() + at};
            replacing ? plugin.processReplacing(ins, outs, n) : plugin.process(ins, outs, n);
            at += static_cast<std::size_t>(n);
        }
    });
    EXPECT_TRUE(sameBits(expected, actual));
}

TEST_F(Processing, MatchesTheScalarReferenceBitForBit) {
    auto plugin = instantiate();
    expectTheScalarReferencesBits(*plugin);
}

using ProcessingLoopBuild = EachLoopBuild;

TEST_P(ProcessingLoopBuild, MatchesTheScalarReferenceBitForBit) {
    Dav dav(quietHost);
    expectTheScalarReferencesBits(dav);
}

DAV_FOR_EACH_LOOP_BUILD(ProcessingLoopBuild);

}  // namespace
