// The LV2 face's bypass (lv2:enabled) and listen switches, on loud pink
// noise: the bypass fades the air's share of the output, (out - in) /
// (processed - in), from 1 to 0 or back over 20 ms, is exactly 1 or 0
// outside the fade, and leaves the filters running; listen gives processed
// minus input. In place as with separate buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Lv2Host.h"
#include "support/Signals.h"

namespace {

constexpr float kFreq = 5000.0f, kAmount = -20.0f;  // the most air, the clearest share

// Pink noise (white noise through three one-pole lowpasses), about -12 dBFS
// RMS, different on each channel.
StereoBuffer loudPinkNoise(std::size_t frames) {
    StereoBuffer b(frames);
    std::uint32_t state = 12345;
    for (std::vector<float>* channel : {&b.left, &b.right}) {
        double p0 = 0.0, p1 = 0.0, p2 = 0.0;
        for (float& x : *channel) {
            state = state * 1664525u + 1013904223u;
            const double white = static_cast<double>(state >> 8) / (1u << 24) * 2.0 - 1.0;
            p0 = 0.99765 * p0 + white * 0.0990460;
            p1 = 0.96300 * p1 + white * 0.2965164;
            p2 = 0.57000 * p2 + white * 1.0526913;
            x = static_cast<float>(0.12 * (p0 + p1 + p2 + white * 0.1848));
        }
    }
    return b;
}

struct Switch {
    std::size_t frame;  // where a block starts
    float enabled;
};

// The signal through a fresh instance on a fresh thread, in blocks, with the
// enabled port set as `switches` say at the blocks they start.
StereoBuffer through(double rate, const StereoBuffer& signal, std::size_t block, const std::vector<Switch>& switches,
                     bool listen = false, bool inPlace = false, float enabledFirst = 1.0f) {
    StereoBuffer result(signal.frames());
    inFreshThread([&] {
        Lv2Plugin p(rate, block);
        if (inPlace) p.inPlace();
        p.freq = kFreq, p.amount = kAmount, p.listen = listen ? 1.0f : 0.0f, p.enabled = enabledFirst;
        for (std::size_t at = 0; at < signal.frames(); at += block) {
            for (const Switch& s : switches)
                if (s.frame == at) p.enabled = s.enabled;
            p.input(signal, at);
            p.run();
            const StereoBuffer& out = inPlace ? p.in : p.out;
            std::copy(out.left.begin(), out.left.end(), result.left.begin() + static_cast<std::ptrdiff_t>(at));
            std::copy(out.right.begin(), out.right.end(), result.right.begin() + static_cast<std::ptrdiff_t>(at));
        }
    });
    return result;
}

bool sameFrame(const StereoBuffer& a, const StereoBuffer& b, std::size_t i) {
    return bitsOf(a.left[i]) == bitsOf(b.left[i]) && bitsOf(a.right[i]) == bitsOf(b.right[i]);
}

// The first frame from which `out` equals `target` bit for bit up to `end`.
std::size_t settledFrom(const StereoBuffer& out, const StereoBuffer& target, std::size_t begin, std::size_t end) {
    std::size_t from = end;
    while (from > begin && sameFrame(out, target, from - 1)) --from;
    return from;
}

// Over [begin, end) the air's share of `out` moves one way only, down
// before `turn` and up from it, from `first` (the share before `begin`), by
// no more than a 18 ms fade's step a frame, and stays in [0, 1], all within
// the float rounding of out - in. Frames whose air is too small to tell its
// share are skipped.
::testing::AssertionResult shareMoves(const StereoBuffer& in, const StereoBuffer& processed, const StereoBuffer& out,
                                      double first, std::size_t begin, std::size_t turn, std::size_t end, double rate) {
    constexpr double kTolerance = 2e-4;  // two ulps of a sample near 0.5, over an air of 1e-3 or more
    const double mostStep = 1.0 / (0.018 * rate);
    for (int c = 0; c < 2; ++c) {
        const std::vector<float>& x = c ? in.right : in.left;
        const std::vector<float>& p = c ? processed.right : processed.left;
        const std::vector<float>& y = c ? out.right : out.left;
        double last = first;
        std::size_t lastFrame = begin;
        for (std::size_t i = begin; i < end; ++i) {
            const double air = static_cast<double>(p[i]) - x[i];
            if (std::fabs(air) < 1e-3) continue;
            const double share = (static_cast<double>(y[i]) - x[i]) / air;
            // Across the turn the share may have gone either way since the
            // last frame told.
            const bool turned = lastFrame < turn && i >= turn;
            const double moved = turned ? std::fabs(share - last) : i >= turn ? share - last : last - share;
            if (share < -kTolerance || share > 1.0 + kTolerance || moved < -kTolerance ||
                moved > mostStep * static_cast<double>(i + 1 - lastFrame) + kTolerance)
                return ::testing::AssertionFailure() << "channel " << c << ", frame " << i << ": share " << share
                                                     << " after " << last << " at frame " << lastFrame;
            last = share, lastFrame = i;
        }
    }
    return ::testing::AssertionSuccess();
}

struct Case {
    double rate;
    std::size_t block;
};
const Case kCases[] = {{44100.0, 64}, {96000.0, 64}, {44100.0, 1000}, {96000.0, 1000}};

// Off, then on again: the input after one fade, the processed output after
// the other, the same bits as without a switch (the filters ran on).
TEST(Lv2Switches, TheBypassFadesTheAirOutAndInOverTwentyMilliseconds) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, blocks of " + std::to_string(c.block));
        const std::size_t off = 20 * c.block, on = 60 * c.block, end = 100 * c.block;
        const StereoBuffer in = loudPinkNoise(end);
        const StereoBuffer processed = through(c.rate, in, c.block, {});
        const StereoBuffer out = through(c.rate, in, c.block, {{off, 0.0f}, {on, 1.0f}});
        ASSERT_EQ(settledFrom(out, processed, 0, off), 0u) << "changed before the switch";
        const std::size_t bypassed = settledFrom(out, in, off, on), back = settledFrom(out, processed, on, end);
        for (std::size_t frames : {bypassed + 1 - off, back + 1 - on})
            EXPECT_NEAR(frames / c.rate, 0.020, 0.002) << "fade of " << frames << " frames";
        EXPECT_TRUE(shareMoves(in, processed, out, 1.0, off, bypassed, bypassed, c.rate));
        EXPECT_TRUE(shareMoves(in, processed, out, 0.0, on, on, back, c.rate));
        EXPECT_EQ(through(c.rate, in, c.block, {{off, 0.0f}, {on, 1.0f}}, false, true).left, out.left) << "in place";
    }
}

