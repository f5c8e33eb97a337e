#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "effect/CoefficientExchange.h"
#include "effect/RateTables.h"

#include "host_binding/Opcodes.h"
#include "support/PluginFixture.h"
#include "support/Signals.h"

namespace {

// A host's UI thread moves both knobs while its audio thread processes. Run
// under ThreadSanitizer in CI: any unsynchronised access is a report.
TEST_F(PluginTest, ThreadingParametersChangeWhileProcessing) {
    auto plugin = instantiate();
    std::atomic<bool> done{false};
    std::thread ui([&] {
        for (int i = 0; !done.load(); ++i) {
            plugin->setParameter(i % 2, static_cast<float>(i % 100) / 99.0f);
            char text[9];
            plugin->dispatch(effGetParamDisplay, i % 2, 0, text);
            (void)plugin->getParameter(i % 2);
        }
    });
    StereoBuffer in = musicLike(256), out(256);
    bool finite = true;
    for (int block = 0; block < 2000; ++block) {
        plugin->processReplacing(in.channels(), out.channels(), 256);
        for (std::size_t i = 0; i < 256; ++i) finite = finite && std::isfinite(out.left[i]);
    }
    done = true;
    ui.join();
    EXPECT_TRUE(finite);
    plugin->setParameter(0, 0.25f);
    EXPECT_EQ(plugin->getParameter(0), 0.25f);
}

// Sets whose four values are all equal: a sample that ran with a torn mix of
// two sets would see different ones.
LoopCoefficients setNumber(std::uint32_t n) {
    const float v = static_cast<float>(n);
    return {v, v, v, v};
}

TEST(ThreadingCoefficientExchange, ReadersNeverSeeATornSet) {
    CoefficientExchange exchange(setNumber(1));
    std::atomic<bool> done{false};
    std::vector<std::thread> writers;
    for (std::uint32_t w = 0; w < 3; ++w)  // several at once, as careless hosts do
        writers.emplace_back([&, w] {
            for (std::uint32_t n = 2; !done.load(); n += 3) exchange.publish(setNumber(n + w));
        });
    CoefficientExchange::Taken taken{setNumber(1), 0};
    std::uint32_t torn = 0, changes = 0;
    // Until the writers have been seen many times (they may not get a core
    // for a while on a busy machine), at most ten seconds.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int block = 0; changes < 500 && std::chrono::steady_clock::now() < giveUp; ++block) {
        CoefficientExchange::Reader reader(exchange, taken);
        for (int sample = 0; sample < 64; ++sample) {
            changes += reader.refresh();
            const LoopCoefficients& c = reader.values();
            torn += !(c.freqCoef == c.inputGain && c.inputGain == c.damping && c.damping == c.noiseGain);
        }
        taken = reader.taken();
        if (block % 64 == 0) std::this_thread::yield();
    }
    done = true;
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(torn, 0u);
    EXPECT_GE(changes, 100u) << "the reader hardly saw the writers' sets";
    const LoopCoefficients last = exchange.latest();
    EXPECT_EQ(last.freqCoef, last.noiseGain);
}

// A FREQ change may read the rate's tables while setSampleRate rebuilds
// them on another thread: it gets the design of one rate or none (and then
// works from the rate alone), never a mix of two rates' values.
TEST(ThreadingRateTables, AReadRacingRebuildsGetsOneRatesDesignOrNone) {
    const float rates[] = {48000.0f, 96000.0f, 768000.0f};
    const float freqs[] = {0.2f, 0.5f, 0.9137f};
    std::vector<FreqDesign> expected;
    for (float freq : freqs)
        for (float rate : rates) expected.push_back(deriveFreqDesign(freq, rate));
    RateTables tables;
    tables.rebuild(rates[0]);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; !done.load(); ++i) tables.rebuild(rates[i % 3]);
    });
    std::uint32_t whole = 0, none = 0, mixed = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((whole < 2000 || none < 50) && std::chrono::steady_clock::now() < giveUp) {
        for (float freq : freqs) {
            FreqDesign d;
            if (!tables.freqDesign(freq, d)) {
                ++none;
                continue;
            }
            bool known = false;
            for (const FreqDesign& e : expected)
                known = known || (std::memcmp(&d.loop, &e.loop, sizeof d.loop) == 0 && d.airScale == e.airScale);
            known ? ++whole : ++mixed;
        }
    }
    done = true;
    writer.join();
    EXPECT_EQ(mixed, 0u);
    EXPECT_GE(whole, 2000u);
    EXPECT_GE(none, 1u) << "no read overlapped a rebuild";
}

}  // namespace
