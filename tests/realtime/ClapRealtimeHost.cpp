// Drives a .clap file through our CLAP host layer as a host's audio thread
// does, every call watched (Watch.h). At 44.1, 96 and 768 kHz, in the
// stereo and then the mono configuration, each on a thread that has made no
// call before (its buffers and event list made for it beforehand, so that
// its first call into the plug-in is its first call at all): process with
// events first, then three rounds of blocks of 1 to 4096 frames, each with
// events of every parameter at times inside the block (Bypass and Listen
// switching, so that the bypass's fade runs and listen mixes; now and then
// any double a host may send, events out of order or past the block, and
// events of other kinds), with the flushes and resets an active instance
// takes on the audio thread between them, and blocks whose input and
// output channel counts differ. Every output must be finite and every block
// processed; the last blocks, with the effect at work, must not be the
// input.
// Usage (with RealtimeWatch preloaded): realtime_clap_host FILE
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/ClapEventList.h"
#include "host/ClapHostContext.h"
#include "host/ClapModule.h"
#include "host/ClapPlugin.h"
#include "realtime/Watch.h"

namespace {

using namespace dav::clap;

constexpr std::uint32_t kMostFrames = 4096;

// Every kind of double a host may send as a plain value.
constexpr double kAnyValues[] = {0.0, 1.0, 0.5, -0.0, NAN, HUGE_VAL, -HUGE_VAL, DBL_MAX, -DBL_MAX,
                                 4.9e-324, 5000.0, 8000.0, -70.0, -20.0, 1e9, -1e9};

struct Ids {
    Id freq, amount, bypass, listen;
};

struct AudioThread {
    std::vector<float> in[2], out[2];
    ClapEventList events;

    AudioThread() {
        for (int c = 0; c < 2; ++c) {
            in[c].resize(kMostFrames);
            out[c].resize(kMostFrames);
        }
        for (std::uint32_t i = 0; i < kMostFrames; ++i) {
            in[0][i] = static_cast<float>(0.5 * std::sin(0.05 * i) + 0.1 * std::sin(1.9 * i));
            in[1][i] = static_cast<float>(0.5 * std::cos(0.07 * i) - 0.1 * std::sin(2.3 * i));
        }
    }
};

// Block `b`'s events: FREQ and AMOUNT across their ranges at three times,
// Bypass on for a stretch of blocks and off again, Listen likewise, out of
// step with it; every fifth block one event of any double; every seventh
// a careless host's, out of order and past the block, and a kind Dav skips.
void fillEvents(ClapEventList& events, const Ids& ids, int b, std::uint32_t frames) {
    events.clear();
    const std::uint32_t last = frames - 1;
    const double hz[] = {5100.0, 7900.0, 6050.0, 7000.0, 5000.0, 8000.0, 7250.0};
    const double db[] = {-60.0, -21.0, -40.0, -30.0, -70.0, -20.0, -25.0};
    for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint32_t at = last * k / 2;
        events.addValue(ids.freq, at, hz[(b + k) % 7]);
        events.addValue(ids.amount, at, db[(b + 3 * k + 1) % 7]);
    }
    events.addValue(ids.bypass, frames / 3, (b / 4) % 2 == 1 ? 1.0 : 0.0);
    events.addValue(ids.listen, frames / 2, (b / 6) % 2 == 1 ? 1.0 : 0.0);
    if (b % 5 == 4) {
        const Id which[] = {ids.freq, ids.amount, ids.bypass, ids.listen};
        events.addValue(which[(b / 5) % 4], last, kAnyValues[static_cast<std::size_t>(b / 5) % std::size(kAnyValues)]);
    }
    if (b % 7 == 6) {
        events.addValue(ids.freq, last, 6000.0);
        events.addValue(ids.freq, 0, 7000.0);
        events.addValue(ids.amount, frames + 100, -33.0);
        EventParamGesture gesture{EventHeader{sizeof(EventParamGesture), 0, kCoreEventSpace, kEventParamGestureBegin, 0},
                                  ids.amount};
        events.addRaw(gesture.header, &gesture);
    }
}

class Run {
public:
    Run(Watch& watch, ClapPlugin& plugin, AudioThread& t, const Ids& ids, std::uint32_t channels)
        : watch_(watch), plugin_(plugin), t_(t), ids_(ids), channels_(channels) {}

