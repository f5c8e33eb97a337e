// Dav.clap's main-thread calls (values, texts, states saved and loaded,
// presets loaded) made while its audio thread processes blocks with
// parameter events, as a CLAP host's two threads call it; run under
// ThreadSanitizer in CI, where any unsynchronised access is a report.
// Every value the host reads back, through get_value or a saved state, must
// be one that some thread wrote (no torn value, no value from nowhere), its
// text the text of that value, and the output finite.
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <thread>

#include "effect/Presets.h"
#include "support/ClapFixture.h"

namespace {

using namespace dav::clap;
using ClapThreading = ClapDav;

TEST_F(ClapThreading, MainThreadCallsBesideProcessingReadOnlyValuesWritten) {
    const Id ids[] = {freq, amount, bypass, listen};
    // Plain values each thread sets: the audio thread's events, the states
    // the main thread loads (made by a scratch instance from these), and the
    // presets' FREQ and AMOUNT.
    const std::map<Id, std::vector<double>> audioValues = {
        {freq, {5500.0, 6500.0, 7500.0}}, {amount, {-25.0, -35.0, -45.0}}, {bypass, {0.0, 1.0}}, {listen, {1.0, 0.0}}};
    const std::map<Id, std::vector<double>> stateValues = {
        {freq, {5100.0, 7900.0}}, {amount, {-21.0, -69.0}}, {bypass, {1.0, 0.0}}, {listen, {0.0, 1.0}}};
    // What a read may give, as the instance holds each value, with its text.
    std::map<Id, std::map<double, std::string>> allowed;
    auto allow = [&](Id id, double plain) {
        ClapEventList one;
        one.addValue(id, 0, plain);
        auto scratch = make();
        scratch->flush(one.input());
        const double held = *scratch->value(id);
        allowed[id][held] = scratch->valueText(id, held);
    };
    for (const Id id : ids) {
        allowed[id][*dav->value(id)] = dav->valueText(id, *dav->value(id));
        for (const auto* values : {&audioValues, &stateValues})
            for (const double v : values->at(id)) allow(id, v);
    }
    for (const presets::Preset& p : presets::kPresets) allow(freq, p.freqHz), allow(amount, p.amountDb);
    std::vector<std::vector<std::uint8_t>> states;
    for (std::size_t s = 0; s < 2; ++s) {
        auto scratch = make();
        ClapEventList setting;
        for (const Id id : ids) setting.addValue(id, 0, stateValues.at(id)[s]);
        scratch->flush(setting.input());
        states.push_back(*scratch->saveState());
    }
    const std::vector<std::uint8_t> damaged(states[0].begin(), states[0].begin() + 5);
    auto reader = make();
    const auto* presetLoad = static_cast<const PluginPresetLoad*>(dav->extension(kExtPresetLoad));

    std::atomic<int> strays{0}, wrongTexts{0}, refusals{0};
    auto read = [&](const ClapPlugin& from, Id id) {
        const std::optional<double> value = from.value(id);
        const auto& shown = allowed.at(id);
        const auto found = value ? shown.find(*value) : shown.end();
        if (found == shown.end()) {
            ++strays;
            return;
        }
        if (from.valueText(id, *value) != found->second) ++wrongTexts;
    };

    ASSERT_TRUE(dav->start(48000, 256));
    std::atomic<bool> done{false};
    std::atomic<long> mainRounds{0};
    // The main thread: values and texts read, the state saved and read back
    // through another instance, states and presets loaded, a damaged state
    // refused.
    std::thread mainThread([&] {
        for (long i = 0; !done.load(); ++i) {
            for (const Id id : ids) read(*dav, id);
            const auto saved = dav->saveState();
            if (!saved || !reader->loadState(*saved)) ++refusals;
            for (const Id id : ids) read(*reader, id);
            if (i % 2 == 0) {
                if (!dav->loadState(states[static_cast<std::size_t>(i / 2) % states.size()], 3)) ++refusals;
            } else {
                const char* slug = presets::kPresets[static_cast<std::size_t>(i) % std::size(presets::kPresets)].slug;
                if (!presetLoad->fromLocation(&dav->plugin(), kPresetLocationPlugin, nullptr, slug)) ++refusals;
            }
            if (dav->loadState(damaged)) ++strays;
            mainRounds.fetch_add(1, std::memory_order_relaxed);
        }
    });

    bool finite = true;
    long blocks = 0;
    inFreshThread([&] {
        StereoBuffer in = musicLike(256), out(256);
        ClapEventList events;
        // Until the main thread has been at work for a while (it may not get
        // a core for a time on a busy machine), at most ten seconds.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((blocks < 500 || mainRounds.load() < 200) && std::chrono::steady_clock::now() < giveUp) {
            events.clear();
            for (std::uint32_t k = 0; k < 3; ++k)
                for (std::size_t i = 0; i < std::size(ids); ++i) {
                    const std::vector<double>& values = audioValues.at(ids[i]);
                    events.addValue(ids[i], 40 + 80 * k + static_cast<std::uint32_t>(i),
                                    values[(static_cast<std::size_t>(blocks) + i + k) % values.size()]);
                }
            if (blocks % 7 == 3) {
                dav->flush(events.input());
            } else if (dav->process(in.channels(), 2, out.channels(), 2, 256, events.input()) != kProcessContinue) {
                ++refusals;
            }
            for (std::size_t n = 0; n < 256; ++n)
                finite = finite && std::isfinite(out.left[n]) && std::isfinite(out.right[n]);
            ++blocks;
        }
    });
    done = true;
    mainThread.join();
    dav->stop();

    EXPECT_EQ(strays.load(), 0) << "a value read that no thread wrote, or a damaged state taken";
    EXPECT_EQ(wrongTexts.load(), 0);
    EXPECT_EQ(refusals.load(), 0);
    EXPECT_TRUE(finite);
    EXPECT_GE(mainRounds.load(), 200) << "the main thread hardly ran beside the audio";
}

}  // namespace
