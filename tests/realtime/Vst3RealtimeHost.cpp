// Drives a VST 3 bundle through our VST 3 host layer as a host's audio
// thread does, every call watched (Watch.h). At 44.1, 96 and 768 kHz, with
// the buses stereo and then mono, each on a thread that has made no call
// before (its buffers and change queues made for it beforehand, so that its
// first call into the plug-in is its first call at all): process with
// changes first, then three rounds of blocks of 1 to 4096 frames, each with
// points of every parameter at offsets inside the block (Bypass and Listen
// switching, so that the bypass's fade runs and listen mixes; now and then
// any double a host may send, and points out of order or past the block),
// with the parameter flushes hosts make between them (no frames, no
// channels, null buffers, no buses) and blocks whose input and output
// channel counts differ; and presets chosen in the blocks and the flushes,
// through the program change at any offset, now and then several in one
// block or at a value between its steps, with the host taking the FREQ and
// AMOUNT the plug-in reports back. Every output must be finite, the plug-in
// must accept every call and tell of every program chosen in a block; the
// last blocks, with the effect at work, must not be the input.
// Usage (with RealtimeWatch preloaded): realtime_vst3_host BUNDLE
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/Vst3HostContext.h"
#include "host/Vst3Module.h"
#include "host/Vst3ParameterChanges.h"
#include "host/Vst3Plugin.h"
#include "realtime/Watch.h"
#include "realtime/WatchedAudio.h"

namespace {

using namespace dav::vst3;

constexpr std::int32_t kMostFrames = WatchedAudio::kFrames;

// Every kind of double a host may send as a normalised value.
constexpr double kAnyValues[] = {0.0, 1.0, 0.5, -0.0, NAN, HUGE_VAL, -HUGE_VAL, DBL_MAX, -DBL_MAX,
                                 4.9e-324, 1e-40, 1.0000001, -1.0, 2.0, 0.9999999999};

struct Ids {
    ParamID freq, amount, bypass, listen, program;
};

// What the audio thread works with, made on the thread that prepares the
// instance.
struct AudioThread : WatchedAudio {
    Vst3ParameterChanges changes, told;
};

// Block `b`'s changes: FREQ and AMOUNT through their range at three offsets,
// Bypass on for a stretch of blocks and off again, Listen likewise, out of
// step with it; every fifth block one point of any double; every seventh one
// a careless host's points, out of order and past the block.
void fillChanges(Vst3ParameterChanges& changes, const Ids& ids, int b, std::int32_t frames) {
    changes.clear();
    const std::int32_t last = frames - 1;
    // A preset every third block, anywhere in it; every ninth two more,
    // one between two steps and one past the block.
    if (b % 3 == 0) {
        Vst3ParamValueQueue* presets = changes.queueFor(ids.program);
        if (presets == nullptr) return;
        presets->appendPoint(static_cast<std::int32_t>((b * 37) % (frames > 0 ? frames : 1)), (b / 3 % 5) / 4.0);
        if (b % 9 == 0) {
            presets->appendPoint(last, 0.375);
            presets->appendPoint(frames + 3, 1.0);
        }
    }
    const double steps[] = {0.1, 0.9, 0.35, 0.6, 0.0, 1.0, 0.75};
    for (std::int32_t k = 0; k < 3; ++k) {
        const std::int32_t at = last * k / 2;
        changes.add(ids.freq, at, steps[(b + k) % 7]);
        changes.add(ids.amount, at, steps[(b + 3 * k + 1) % 7]);
    }
    changes.add(ids.bypass, frames / 3, (b / 4) % 2 == 1 ? 1.0 : 0.0);
    changes.add(ids.listen, frames / 2, (b / 6) % 2 == 1 ? 1.0 : 0.0);
    if (b % 5 == 4) {
        const ParamID which[] = {ids.freq, ids.amount, ids.bypass, ids.listen};
        changes.add(which[(b / 5) % 4], last, kAnyValues[static_cast<std::size_t>(b / 5) % std::size(kAnyValues)]);
    }
    if (b % 7 == 6) {
        Vst3ParamValueQueue* careless = changes.extraQueueFor(ids.freq);
        if (careless == nullptr) return;
        careless->appendPoint(last, 0.2);
        careless->appendPoint(0, 0.8);
        careless->appendPoint(frames + 100, 0.4);
        careless->appendPoint(-5, 0.6);
    }
}

// The flushes hosts make: a block with changes and no audio to touch.
enum class Flush { kNoFrames, kNoChannels, kNullBuffers, kNoBuses };

class Run {
public:
    Run(Watch& watch, Vst3Plugin& plugin, AudioThread& t, const Ids& ids, std::int32_t channels)
        : watch_(watch), plugin_(plugin), t_(t), ids_(ids), channels_(channels) {}

    // One block of `frames` from the buffers' start, `inChannels` in and
    // `outChannels` out; the output checked finite.
    void block(std::int32_t frames, std::int32_t inChannels, std::int32_t outChannels) {
        float* ins[2] = {t_.in[0].data(), t_.in[1].data()};
        float* outs[2] = {t_.out[0].data(), t_.out[1].data()};
        AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = inChannels;
        outBus.numChannels = outChannels;
        inBus.channelBuffers32 = ins;
        outBus.channelBuffers32 = outs;
        t_.told.clear();
        ProcessData data = plugin_.blockOf(inBus, outBus, frames, &t_.changes, &t_.told);
        if (watch_.watched([&] { return plugin_.process(data); }) != kResultOk)
            return watch_.fail("process refused a block");
        if (chosePreset() && t_.told.getParameterCount() != 2) return watch_.fail("a preset chosen was not told");
        for (std::int32_t c = 0; c < outChannels; ++c)
            for (std::int32_t i = 0; i < frames; ++i)
                if (!std::isfinite(t_.out[c][i])) return watch_.fail("output not finite");
    }

