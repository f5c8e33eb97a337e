// Dav.vst3's controller called from a host's UI threads while its audio
// thread processes blocks with parameter changes, as a host's threads call
// it; run under ThreadSanitizer in CI, where any unsynchronised access is a
// report. Every value the host reads back, through getParamNormalized or a
// saved state, must be one that some thread wrote (no torn value, no value
// from nowhere), its text the text of that value, and the output finite.
// Presets are chosen beside it all, by a thread of their own through the
// controller and as program changes in the audio thread's blocks.
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include "host/Vst3MemoryStream.h"
#include "host/Vst3Text.h"
#include "support/Vst3Fixture.h"

namespace {

using namespace dav::vst3;
using Vst3Threading = Vst3Dav;

// Floats in 0..1, so that the face holds each as it is; the switches 0 and 1.
const std::vector<double> kAudioValues = {0.125, 0.25, 0.75};
const std::vector<double> kUiValues = {0.0, 0.5, 0.875, 1.0};
const std::vector<double> kStateValues = {0.0625, 0.625, 0.9375};

TEST_F(Vst3Threading, ControllerCallsBesideProcessingReadOnlyValuesWritten) {
    const ParamID ids[] = {freq, amount, bypass, listen};
    ParamID program = 0;
    ASSERT_TRUE(dav->findParameter("Preset", program));
    const std::vector<double> kPrograms = {0.0, 0.25, 0.5, 0.75, 1.0};
    const auto isSwitch = [&](ParamID id) { return id == bypass || id == listen; };
    // What a read may give: what a fresh instance holds, or what any
    // thread wrote; with the text each of them shows.
    std::map<ParamID, std::map<double, std::string>> allowed;
    for (const ParamID id : ids) {
        const double fresh = dav->controller()->getParamNormalized(id);
        allowed[id][fresh] = dav->valueText(id, fresh);
        for (const auto* values : {&kAudioValues, &kUiValues, &kStateValues})
            for (const double v : *values) {
                const double held = isSwitch(id) ? (v >= 0.5 ? 1.0 : 0.0) : v;
                allowed[id][held] = dav->valueText(id, held);
            }
    }
    // What the presets set, chosen on a scratch instance.
    {
        auto scratch = make();
        ASSERT_NE(scratch, nullptr);
        for (const double p : kPrograms) {
            ASSERT_EQ(scratch->controller()->setParamNormalized(program, p), kResultOk);
            allowed[program][p] = dav->valueText(program, p);
            for (const ParamID id : {freq, amount}) {
                const double set = scratch->controller()->getParamNormalized(id);
                allowed[id][set] = dav->valueText(id, set);
            }
        }
    }
    // Saved states of settings made of kStateValues, from a scratch instance.
    std::vector<std::vector<std::uint8_t>> states;
    {
        auto scratch = make();
        ASSERT_NE(scratch, nullptr);
        for (std::size_t s = 0; s < kStateValues.size(); ++s) {
            for (std::size_t i = 0; i < std::size(ids); ++i)
                scratch->controller()->setParamNormalized(ids[i], kStateValues[(s + i) % kStateValues.size()]);
            Result r;
            states.push_back(scratch->componentState(r));
            ASSERT_EQ(r, kResultOk);
        }
    }
    const std::vector<std::uint8_t> damaged(states[0].begin(), states[0].begin() + 5);

    std::atomic<int> strays{0}, wrongTexts{0}, refusals{0};
    auto read = [&](ParamID id, double value, IEditController* from) {
        const std::map<double, std::string>& shown = allowed.at(id);
        const auto found = shown.find(value);
        if (found == shown.end()) {
            ++strays;
            return;
        }
        String128 text = {};
        if (from->getParamStringByValue(id, value, text) != kResultOk ||
            vst3text::toUtf8(text) != found->second)
            ++wrongTexts;
    };

    IEditController* controller = dav->controller();
    IComponent* component = dav->component();
    // The session's own instance, to read its saves back through.
    auto reader = make();
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(dav->start(48000, 256), kResultOk);
    std::atomic<bool> done{false};
    std::atomic<long> parameterRounds{0}, stateRounds{0}, presetRounds{0};
    // Knobs: set, read back, shown.
    std::thread knobs([&] {
        for (long i = 0; !done.load(); ++i) {
            const ParamID id = ids[i % 4];
            if (controller->setParamNormalized(id, kUiValues[i % kUiValues.size()]) != kResultOk) ++refusals;
            for (const ParamID other : ids) read(other, controller->getParamNormalized(other), controller);
            parameterRounds.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // The preset menu: a program chosen, every value read back.
    std::thread presets([&] {
        for (long i = 0; !done.load(); ++i) {
            if (controller->setParamNormalized(program, kPrograms[i % kPrograms.size()]) != kResultOk) ++refusals;
            for (const ParamID id : {freq, amount, program}) read(id, controller->getParamNormalized(id), controller);
            presetRounds.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // The session: saves, restores through the component and the controller,
    // and a damaged state that must be refused.
    std::thread session([&] {
        for (long i = 0; !done.load(); ++i) {
            Vst3MemoryStream saved;
            if ((i % 2 == 0 ? component->getState(&saved) : controller->getState(&saved)) != kResultOk) ++refusals;
            saved.rewind();
            if (reader->component()->setState(&saved) != kResultOk) ++strays;
            for (const ParamID id : ids) read(id, reader->controller()->getParamNormalized(id), reader->controller());
            Vst3MemoryStream restore(states[static_cast<std::size_t>(i) % states.size()]);
            const Result r = i % 3 == 0   ? component->setState(&restore)
                             : i % 3 == 1 ? controller->setComponentState(&restore)
                                          : controller->setState(&restore);
            if (r != kResultOk) ++refusals;
            Vst3MemoryStream bad(damaged);
            if (component->setState(&bad) == kResultOk || controller->setComponentState(&bad) == kResultOk)
                ++strays;
            stateRounds.fetch_add(1, std::memory_order_relaxed);
        }
    });

    bool finite = true;
    long blocks = 0;
    inFreshThread([&] {
        StereoBuffer in = musicLike(256), out(256);
        Vst3ParameterChanges changes, reported;
        // Until both UI threads have been at work for a while (they may not
        // get a core for a time on a busy machine), at most ten seconds.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((blocks < 500 || parameterRounds.load() < 200 || stateRounds.load() < 200 ||
                presetRounds.load() < 200) &&
               std::chrono::steady_clock::now() < giveUp) {
            changes.clear();
            for (std::size_t i = 0; i < std::size(ids); ++i)
                for (std::int32_t k = 0; k < 3; ++k)
                    changes.add(ids[i], 40 + 80 * k + static_cast<std::int32_t>(i),
                                kAudioValues[(static_cast<std::size_t>(blocks) + i + k) % kAudioValues.size()]);
            if (blocks % 7 == 0) changes.add(program, 200, kPrograms[static_cast<std::size_t>(blocks / 7) % kPrograms.size()]);
            reported.clear();
            if (dav->process(in.channels(), out.channels(), 2, 256, &changes, &reported) != kResultOk) ++refusals;
            for (std::size_t n = 0; n < 256; ++n)
                finite = finite && std::isfinite(out.left[n]) && std::isfinite(out.right[n]);
            ++blocks;
        }
    });
    done = true;
    knobs.join();
    presets.join();
    session.join();
    EXPECT_EQ(dav->stop(), kResultOk);

    EXPECT_EQ(strays.load(), 0) << "a value read that no thread wrote, or a damaged state taken";
    EXPECT_EQ(wrongTexts.load(), 0);
    EXPECT_EQ(refusals.load(), 0);
    EXPECT_TRUE(finite);
    EXPECT_GE(parameterRounds.load(), 200) << "the knobs' thread hardly ran beside the audio";
    EXPECT_GE(stateRounds.load(), 200) << "the session's thread hardly ran beside the audio";
    EXPECT_GE(presetRounds.load(), 200) << "the presets' thread hardly ran beside the audio";
    // Once the threads are gone, the last write stands.
    ASSERT_EQ(controller->setParamNormalized(freq, 0.375), kResultOk);
    EXPECT_EQ(controller->getParamNormalized(freq), 0.375);
}

}  // namespace
