// dav-render's own meters held to libebur128, the reference they replace:
// integrated loudness to the bit where no block falls under the relative
// gate and within 0.005 LU where some do, the true peak within 0.05 dB, on
// random signals at the rates and layouts that take each path, fed in
// chunks of random lengths. And the ring a long render's chunks pass
// through: every stage sees every chunk in order, none overwritten early.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tools/render/ChunkRing.h"
#include "tools/render/measure/Loudness.h"
#include "tools/render/measure/Measurements.h"
#include "tools/render/measure/TruePeak.h"
#include "support/Ebur128Reference.h"

namespace {

enum class Kind { kNoise, kBursts, kSine };

// Random noise; noise whose level jumps by tens of dB every few hundred
// milliseconds, so that blocks fall under the relative gate; a sine near
// a quarter of the rate, whose peaks lie between the samples.
std::vector<float> signalOf(Kind kind, int channels, int rate, double seconds, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    const std::size_t frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> s(frames * static_cast<std::size_t>(channels));
    float level = 0.5f;
    for (std::size_t i = 0; i < frames; ++i) {
        if (kind == Kind::kBursts && i % static_cast<std::size_t>(rate / 3) == 0)
            level = std::pow(10.0f, -std::uniform_real_distribution<float>(0.0f, 3.0f)(random));
        for (int c = 0; c < channels; ++c) {
            float x = level * uniform(random);
            if (kind == Kind::kSine) x = 0.7f * static_cast<float>(std::sin(1.5707 * i + 0.8 + c));
            s[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = x;
        }
    }
    return s;
}

template <typename Add>
void inRandomChunks(std::size_t frames, std::uint32_t seed, Add add) {
    std::mt19937 random(seed);
    for (std::size_t at = 0; at < frames;) {
        const std::size_t n = std::min<std::size_t>(frames - at, std::uniform_int_distribution<std::size_t>(1, 9000)(random));
        add(at, n);
        at += n;
    }
}

struct LoudnessCase {
    Kind kind;
    int channels, rate;  // 4, 5 and 6 channels weigh the surrounds; 8003 Hz keeps five segments in 400 ms
    bool toTheBit;       // no block under the relative gate
};

const LoudnessCase kLoudnessCases[] = {
    {Kind::kNoise, 2, 44100, true},  {Kind::kNoise, 1, 48000, true},  {Kind::kNoise, 2, 96000, true},
    {Kind::kNoise, 5, 48000, true},  {Kind::kNoise, 6, 44100, true},  {Kind::kNoise, 4, 8003, true},
    {Kind::kNoise, 3, 192000, true}, {Kind::kSine, 2, 44100, true},   {Kind::kBursts, 2, 44100, false},
    {Kind::kBursts, 1, 96000, false}, {Kind::kBursts, 6, 48000, false},
};

TEST(Loudness, IsLibebur128sOnRandomSignals) {
    std::uint32_t seed = 1;
    for (const LoudnessCase& c : kLoudnessCases) {
        const std::vector<float> s = signalOf(c.kind, c.channels, c.rate, 9.3, ++seed);
        const std::size_t width = static_cast<std::size_t>(c.channels);
        Loudness ours(c.channels, c.rate);
        inRandomChunks(s.size() / width, seed, [&](std::size_t at, std::size_t n) { ours.add(&s[at * width], n); });
        const double reference = referenceLufs(s, c.channels, c.rate);
        const std::string label = std::to_string(c.channels) + " channels at " + std::to_string(c.rate) + " Hz";
        if (c.toTheBit)
            EXPECT_EQ(ours.lufs(), reference) << label;
        else
            EXPECT_NEAR(ours.lufs(), reference, 0.005) << label;
    }
}

TEST(Loudness, SignalsMeasuredTogetherAreEachAsMeasuredAlone) {
    const std::vector<float> a = signalOf(Kind::kBursts, 2, 48000, 5.0, 3), b = signalOf(Kind::kNoise, 2, 48000, 5.0, 4);
    Loudness both(2, 48000, 2), first(2, 48000), second(2, 48000);
    inRandomChunks(a.size() / 2, 5, [&](std::size_t at, std::size_t n) {
        const float* signals[2] = {&a[2 * at], &b[2 * at]};
        both.add(signals, n);
        first.add(&a[2 * at], n);
        second.add(&b[2 * at], n);
    });
    EXPECT_EQ(both.lufs(0), first.lufs());
    EXPECT_EQ(both.lufs(1), second.lufs());
    EXPECT_NE(both.lufs(0), both.lufs(1));
}

TEST(Loudness, MeansNothingWhereLibebur128CannotMeasure) {
    struct Case {
        int channels, rate;
        std::size_t frames;
        float level;
    } cases[] = {{2, 7999, 48000, 0.5f}, {65, 48000, 48000, 0.5f}, {2, 48000, 48000, 0.0f}, {2, 48000, 19199, 0.5f}};
    for (const Case& c : cases) {
        Loudness meter(c.channels, c.rate);
        const std::vector<float> s(c.frames * static_cast<std::size_t>(c.channels), c.level);
        meter.add(s.data(), c.frames);
        EXPECT_TRUE(std::isnan(meter.lufs())) << c.channels << " channels, " << c.rate << " Hz, " << c.frames << " frames";
    }
}

TEST(TruePeak, IsLibebur128sWithinAHundredthOfADecibel) {
    struct Case {
        Kind kind;
        int channels, rate;  // four times, twice and not oversampled
    } cases[] = {{Kind::kSine, 2, 44100}, {Kind::kNoise, 2, 48000}, {Kind::kSine, 1, 96000},
                 {Kind::kNoise, 5, 176400}, {Kind::kSine, 2, 192000}, {Kind::kBursts, 3, 44100}};
    std::uint32_t seed = 20;
    for (const auto& c : cases) {
        const std::vector<float> s = signalOf(c.kind, c.channels, c.rate, 1.7, ++seed);
        const std::size_t width = static_cast<std::size_t>(c.channels);
        TruePeak ours(c.channels, c.rate);
        inRandomChunks(s.size() / width, seed, [&](std::size_t at, std::size_t n) { ours.add(&s[at * width], n); });
        const double reference = referenceTruePeak(s, c.channels, c.rate);
        EXPECT_NEAR(20 * std::log10(ours.linear()), 20 * std::log10(reference), 0.01)
            << c.channels << " channels at " << c.rate << " Hz";
    }
}

// Samples too large for float's sums, NaN and infinity: libebur128's own
// arithmetic, which passes NaN over and gives up at infinity.
TEST(TruePeak, SamplesBeyondFloatsSumsAreMeasuredAsLibebur128Does) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float odd;
        bool measured;
    } cases[] = {{3e37f, true}, {-1e36f, true}, {nan, true}, {inf, false}, {-inf, false}};
    for (const Case& c : cases) {
        std::vector<float> s = signalOf(Kind::kNoise, 2, 44100, 0.5, 9);
        s[2 * 10000 + 1] = c.odd;
        TruePeak ours(2, 44100);
        inRandomChunks(s.size() / 2, 2, [&](std::size_t at, std::size_t n) { ours.add(&s[2 * at], n); });
        const double peak = ours.linear();
        if (!c.measured) {
            EXPECT_TRUE(std::isnan(peak)) << c.odd;
            continue;
        }
        EXPECT_NEAR(20 * std::log10(peak), 20 * std::log10(referenceTruePeak(s, 2, 44100)), 0.01) << c.odd;
    }
}