// Switched back 5 ms into the fade, the share turns where it stands and is
// back at 1 after as long again.
TEST(Lv2Switches, ASwitchBackDuringTheFadeTurnsWhereItStands) {
    for (const Case& c : kCases) {
        if (c.block > 0.0025 * c.rate) continue;  // 5 ms is then no whole number of blocks
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, blocks of " + std::to_string(c.block));
        const std::size_t off = 20 * c.block, end = 100 * c.block;
        const std::size_t on = off + (static_cast<std::size_t>(0.005 * c.rate) + c.block / 2) / c.block * c.block;
        const StereoBuffer in = loudPinkNoise(end);
        const StereoBuffer processed = through(c.rate, in, c.block, {});
        const StereoBuffer out = through(c.rate, in, c.block, {{off, 0.0f}, {on, 1.0f}});
        const std::size_t back = settledFrom(out, processed, off, end);
        EXPECT_NEAR(static_cast<double>(back - on), static_cast<double>(on - off), 2.0);
        EXPECT_TRUE(shareMoves(in, processed, out, 1.0, off, on, back, c.rate));
    }
}

// An instance bypassed from its first block passes its input from the first
// sample, no fade in; switched on, it fades the air in.
TEST(Lv2Switches, AnInstanceBypassedFromTheStartPassesItsInputBitForBit) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, blocks of " + std::to_string(c.block));
        const std::size_t on = 40 * c.block, end = 80 * c.block;
        const StereoBuffer in = loudPinkNoise(end);
        const StereoBuffer processed = through(c.rate, in, c.block, {});
        for (bool inPlace : {false, true}) {
            const StereoBuffer out = through(c.rate, in, c.block, {{on, 1.0f}}, false, inPlace, 0.0f);
            EXPECT_EQ(settledFrom(out, in, 0, on), 0u) << "in place " << inPlace;
            const std::size_t back = settledFrom(out, processed, on, end);
            EXPECT_NEAR((back + 1 - on) / c.rate, 0.020, 0.002);
            EXPECT_TRUE(shareMoves(in, processed, out, 0.0, on, on, back, c.rate));
        }
    }
}

// Hosts run any block size, and the face works in chunks of its own: the
// sound must not depend on where either splits the signal.
TEST(Lv2Switches, AnyBlockSizeSoundsAlikeInPlaceOrNot) {
    const StereoBuffer in = loudPinkNoise(12000);
    for (double rate : {44100.0, 96000.0}) {
        const StereoBuffer whole = through(rate, in, 12000, {});
        for (std::size_t block : {1u, 16u, 480u, 1000u, 3000u})
            for (bool inPlace : {false, true}) {
                const StereoBuffer out = through(rate, in, block, {}, false, inPlace);
                EXPECT_EQ(settledFrom(out, whole, 0, 12000), 0u)
                    << rate << " Hz, blocks of " << block << (inPlace ? ", in place" : "");
            }
    }
}

// Listening gives what Dav adds, processed minus input as float (as
// dav-render --air-only writes it); a bypass wins over it and fades to the
// input all the same.
TEST(Lv2Switches, ListenGivesProcessedMinusInputAndTheBypassWinsOverIt) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, blocks of " + std::to_string(c.block));
        const std::size_t off = 20 * c.block, end = 60 * c.block;
        const StereoBuffer in = loudPinkNoise(end);
        const StereoBuffer processed = through(c.rate, in, c.block, {});
        StereoBuffer air(end);
        for (std::size_t i = 0; i < end; ++i)
            air.left[i] = processed.left[i] - in.left[i], air.right[i] = processed.right[i] - in.right[i];
        for (bool inPlace : {false, true}) {
            const StereoBuffer out = through(c.rate, in, c.block, {{off, 0.0f}}, true, inPlace);
            EXPECT_EQ(settledFrom(out, air, 0, off), 0u) << "in place " << inPlace;
            const std::size_t bypassed = settledFrom(out, in, off, end);
            EXPECT_NEAR((bypassed + 1 - off) / c.rate, 0.020, 0.002) << "in place " << inPlace;
        }
    }
}

}  // namespace
