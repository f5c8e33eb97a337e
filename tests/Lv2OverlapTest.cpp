// The LV2 face with its audio buffers sharing memory, as a host might lay
// them out in one arena: every layout whose outputs are apart gives the
// output separate buffers give, bit for bit, in every block size, and
// writes nothing outside the outputs; outputs that share memory get a
// defined silence. Dav Mono, one buffer each way, gives what separate
// buffers give wherever they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Lv2Host.h"
#include "lv2/LevelMeter.h"
#include "support/Signals.h"

namespace {

using namespace lv2port;

// Where a buffer starts in the arena: a multiple of the block plus frames.
struct At {
    long blocks, frames;
    long in(long block) const { return blocks * block + frames; }
};
struct Layout {
    const char* name;
    At in[2], out[2];
};

const Layout kLayouts[] = {
    {"separate", {{0, 0}, {1, 3}}, {{2, 6}, {3, 9}}},
    {"in place", {{0, 0}, {1, 7}}, {{0, 0}, {1, 7}}},
    {"crossed", {{0, 0}, {1, 7}}, {{1, 7}, {0, 0}}},
    {"out = in + 1", {{0, 0}, {2, 1000}}, {{0, 1}, {2, 1001}}},
    {"out = in - 1", {{0, 1}, {2, 1001}}, {{0, 0}, {2, 1000}}},
    {"out = in + 100", {{0, 0}, {2, 1000}}, {{0, 100}, {2, 1100}}},
    {"out = in - 100", {{0, 100}, {2, 1100}}, {{0, 0}, {2, 1000}}},
    {"out = in + 511", {{0, 0}, {2, 1000}}, {{0, 511}, {2, 1511}}},
    {"out = in - 511", {{0, 511}, {2, 1511}}, {{0, 0}, {2, 1000}}},
    {"out = in + 513", {{0, 0}, {2, 1000}}, {{0, 513}, {2, 1513}}},
    {"out = in - 513", {{0, 513}, {2, 1513}}, {{0, 0}, {2, 1000}}},
    {"left + 100, right - 100", {{0, 0}, {2, 1100}}, {{0, 100}, {2, 1000}}},
    {"crossed, out = in + 100", {{0, 0}, {2, 1000}}, {{2, 1100}, {0, 100}}},
    {"crossed, out = in - 100", {{0, 100}, {2, 1100}}, {{2, 1000}, {0, 0}}},
    {"crossed, + 1 and - 513", {{0, 0}, {2, 1513}}, {{2, 1000}, {0, 1}}},
    {"one input, in place on the left", {{0, 0}, {0, 0}}, {{0, 0}, {2, 0}}},
    {"one input, + 100 on the right", {{0, 0}, {0, 0}}, {{2, 0}, {0, 100}}},
    {"one input, outputs either side of it", {{0, 0}, {0, 0}}, {{-1, 50}, {0, 50}}},
    {"one output across both inputs", {{0, 0}, {1, 0}}, {{0, 50}, {2, 0}}},
    {"one output across both inputs, the other before them", {{1, 0}, {2, 0}}, {{1, 50}, {0, 30}}},
    {"inputs and outputs interleaved, each output 1 after", {{0, 0}, {1, 2}}, {{0, 1}, {1, 3}}},
    {"outputs share memory", {{0, 0}, {1, 0}}, {{2, 0}, {2, 1}}},
    {"outputs the same", {{0, 0}, {1, 0}}, {{2, 0}, {2, 0}}},
    {"outputs share memory, in place", {{0, 0}, {0, 1}}, {{0, 0}, {0, 1}}},
};

bool apart(long a, long b, long n) { return a + n <= b || b + n <= a; }

constexpr float kCanary = 7.0f;

// The arena: the buffers' starts in it and its floats, with room either side.
struct Arena {
    Arena(const Layout& layout, long n) {
        long low = 0, high = 0;
        for (const At* at : {&layout.in[0], &layout.in[1], &layout.out[0], &layout.out[1]}) {
            low = std::min(low, at->in(n)), high = std::max(high, at->in(n) + n);
        }
        constexpr long kMargin = 16;
        floats.assign(static_cast<std::size_t>(high - low + 2 * kMargin), kCanary);
        for (int c = 0; c < 2; ++c) {
            in[c] = static_cast<std::size_t>(layout.in[c].in(n) - low + kMargin);
            out[c] = static_cast<std::size_t>(layout.out[c].in(n) - low + kMargin);
        }
    }
    // A block's inputs written as a host writes them, left then right, and
    // read back: where the inputs are one buffer, both hold the right.
    void write(const StereoBuffer& signal, std::size_t from, std::size_t n) {
        std::fill(floats.begin(), floats.end(), kCanary);
        for (int c = 0; c < 2; ++c) {
            const std::vector<float>& x = c ? signal.right : signal.left;
            std::copy(x.begin() + static_cast<long>(from), x.begin() + static_cast<long>(from + n),
                      floats.begin() + static_cast<long>(in[c]));
        }
    }
    float* at(std::size_t i) { return floats.data() + i; }
    std::vector<float> floats;
    std::size_t in[2], out[2];
};

struct Mode {
    const char* name;
    float listen;
    float enabledFromSecondBlock;  // the bypass crossfading, then through
};
const Mode kModes[] = {{"processed", 0.0f, 1.0f}, {"listening, then bypassed", 1.0f, 0.0f}};

constexpr float kFreqHz = 6500.0f, kAmountDb = -20.0f;

struct Rendered {
    StereoBuffer out;
    float airLevel = 0.0f, highLevel = 0.0f;
    std::string wroteOutside;  // where a run changed the arena outside the outputs
};

// `signal` in blocks of n through a fresh instance on a fresh thread, with
// separate buffers (layout null) or laid out in an arena. Dav Mono
// (`plugin` 1) takes the left input and output of the layout, and its
// output stands in both channels of the result.
Rendered render(const StereoBuffer& signal, std::size_t n, const Mode& mode, const Layout* layout, int plugin = 0) {
    Rendered r;
    r.out = StereoBuffer(signal.frames());
    inFreshThread([&] {
        Lv2Plugin p(48000.0, n, plugin);
        const bool mono = p.channels == 1;
        p.freq = kFreqHz, p.amount = kAmountDb, p.listen = mode.listen;
        Arena arena = layout ? Arena(*layout, static_cast<long>(n)) : Arena(kLayouts[0], static_cast<long>(n));
        for (std::size_t at = 0; at < signal.frames(); at += n) {
            p.enabled = at == 0 ? 1.0f : mode.enabledFromSecondBlock;
            if (layout) {
                arena.write(signal, at, n);
                for (Port port : {kInLeft, kInRight, kOutLeft, kOutRight}) {
                    const bool input = port == kInLeft || port == kInRight;
                    const int c = port == kInLeft || port == kOutLeft ? 0 : 1;
                    p.connect(port, arena.at(input ? arena.in[c] : arena.out[c]));
                }
            } else {
                p.input(signal, at);
            }
            std::vector<float> before;
            if (layout) before = arena.floats;
            p.run();
            for (int c = 0; c < 2; ++c) {
                const int from = mono ? 0 : c;
                const float* out = layout ? arena.at(arena.out[from]) : (from ? p.out.right.data() : p.out.left.data());
                std::copy(out, out + n, (c ? r.out.right : r.out.left).begin() + static_cast<long>(at));
            }
            if (!layout || !r.wroteOutside.empty()) continue;
            for (std::size_t i = 0; i < before.size(); ++i) {
                const bool output = (i >= arena.out[0] && i < arena.out[0] + n) ||
                                    (!mono && i >= arena.out[1] && i < arena.out[1] + n);
                if (!output && bitsOf(arena.floats[i]) != bitsOf(before[i]))
                    r.wroteOutside = "float " + std::to_string(i) + " of the block at " + std::to_string(at);
            }
        }
        r.airLevel = p.airLevel, r.highLevel = p.highLevel;
    });
    return r;
}

// The signal as the layout's inputs hold it, block by block.
StereoBuffer asLaidOut(const StereoBuffer& signal, std::size_t n, const Layout& layout) {
    StereoBuffer held(signal.frames());
    Arena arena(layout, static_cast<long>(n));
    for (std::size_t at = 0; at < signal.frames(); at += n) {
        arena.write(signal, at, n);
        for (int c = 0; c < 2; ++c)
            std::copy(arena.at(arena.in[c]), arena.at(arena.in[c]) + n,
                      (c ? held.right : held.left).begin() + static_cast<long>(at));
    }
    return held;
}

// The first frame where a and b differ in either channel, or -1.
long firstDifference(const StereoBuffer& a, const StereoBuffer& b) {
    for (std::size_t i = 0; i < a.frames(); ++i)
        if (bitsOf(a.left[i]) != bitsOf(b.left[i]) || bitsOf(a.right[i]) != bitsOf(b.right[i]))
            return static_cast<long>(i);
    return -1;
}

bool silent(const StereoBuffer& b) {
    for (std::size_t i = 0; i < b.frames(); ++i)
        if (bitsOf(b.left[i]) != 0 || bitsOf(b.right[i]) != 0) return false;
    return true;
}

// At least three blocks, and enough frames that the air has built up.
StereoBuffer signalFor(std::size_t n) {
    const std::size_t blocks = std::max<std::size_t>(3, (600 + n - 1) / n);
    return musicLike(blocks * n, 0.8f);
}

TEST(Lv2Overlap, EveryLayoutWithOutputsApartGivesWhatSeparateBuffersGive) {
    for (std::size_t n : {1u, 2u, 3u, 64u, 100u, 101u, 511u, 512u, 513u, 1000u, 1024u, 1025u, 1537u, 4096u})
        for (const Layout& layout : kLayouts) {
            if (!apart(layout.out[0].in(static_cast<long>(n)), layout.out[1].in(static_cast<long>(n)),
                       static_cast<long>(n)))
                continue;
            const StereoBuffer held = asLaidOut(signalFor(n), n, layout);
            for (const Mode& mode : kModes) {
                SCOPED_TRACE(std::string(layout.name) + ", blocks of " + std::to_string(n) + ", " + mode.name);
                const Rendered separate = render(held, n, mode, nullptr), laidOut = render(held, n, mode, &layout);
                ASSERT_FALSE(silent(separate.out));
                EXPECT_EQ(firstDifference(laidOut.out, separate.out), -1);
                EXPECT_EQ(laidOut.wroteOutside, "");
                EXPECT_EQ(bitsOf(laidOut.airLevel), bitsOf(separate.airLevel));
                EXPECT_EQ(bitsOf(laidOut.highLevel), bitsOf(separate.highLevel));
            }
        }
}

// Outputs that share memory cannot both hold what they should: the face
// writes silence to them, writes nothing else, and its meters read silence.
TEST(Lv2Overlap, OutputsThatShareMemoryGetSilenceAndQuietMeters) {
    int cases = 0;
    for (std::size_t n : {2u, 512u, 513u, 4096u})
        for (const Layout& layout : kLayouts) {
            if (apart(layout.out[0].in(static_cast<long>(n)), layout.out[1].in(static_cast<long>(n)),
                      static_cast<long>(n)))
                continue;
            SCOPED_TRACE(std::string(layout.name) + ", blocks of " + std::to_string(n));
            const Rendered r = render(signalFor(n), n, kModes[0], &layout);
            EXPECT_TRUE(silent(r.out));
            EXPECT_EQ(r.wroteOutside, "");
            EXPECT_EQ(r.airLevel, LevelMeter::kFloorDb);
            EXPECT_EQ(r.highLevel, LevelMeter::kFloorDb);
            ++cases;
        }
    EXPECT_EQ(cases, 12);
}

// Layouts drawn at random in an arena of a few blocks, so that buffers
// overlap in every way: where the outputs are apart and the inputs
// are one buffer or apart, the output is separate buffers' output; where
// the inputs share part of their memory, it is that or silence.
TEST(Lv2Overlap, RandomLayoutsGiveWhatSeparateBuffersGiveOrSilence) {
    std::mt19937 random(2024);
    int compared = 0;
    for (int trial = 0; trial < 1000; ++trial) {
        // Mostly small blocks; some over the frames the face processes at
        // a time, whose pieces must not spoil each other's input.
        const bool large = trial % 3 == 0;
        const long n = large ? std::uniform_int_distribution<long>(500, 1100)(random)
                             : std::uniform_int_distribution<long>(1, 12)(random);
        std::uniform_int_distribution<long> place(0, 3 * n);
        Layout layout{"random", {}, {}};
        for (At* at : {&layout.in[0], &layout.in[1], &layout.out[0], &layout.out[1]}) *at = {0, place(random)};
        if (trial % 4 == 0) layout.in[1] = layout.in[0];
        if (!apart(layout.out[0].frames, layout.out[1].frames, n)) continue;
        const long in0 = layout.in[0].frames, in1 = layout.in[1].frames;
        const bool inputsApart = in0 == in1 || apart(in0, in1, n);
        SCOPED_TRACE("blocks of " + std::to_string(n) + ", inputs at " + std::to_string(in0) + " and " +
                     std::to_string(in1) + ", outputs at " + std::to_string(layout.out[0].frames) + " and " +
                     std::to_string(layout.out[1].frames));
        const StereoBuffer held = asLaidOut(musicLike(static_cast<std::size_t>((large ? 3 : 40) * n), 0.8f), n, layout);
        const Rendered separate = render(held, static_cast<std::size_t>(n), kModes[0], nullptr);
        const Rendered laidOut = render(held, static_cast<std::size_t>(n), kModes[0], &layout);
        EXPECT_EQ(laidOut.wroteOutside, "");
        if (inputsApart || !silent(laidOut.out)) {
            EXPECT_EQ(firstDifference(laidOut.out, separate.out), -1);
            ++compared;
        }
    }
    EXPECT_GT(compared, 350);
}

// Dav Mono's input and output at every distance apart, overlapping either
// way by one frame, a slice's frames and more, then at random: always what
// separate buffers give, nothing written outside the output.
TEST(Lv2Overlap, DavMonoGivesWhatSeparateBuffersGiveWhereverItsBuffersAre) {
    constexpr int kMono = 1;
    std::mt19937 random(40);
    int compared = 0;
    for (std::size_t n : {1u, 3u, 100u, 511u, 512u, 513u, 1025u, 1537u}) {
        const long frames = static_cast<long>(n);
        std::vector<long> shifts = {0, 1, -1, 100, -100, 511, -511, 512, -512, 513, -513, frames - 1, 1 - frames,
                                    frames, -frames, 3 * frames};
        std::uniform_int_distribution<long> anywhere(-2 * frames, 2 * frames);
        for (int trial = 0; trial < 6; ++trial) shifts.push_back(anywhere(random));
        StereoBuffer held = signalFor(n);
        held.right = held.left;  // the one buffer holds it, as asLaidOut would read it
        for (long shift : shifts) {
            const long in = std::max(0L, -shift);
            const Layout layout{"mono", {{0, in}, {0, in}}, {{0, in + shift}, {0, in + shift}}};
            for (const Mode& mode : kModes) {
                SCOPED_TRACE("output " + std::to_string(shift) + " frames from the input, blocks of " +
                             std::to_string(n) + ", " + mode.name);
                const Rendered separate = render(held, n, mode, nullptr, kMono);
                const Rendered laidOut = render(held, n, mode, &layout, kMono);
                ASSERT_FALSE(silent(separate.out));
                EXPECT_EQ(firstDifference(laidOut.out, separate.out), -1);
                EXPECT_EQ(laidOut.wroteOutside, "");
                EXPECT_EQ(bitsOf(laidOut.airLevel), bitsOf(separate.airLevel));
                EXPECT_EQ(bitsOf(laidOut.highLevel), bitsOf(separate.highLevel));
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 8 * 22 * 2);
}

}  // namespace