// The bounds as floats, against the rule in double: libsndfile rounds
// x * 2^(bits-1) and clips what passes the largest or smallest integer.
TEST(SampleStats, ClipsExactlyWhereTheRuleInDoubleClips) {
    for (int bits : {8, 16, 24, 32}) {
        const double scale = std::ldexp(1.0, bits - 1), high = (scale - 0.5) / scale, low = -(scale + 0.5) / scale;
        std::vector<float> samples;
        for (double bound : {high, low, 1.0, -1.0})
            for (float x = std::nextafter(static_cast<float>(bound), 0.0f), k = 0; k < 5;
                 ++k, x = std::nextafter(x, bound > 0 ? 2.0f : -2.0f))
                samples.push_back(x);
        std::int64_t expected = 0;
        for (float x : samples) expected += x >= high || x < low;
        SampleStats stats(bits);
        stats.add(samples.data(), samples.size());
        EXPECT_EQ(stats.clipped, expected) << bits << " bits";
        EXPECT_GT(expected, 0);
    }
}

// Each stage writes or checks the chunk's number in its slot, at its own
// uneven pace, the middle stage slowest; a stage that saw another chunk
// there, or chunks out of order, was handed a slot too early, and one left
// waiting for the last few chunks hangs.
TEST(ChunkRing, EveryStageSeesEveryChunkInOrderAndNoSlotIsFilledEarly) {
    for (std::size_t stages : {3, 5})
        for (std::int64_t chunks : {2998, 2999, 3000, 3001}) {
            ChunkRing ring(16, stages);
            std::vector<std::int64_t> slots(ring.slots(), -1);
            std::vector<std::int64_t> seen(stages, 0);
            std::atomic<int> wrong{0};
            std::vector<std::thread> threads;
            for (std::size_t stage = 0; stage < stages; ++stage) {
                threads.emplace_back([&, stage, chunks] {
                    std::mt19937 random(static_cast<std::uint32_t>(stage));
                    std::int64_t n = 0;
                    for (; n < chunks && ring.wait(stage, n); ++n) {
                        if (random() % 8 == 0) std::this_thread::yield();
                        if (stage == 1 && random() % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
                        std::int64_t& slot = slots[static_cast<std::size_t>(n) % ring.slots()];
                        if (stage == 0)
                            slot = n;
                        else if (slot != n)
                            ++wrong;
                        ring.done(stage, n);
                    }
                    if (stage == 0) ring.end();
                    seen[stage] = n;
                });
            }
            for (auto& t : threads) t.join();
            EXPECT_EQ(wrong.load(), 0) << stages << " stages";
            for (std::size_t s = 0; s < stages; ++s) EXPECT_EQ(seen[s], chunks) << "stage " << s;
        }
}

// The middle stage fails at a chunk: the later stages finish the chunks
// before it and no more, and the filling stage stops.
TEST(ChunkRing, ACutEndsEveryStageAtTheChunkWhereTheMiddleFailed) {
    ChunkRing ring(4, 3);
    std::vector<std::int64_t> reached(3, 0);
    std::thread filling([&] {
        std::int64_t n = 0;
        for (; ring.wait(0, n); ++n) ring.done(0, n);
        reached[0] = n;
    });
    std::thread reading([&] {
        std::int64_t n = 0;
        for (; ring.wait(2, n); ++n) ring.done(2, n);
        reached[2] = n;
    });
    for (std::int64_t n = 0; n < 10; ++n) {
        ASSERT_TRUE(ring.wait(1, n));
        ring.done(1, n);
    }
    ring.cut(10);
    filling.join();
    reading.join();
    EXPECT_EQ(reached[2], 10);
    EXPECT_LE(reached[0], 10 + 4);
}

}  // namespace