    void flush(Flush kind) {
        float* ins[2] = {t_.in[0].data(), t_.in[1].data()};
        float* outs[2] = {t_.out[0].data(), t_.out[1].data()};
        AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = outBus.numChannels = kind == Flush::kNoChannels ? 0 : channels_;
        inBus.channelBuffers32 = kind == Flush::kNullBuffers ? nullptr : ins;
        outBus.channelBuffers32 = kind == Flush::kNullBuffers ? nullptr : outs;
        t_.told.clear();
        ProcessData data = plugin_.blockOf(inBus, outBus, kind == Flush::kNoFrames ? 0 : 64, &t_.changes, &t_.told);
        if (kind == Flush::kNoBuses) {
            data.numInputs = data.numOutputs = 0;
            data.inputs = data.outputs = nullptr;
        }
        if (watch_.watched([&] { return plugin_.process(data); }) != kResultOk) watch_.fail("process refused a flush");
    }

    void operator()() {
        // The thread's first call, with changes inside the block.
        fillChanges(t_.changes, ids_, 0, kMostFrames);
        block(kMostFrames, channels_, channels_);

        // Three rounds of every size, so that the odd values meet each
        // parameter and the switches turn many times.
        int sizes[40];
        const int count = blockSizes(sizes);
        for (int b = 0; b < 3 * count; ++b) {
            const std::int32_t frames = sizes[b % count];
            fillChanges(t_.changes, ids_, b + 1, frames);
            block(frames, channels_, channels_);
            fillChanges(t_.changes, ids_, b + 2, 64);
            flush(static_cast<Flush>(b % 4));
            // Buses of other widths than the arrangement's, as Ardour passes
            // them: mono in and stereo out, and the other way.
            if (b % 3 == 2) {
                fillChanges(t_.changes, ids_, b + 3, frames);
                block(frames, 1, 2);
                block(frames, 2, 1);
            }
        }
        // Bypass and listen off, the rest in range: the effect at work.
        t_.changes.clear();
        t_.changes.add(ids_.bypass, 0, 0.0);
        t_.changes.add(ids_.listen, 0, 0.0);
        t_.changes.add(ids_.freq, 0, 0.5);
        t_.changes.add(ids_.amount, 0, 1.0);
        for (int round = 0; round < 2; ++round) block(kMostFrames, channels_, channels_);
        if (!t_.moved(channels_, kMostFrames)) watch_.fail("the output is the input: nothing processed");
    }

private:
    bool chosePreset() {
        for (std::int32_t q = 0; q < t_.changes.getParameterCount(); ++q)
            if (t_.changes.getParameterData(q)->getParameterId() == ids_.program) return true;
        return false;
    }

    Watch& watch_;
    Vst3Plugin& plugin_;
    AudioThread& t_;
    const Ids& ids_;
    std::int32_t channels_;
};

}  // namespace

int main(int argc, char** argv) {
    Watch watch("realtime_vst3_host");
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s BUNDLE\n", argv[0]);
        return 2;
    }
    Vst3HostApplication application;
    std::string error;
    // Kept to the end, so that the report's stacks can name the module.
    auto module = Vst3Module::load(argv[1], error, &application);
    if (!module) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], error.c_str());
        return 2;
    }
    const Vst3ClassInfo* cls = module->findClass(kVstAudioEffectClass);
    if (!cls) {
        std::fprintf(stderr, "%s offers no audio effect\n", argv[1]);
        return 2;
    }
    for (double rate : {44100.0, 96000.0, 768000.0}) {
        auto plugin = Vst3Plugin::create(*module, *cls, &application, error);
        if (!plugin || plugin->initialize() != kResultOk) {
            std::fprintf(stderr, "%s: no instance: %s\n", argv[1], error.c_str());
            return 2;
        }
        Ids ids{};
        if (!plugin->findParameter("FREQ", ids.freq) || !plugin->findParameter("AMOUNT", ids.amount) ||
            !plugin->findParameter("Bypass", ids.bypass) || !plugin->findParameter("Listen", ids.listen) ||
            !plugin->findParameter("Preset", ids.program)) {
            std::fprintf(stderr, "%s lacks one of FREQ, AMOUNT, Bypass, Listen and Preset\n", argv[1]);
            return 2;
        }
        for (const SpeakerArrangement arrangement : {SpeakerArr::kStereo, SpeakerArr::kMono}) {
            if (plugin->start(rate, kMostFrames, arrangement) != kResultOk) {
                std::fprintf(stderr, "%s does not start at %g Hz\n", argv[1], rate);
                return 2;
            }
            auto state = std::make_unique<AudioThread>();
            Watch::onFreshThread(Run(watch, *plugin, *state, ids, arrangement == SpeakerArr::kMono ? 1 : 2));
            plugin->stop();
        }
    }
    return watch.finish();
}
