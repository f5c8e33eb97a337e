// Dav Mono as a host meets it: the stereo plug-in's left channel when both
// of its inputs carry the mono signal, bit for bit, whatever the blocks,
// the switches or the buffers (in place or not), with the same reading of
// the input's high band; and drawing from the thread's noise generator as
// much as the stereo plug-in does, so that dav-render on a mono file, which
// runs the stereo module that way, sounds the same and every instance after
// it on the thread too.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Lv2Host.h"
#include "support/Signals.h"

namespace {

constexpr int kStereo = 0, kMono = 1;

struct Mode {
    const char* name;
    float listen;
    bool switched;  // bypassed from a third of the way, back on at two thirds
};
const Mode kModes[] = {{"processed", 0.0f, false}, {"listening", 1.0f, false}, {"bypassed and back", 0.0f, true}};

struct Result {
    std::vector<float> left;
    std::vector<float> highLevels;  // after each block
};

// `signal` through `p` in blocks, on both inputs of the stereo plug-in.
Result play(Lv2Plugin& p, const std::vector<float>& signal, std::size_t block, const Mode& mode, bool inPlace) {
    Result r;
    if (inPlace) p.inPlace();
    p.freq = 6500.0f, p.amount = -20.0f, p.listen = mode.listen;
    for (std::size_t at = 0; at < signal.size(); at += block) {
        p.enabled = mode.switched && at >= signal.size() / 3 && at < 2 * signal.size() / 3 ? 0.0f : 1.0f;
        std::copy(signal.begin() + static_cast<long>(at), signal.begin() + static_cast<long>(at + block),
                  p.in.left.begin());
        p.in.right = p.in.left;
        p.run();
        const std::vector<float>& out = inPlace ? p.in.left : p.out.left;
        r.left.insert(r.left.end(), out.begin(), out.end());
        r.highLevels.push_back(p.highLevel);
    }
    return r;
}

Result rendered(int plugin, double rate, const std::vector<float>& signal, std::size_t block, const Mode& mode,
                bool inPlace) {
    Result r;
    inFreshThread([&] {
        Lv2Plugin p(rate, block, plugin);
        r = play(p, signal, block, mode, inPlace);
    });
    return r;
}

TEST(Lv2Mono, SoundsAsTheStereoPluginsLeftChannelFedTheSameInputOnBoth) {
    for (double rate : {44100.0, 96000.0})
        for (std::size_t block : {1u, 64u, 512u, 513u, 1000u, 4096u}) {
            const std::size_t frames = (block == 1 ? 3000 : static_cast<std::size_t>(rate) / 2) / block * block;
            const std::vector<float> signal = musicLike(frames, 0.8f).left;
            for (const Mode& mode : kModes)
                for (bool inPlace : {false, true}) {
                    SCOPED_TRACE(std::to_string(rate) + " Hz, blocks of " + std::to_string(block) + ", " + mode.name +
                                 (inPlace ? ", in place" : ""));
                    const Result stereo = rendered(kStereo, rate, signal, block, mode, false);
                    const Result mono = rendered(kMono, rate, signal, block, mode, inPlace);
                    ASSERT_EQ(mono.left.size(), stereo.left.size());
                    std::size_t differing = 0, first = mono.left.size();
                    for (std::size_t i = 0; i < mono.left.size(); ++i)
                        if (bitsOf(mono.left[i]) != bitsOf(stereo.left[i]) && differing++ == 0) first = i;
                    EXPECT_EQ(differing, 0u) << "first at frame " << first;
                    EXPECT_EQ(mono.highLevels, stereo.highLevels);
                    EXPECT_NE(mono.left, signal) << "Dav Mono added nothing";
                }
        }
}

// An instance after Dav Mono on the same thread sounds as after the stereo
// plug-in: Dav Mono drew the right channel's noise too.
TEST(Lv2Mono, DrawsAsMuchNoiseAsTheStereoPlugin) {
    const std::vector<float> signal = musicLike(4000, 0.8f).left;
    auto after = [&](int first) {
        Result r;
        inFreshThread([&] {
            {
                Lv2Plugin p(48000.0, 1000, first);
                play(p, signal, 1000, kModes[0], false);
            }
            Lv2Plugin next(48000.0, 1000, kStereo);
            r = play(next, signal, 1000, kModes[0], false);
        });
        return r.left;
    };
    EXPECT_EQ(after(kMono), after(kStereo));
    // The noise does move on: a fresh thread's first instance sounds apart.
    EXPECT_NE(after(kMono), rendered(kStereo, 48000.0, signal, 1000, kModes[0], false).left);
}

}  // namespace