    void block(std::uint32_t frames, std::uint32_t inChannels, std::uint32_t outChannels) {
        float* ins[2] = {t_.in[0].data(), t_.in[1].data()};
        float* outs[2] = {t_.out[0].data(), t_.out[1].data()};
        const std::int32_t status =
            watch_.watched([&] { return plugin_.process(ins, inChannels, outs, outChannels, frames, t_.events.input()); });
        if (status != kProcessContinue) return watch_.fail("process refused a block");
        for (std::uint32_t c = 0; c < outChannels; ++c)
            for (std::uint32_t i = 0; i < frames; ++i)
                if (!std::isfinite(t_.out[c][i])) return watch_.fail("output not finite");
    }

    void operator()() {
        // The thread's first call, with events inside the block.
        watch_.watched([&] { return plugin_.startProcessing(); });
        fillEvents(t_.events, ids_, 0, kMostFrames);
        block(kMostFrames, channels_, channels_);
        int sizes[40];
        const int count = blockSizes(sizes);
        for (int b = 0; b < 3 * count; ++b) {
            const auto frames = static_cast<std::uint32_t>(sizes[b % count]);
            fillEvents(t_.events, ids_, b + 1, frames);
            block(frames, channels_, channels_);
            fillEvents(t_.events, ids_, b + 2, 64);
            watch_.watched([&] {
                plugin_.flush(t_.events.input());
                return 0;
            });
            if (b % 3 == 2) {
                fillEvents(t_.events, ids_, b + 3, frames);
                block(frames, 1, 2);
                block(frames, 2, 1);
            }
            if (b % 17 == 16) watch_.watched([&] {
                plugin_.plugin().reset(&plugin_.plugin());
                return 0;
            });
        }
        // Bypass and listen off, the rest in range: the effect at work.
        t_.events.clear();
        t_.events.addValue(ids_.bypass, 0, 0.0);
        t_.events.addValue(ids_.listen, 0, 0.0);
        t_.events.addValue(ids_.freq, 0, 6500.0);
        t_.events.addValue(ids_.amount, 0, -20.0);
        for (int round = 0; round < 2; ++round) block(kMostFrames, channels_, channels_);
        watch_.watched([&] {
            plugin_.stopProcessing();
            return 0;
        });
        double moved = 0.0;
        for (std::uint32_t c = 0; c < channels_; ++c)
            for (std::uint32_t i = 0; i < kMostFrames; ++i) moved += std::fabs(t_.out[c][i] - t_.in[c][i]);
        if (!(moved > 0.0)) watch_.fail("the output is the input: nothing processed");
    }

private:
    Watch& watch_;
    ClapPlugin& plugin_;
    AudioThread& t_;
    const Ids& ids_;
    std::uint32_t channels_;
};

}  // namespace

int main(int argc, char** argv) {
    Watch watch("realtime_clap_host");
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    ClapHostContext context;
    std::string error;
    // Kept to the end, so that the report's stacks can name the module.
    auto module = ClapModule::load(argv[1], error);
    if (!module || module->plugins().empty()) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], error.c_str());
        return 2;
    }
    const std::string id = module->plugins()[0].id;
    for (double rate : {44100.0, 96000.0, 768000.0}) {
        for (const Id config : {Id{0}, Id{1}}) {
            auto plugin = ClapPlugin::create(*module, id, context, error);
            if (!plugin) {
                std::fprintf(stderr, "%s: no instance: %s\n", argv[1], error.c_str());
                return 2;
            }
            Ids ids{};
            if (!plugin->findParameter("FREQ", ids.freq) || !plugin->findParameter("AMOUNT", ids.amount) ||
                !plugin->findParameter("Bypass", ids.bypass) || !plugin->findParameter("Listen", ids.listen)) {
                std::fprintf(stderr, "%s lacks one of FREQ, AMOUNT, Bypass and Listen\n", argv[1]);
                return 2;
            }
            if (!plugin->selectConfig(config) || !plugin->activate(rate, 1, kMostFrames)) {
                std::fprintf(stderr, "%s does not activate at %g Hz\n", argv[1], rate);
                return 2;
            }
            const std::uint32_t channels = plugin->ports(true)[0].channelCount;
            auto state = std::make_unique<AudioThread>();
            Watch::onFreshThread(Run(watch, *plugin, *state, ids, channels));
            plugin->deactivate();
        }
    }
    return watch.finish();
}
