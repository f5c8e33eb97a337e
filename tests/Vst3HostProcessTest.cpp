// Dav.vst3's processing through our VST 3 host, run against itself (the
// route a setting takes with the first block is held to dav-render in
// Vst3HostRenderTest): each other route of a setting (the flush calls
// hosts make before the first block, a restored state, Ardour's double
// initialisation, one buffer for input and output, any block sizes) and a
// second activation sound as it; a rate no effect runs at is refused;
// automation points inside a block apply each from its own sample, and
// careless ones are survived; mono sounds as the left of stereo, and buses
// of different channel counts follow the call; the tail covers the air's
// ring; 64-bit samples are refused and no output is called silent; and a
// program change anywhere in a block, or several, sounds as the values it
// sets from its offset, wins over the values beside it there, and tells the
// host what the block leaves.
#include <cfloat>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "effect/ParameterUnits.h"
#include "support/Vst3Fixture.h"

namespace {

using namespace dav::vst3;

// The flush calls hosts make: a block of no frames, of no channels, of null
// buffers, or with no buses at all. Each must take the block's changes and
// leave every buffer it was given as it was.
enum class Flush { kNoFrames, kNoChannels, kNullBuffers, kNoBuses };
const char* nameOf(Flush f) {
    switch (f) {
        case Flush::kNoFrames: return "no frames";
        case Flush::kNoChannels: return "no channels";
        case Flush::kNullBuffers: return "null buffers";
        case Flush::kNoBuses: return "no buses";
    }
    return "?";
}

constexpr float kUntouched = 12345.0f;

// Sends `changes` (all at offset 0) in a flush call of kind `kind`; false
// (with a failure added) when the call failed or touched a buffer.
bool flush(Vst3Plugin& plugin, Flush kind, const std::vector<Change>& changes) {
    constexpr std::int32_t kFrames = 64;
    std::vector<float> in[2], out[2];
    for (int c = 0; c < 2; ++c) in[c].assign(kFrames, 0.25f), out[c].assign(kFrames, kUntouched);
    float* ins[2] = {in[0].data(), in[1].data()};
    float* outs[2] = {out[0].data(), out[1].data()};
    AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = outBus.numChannels = kind == Flush::kNoChannels ? 0 : 2;
    inBus.channelBuffers32 = kind == Flush::kNullBuffers ? nullptr : ins;
    outBus.channelBuffers32 = kind == Flush::kNullBuffers ? nullptr : outs;
    Vst3ParameterChanges queue;
    for (const Change& c : changes) queue.add(c.id, 0, c.value);
    ProcessData data = plugin.blockOf(inBus, outBus, kind == Flush::kNoFrames ? 0 : kFrames, &queue);
    if (kind == Flush::kNoBuses) {
        data.numInputs = data.numOutputs = 0;
        data.inputs = data.outputs = nullptr;
    }
    const Result r = plugin.process(data);
    bool whole = true;
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < kFrames; ++n) whole = whole && out[c][n] == kUntouched && in[c][n] == 0.25f;
    EXPECT_EQ(r, kResultOk) << nameOf(kind);
    EXPECT_TRUE(whole) << nameOf(kind) << ": a buffer was written";
    EXPECT_EQ(queue.references(), 0) << nameOf(kind) << ": the changes were kept";
    return r == kResultOk && whole;
}

// Every way a host hands a setting over sounds as the setting sent with
// the first block: a flush must draw nothing from the noise generator, a
// restored state must set what the one saved held, the second
// initialisation Ardour makes must change nothing, and neither one buffer
// for input and output nor the block sizes may matter.
TEST_F(Vst3Dav, EveryRouteOfASettingSoundsAsTheFirstBlocksChanges) {
    const int rate = 48000;
    const Channels input = music(rate);
    const std::vector<Change> setting = {{freq, 0, normalised(freq, 6500.0)}, {amount, 0, normalised(amount, -26.0)}};
    const Channels reference = run(*dav, input, rate, setting);

    for (const Flush kind : {Flush::kNoFrames, Flush::kNoChannels, Flush::kNullBuffers, Flush::kNoBuses}) {
        SCOPED_TRACE(nameOf(kind));
        auto plugin = make();
        RunOptions options;
        options.first = [&] { flush(*plugin, kind, setting); };
        EXPECT_EQ(firstDifference(run(*plugin, input, rate, {}, options), reference), "");
    }

    {
        SCOPED_TRACE("a state saved by an instance that was set, restored on a fresh one");
        auto source = make();
        run(*source, input, rate, setting);
        Result saved;
        const std::vector<std::uint8_t> state = source->componentState(saved);
        ASSERT_EQ(saved, kResultOk);
        auto plugin = make();
        ASSERT_EQ(plugin->restoreComponentState(state), kResultOk);
        EXPECT_EQ(firstDifference(run(*plugin, input, rate, {}), reference), "");
    }

    {
        SCOPED_TRACE("initialised and terminated as component and as controller, as Ardour does");
        Vst3Plugin::Options ardour;
        ardour.initializeSharedControllerToo = true;
        auto plugin = make(ardour);
        ASSERT_TRUE(plugin->controllerIsComponent());
        EXPECT_EQ(firstDifference(run(*plugin, input, rate, setting), reference), "");
        EXPECT_EQ(plugin->terminate(), kResultOk);
        EXPECT_EQ(plugin->initialize(), kResultOk);
        EXPECT_EQ(firstDifference(run(*plugin, input, rate, setting), reference), "");
    }

    {
        SCOPED_TRACE("one buffer passed as the input and the output");
        auto plugin = make();
        RunOptions options;
        options.inPlace = true;
        EXPECT_EQ(firstDifference(run(*plugin, input, rate, setting, options), reference), "");
    }

    const std::vector<std::vector<std::int32_t>> blockings = {{1}, {7, 1000, 3}, {4096}, {511, 513}, {24000}};
    for (const auto& blocks : blockings) {
        SCOPED_TRACE("blocks from " + std::to_string(blocks[0]));
        auto plugin = make();
        RunOptions options;
        options.blocks = blocks;
        EXPECT_EQ(firstDifference(run(*plugin, input, rate, setting, options), reference), "");
    }
}

// Processing stopped and started again, on a fresh thread each time, sounds
// as the first run: activating again starts the filters and envelopes from
// rest, as after a host's seek.
TEST_F(Vst3Dav, ASecondActivationSoundsAsTheFirst) {
    const int rate = 44100;
    const Channels input = music(rate);
    const std::vector<Change> setting = {{freq, 0, normalised(freq, 5321.7)}, {amount, 0, normalised(amount, -31.3)}};
    const Channels first = run(*dav, input, rate, setting);
    EXPECT_EQ(firstDifference(run(*dav, input, rate, setting), first), "");
    EXPECT_EQ(firstDifference(run(*dav, input, rate, {}), first), "") << "the setting was not kept";
}

// A rate no effect can run at is refused, and the instance keeps the one
// it had: it sounds as an instance only ever set up at that one.
TEST_F(Vst3Dav, AnUnusableRateIsRefusedAndTheLastOneKept) {
    const int rate = 96000;
    const Channels input = music(rate);
    const std::vector<Change> setting = {{freq, 0, normalised(freq, 6000.0)}, {amount, 0, normalised(amount, -22.0)}};
    const Channels reference = run(*dav, input, rate, setting);
    const double kUnusable[] = {0.0, -48000.0, std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, 1e-300, DBL_MAX};
    for (const double bad : kUnusable) {
        SCOPED_TRACE(bad);
        auto plugin = make();
        ASSERT_EQ(plugin->setupProcessing(rate, 512), kResultOk);
        EXPECT_NE(plugin->setupProcessing(bad, 512), kResultOk);
        RunOptions kept;
        kept.keepSetup = true;
        EXPECT_EQ(firstDifference(run(*plugin, input, rate, setting, kept), reference), "");
    }
}

// ---------------------------------------------------------------------------
// Automation inside a block

struct Step {
    const char* title;
    double from, to;  // normalised
    std::int32_t at;  // the step's frame in a block of 512
};
const Step kSteps[] = {
    {"FREQ", 0.0, 1.0, 1},      {"FREQ", 0.9, 0.2, 300},  {"AMOUNT", 0.0, 1.0, 137},
    {"AMOUNT", 1.0, 0.3, 511},  {"Bypass", 0.0, 1.0, 64}, {"Bypass", 1.0, 0.0, 400},
    {"Listen", 0.0, 1.0, 255},  {"Listen", 1.0, 0.0, 2},
};

// A step at frame k of a block sounds as the block split at k with the
// value set between the halves: before k as without the step, from k on as
// the new value, and not the same as no step at all.
TEST_F(Vst3Dav, AStepInsideABlockAppliesFromItsOwnSample) {
    const int rate = 48000;
    const Channels input = music(rate);
    for (const Step& s : kSteps) {
        SCOPED_TRACE(std::string(s.title) + " at " + std::to_string(s.at));
        ParamID id;
        ASSERT_TRUE(dav->findParameter(s.title, id));
        const std::vector<Change> before = {{freq, 0, 0.5}, {amount, 0, 0.8}, {id, 0, s.from}};
        std::vector<Change> stepped = before;
        stepped.push_back({id, s.at, s.to});

        auto a = make(), b = make(), c = make();
        const Channels whole = run(*a, input, rate, stepped);
        RunOptions split;
        split.blocks = {s.at, 512 - s.at, 512};
        const Channels halves = run(*b, input, rate, stepped, split);
        const Channels unstepped = run(*c, input, rate, before);
        EXPECT_EQ(firstDifference(whole, halves), "");
        for (std::size_t ch = 0; ch < 2; ++ch) {
            EXPECT_EQ(firstDifference({std::vector<float>(whole[ch].begin(), whole[ch].begin() + s.at)},
                                      {std::vector<float>(unstepped[ch].begin(), unstepped[ch].begin() + s.at)}),
                      "")
                << "the step sounded before its frame";
            EXPECT_NE(firstDifference({std::vector<float>(whole[ch].begin() + s.at, whole[ch].end())},
                                      {std::vector<float>(unstepped[ch].begin() + s.at, unstepped[ch].end())}),
                      "")
                << "the step changed nothing";
        }
    }
}

// Several points of one parameter in one block each apply from their own
// offset: as the block cut at every point.
TEST_F(Vst3Dav, SeveralPointsOfOneParameterInABlockEachApplyFromTheirOffset) {
    const int rate = 96000;
    const Channels input = music(rate);
    struct Points {
        const char* title;
        std::vector<std::pair<std::int32_t, double>> points;  // in a block of 512
    };
    const Points kCases[] = {
        {"FREQ", {{0, 0.0}, {100, 1.0}, {101, 0.5}, {400, 0.25}}},
        {"AMOUNT", {{10, 1.0}, {20, 0.0}, {300, 0.7}, {511, 0.1}}},
        {"Listen", {{50, 1.0}, {150, 0.0}, {250, 1.0}}},
        {"Bypass", {{3, 1.0}, {200, 0.0}, {480, 1.0}}},
    };
    for (const Points& p : kCases) {
        SCOPED_TRACE(p.title);
        ParamID id;
        ASSERT_TRUE(dav->findParameter(p.title, id));
        std::vector<Change> changes = {{freq, 0, 0.4}, {amount, 0, 0.9}};
        RunOptions cut;
        cut.blocks.clear();
        std::int32_t last = 0;
        for (const auto& [at, value] : p.points) {
            changes.push_back({id, at, value});
            if (at > last) cut.blocks.push_back(at - last);
            last = at;
        }
        cut.blocks.push_back(512 - last);
        cut.blocks.push_back(512);
        auto a = make(), b = make();
        EXPECT_EQ(firstDifference(run(*a, input, rate, changes), run(*b, input, rate, changes, cut)), "");
    }
}

// Changes as a careless host may send them (points out of order, before
// the block or past its end, one parameter in two queues, a parameter that
// does not exist, an empty queue) are survived: every call succeeds, the
// output stays finite, and the values stay in their range.
TEST_F(Vst3Dav, CarelessChangesAreSurvived) {
    const int rate = 48000;
    const std::int32_t kFrames = 256;
    const Channels input = music(rate);
    ASSERT_EQ(dav->start(rate, kFrames), kResultOk);
    Channels in = input, out(2, std::vector<float>(input[0].size()));
    inFreshThread([&] {
        Vst3ParameterChanges changes;
        for (std::int32_t block = 0; (block + 1) * kFrames <= static_cast<std::int32_t>(input[0].size()); ++block) {
            changes.clear();
            const ParamID ids[] = {freq, amount, bypass, listen};
            const ParamID id = ids[block % 4];
            Vst3ParamValueQueue* q = changes.queueFor(id);
            q->appendPoint(200, 0.9);
            q->appendPoint(10, 0.1);
            q->appendPoint(-5, 1.0);
            q->appendPoint(kFrames, 0.0);
            q->appendPoint(1 << 30, 0.5);
            q->appendPoint(100, 0.3);
            q->appendPoint(100, 0.6);
            changes.extraQueueFor(id)->appendPoint(50, 0.8);
            changes.queueFor(9999)->appendPoint(0, 1.0);
            changes.queueFor(ids[(block + 1) % 4]);
            float* ins[2] = {in[0].data() + block * kFrames, in[1].data() + block * kFrames};
            float* outs[2] = {out[0].data() + block * kFrames, out[1].data() + block * kFrames};
            ASSERT_EQ(dav->process(ins, outs, 2, kFrames, &changes), kResultOk) << "block " << block;
        }
    });
    EXPECT_EQ(dav->stop(), kResultOk);
    for (const auto& c : out)
        for (float x : c) ASSERT_TRUE(std::isfinite(x));
    for (const ParamID id : {freq, amount, bypass, listen}) {
        const ParamValue v = dav->controller()->getParamNormalized(id);
        EXPECT_TRUE(v >= 0.0 && v <= 1.0) << id << ": " << v;
    }
}

// ---------------------------------------------------------------------------
// Mono
// Mono sounds as the left channel of a stereo instance given the same input
// on both channels (as dav-render renders a mono file, which
// Vst3HostRenderTest holds it to): with a mono arrangement, and with mono
// buffers in a stereo one (Ardour asks for mono on a mono track and passes
// one channel whatever the answer).
TEST_F(Vst3Dav, MonoSoundsAsTheLeftOfStereo) {
    const int rate = 48000;
    const Channels mono = {music(rate)[0]};
    const std::vector<Change> setting = {{freq, 0, normalised(freq, 7000.0)}, {amount, 0, normalised(amount, -24.0)}};
    auto twin = make();
    const Channels both = run(*twin, {mono[0], mono[0]}, rate, setting);
    for (const SpeakerArrangement arrangement : {SpeakerArr::kMono, SpeakerArr::kStereo}) {
        SCOPED_TRACE(arrangement == SpeakerArr::kMono ? "mono arrangement" : "mono buffers, stereo arrangement");
        auto plugin = make();
        RunOptions options;
        options.arrangement = arrangement;
        const Channels ours = run(*plugin, mono, rate, setting, options);
        EXPECT_EQ(firstDifference(ours, {both[0]}), "");
    }
}

// A call whose buses differ in their channels (which a host that ignores
// the arrangement may make) follows each: one input channel feeds both of
// the effect's, and one output channel is the left.
TEST_F(Vst3Dav, InputsAndOutputsOfDifferentChannelCountsFollowTheCall) {
    const int rate = 44100;
    const Channels music2 = music(rate);
    const std::vector<Change> setting = {{freq, 0, 0.6}, {amount, 0, 0.9}};
    auto twin = make(), stereoTwin = make();
    const Channels both = run(*twin, {music2[0], music2[0]}, rate, setting);
    const Channels stereoRun = run(*stereoTwin, music2, rate, setting);

    auto monoIn = make();
    RunOptions twoOut;
    twoOut.outputChannels = 2;
    twoOut.arrangement = SpeakerArr::kStereo;
    EXPECT_EQ(firstDifference(run(*monoIn, {music2[0]}, rate, setting, twoOut), both), "") << "one in, two out";

    auto monoOut = make();
    RunOptions oneOut;
    oneOut.outputChannels = 1;
    EXPECT_EQ(firstDifference(run(*monoOut, music2, rate, setting, oneOut), {stereoRun[0]}), "") << "two in, one out";
}

// ---------------------------------------------------------------------------
// The tail

// The largest |sample| of `x` from `from` on.
float peakFrom(const std::vector<float>& x, std::size_t from) {
    float peak = 0.0f;
    for (std::size_t n = from; n < x.size(); ++n) peak = std::max(peak, std::fabs(x[n]));
    return peak;
}

// The tail a host is told must cover the air's ring after the input stops
// (a host that stops processing there loses nothing above the dither), and
// scale with the rate. Measured: a loud burst at the most air and the
// lowest corner, where the air is loudest, then silence; what the burst
// added is the output less that of silence alone at the same setting (the
// same noise and dither, sample for sample, on a fresh thread), and the
// ring ends where that falls below the dither's level. The reported tail is
// the envelope's fall from full scale to the dither's level; what the burst
// added starts lower (AMOUNT's gain, the noise gain and the envelope the
// burst left), so it ends sooner, by the fall from where it starts, at the
// envelope's release per sample (0.99965 at 44.1 kHz, as many samples more
// at a higher rate). Within 4 % of the tail: the ring's fall follows the
// release to 2 % (measured from 1e-3 to 1e-8: 33,447 samples at 44.1 kHz
// against 32,888), and the noise's largest values, where the ring starts
// and where it ends, move its length by up to 2 % more (measured: 1.7 to
// 2.8 % shorter than the release alone gives, at every rate here).
TEST_F(Vst3Dav, TheTailCoversTheAirsRingAtEveryRate) {
    std::uint32_t tailAt44k = 0;
    for (const int rate : {44100, 48000, 88200, 96000, 192000}) {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        auto plugin = make();
        ASSERT_EQ(plugin->setupProcessing(rate, 512), kResultOk);
        const std::uint32_t tail = plugin->processor()->getTailSamples();
        ASSERT_GT(tail, 0u);
        ASSERT_NE(tail, kInfiniteTail);
        const double scale = rate / 44100.0;
        if (rate == 44100) tailAt44k = tail;
        EXPECT_NEAR(tail, tailAt44k * scale, tail * 1e-3) << "the tail does not follow the rate";

        const std::size_t burst = static_cast<std::size_t>(rate / 4);
        const std::size_t length = burst + static_cast<std::size_t>(tail) * 5 / 4;
        StereoBuffer loud = musicLike(burst, 0.95f);
        Channels input = {loud.left, loud.right};
        for (auto& c : input) c.resize(length, 0.0f);
        const Channels silence(2, std::vector<float>(length, 0.0f));
        const std::vector<Change> most = {{freq, 0, 0.0}, {amount, 0, 1.0}};

        auto off = make(), quiet = make();
        const Channels dither = run(*off, silence, rate, {{freq, 0, 0.0}, {amount, 0, 0.0}});
        const float ditherLevel = std::max(peakFrom(dither[0], 0), peakFrom(dither[1], 0));
        ASSERT_GT(ditherLevel, 0.0f);
        ASSERT_LE(ditherLevel, 1.0e-10f);
        const Channels still = run(*quiet, silence, rate, most);
        const Channels out = run(*plugin, input, rate, most);

        std::size_t last = burst;
        double start = 0.0;
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t n = burst; n < length; ++n) {
                const double added = std::fabs(static_cast<double>(out[c][n]) - still[c][n]);
                if (added > ditherLevel) last = std::max(last, n);
                if (n < burst + 256) start = std::max(start, added);
            }
        ASSERT_LT(last + 1, length) << "the air still rings at the end";
        ASSERT_GT(start, 0.01) << "the burst left too little air to measure its ring";
        const double ring = static_cast<double>(last + 1 - burst);
        EXPECT_LE(ring, tail) << "the air rings past the tail";
        const double sooner = std::log(start) / std::log(design::kReleaseKept) * scale;
        EXPECT_NEAR(ring, tail - sooner, 0.04 * tail) << "the tail is not the envelope's fall";
        std::printf("[ measured ] %d Hz: tail %u; the burst's air starts at %.3g and stays above the dither "
                    "(%.3g) for %.0f samples, %.0f expected\n",
                    rate, tail, start, ditherLevel, ring, tail - sooner);
    }
}

// ---------------------------------------------------------------------------
// Sample size and silence

// Only 32-bit samples: the processor says no to 64 through the interface's
// own question, and a 64-bit block is not taken as floats.
TEST_F(Vst3Dav, SixtyFourBitSamplesAreRefused) {
    EXPECT_EQ(dav->processor()->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_NE(dav->processor()->canProcessSampleSize(kSample64), kResultTrue);
    EXPECT_NE(dav->processor()->canProcessSampleSize(7), kResultTrue);

    ASSERT_EQ(dav->start(48000, 64), kResultOk);
    std::vector<double> in(64, 0.5), out(64, -3.0);
    double* ins[2] = {in.data(), in.data()};
    double* outs[2] = {out.data(), out.data()};
    AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers64 = ins;
    outBus.channelBuffers64 = outs;
    ProcessData data = dav->blockOf(inBus, outBus, 64, nullptr);
    data.symbolicSampleSize = kSample64;
    inFreshThread([&] { dav->process(data); });
    for (double x : out) ASSERT_EQ(x, -3.0) << "a 64-bit block was written";
    EXPECT_EQ(dav->stop(), kResultOk);
}

// The dither never stops, so no output is ever silent: a block of silence
// flagged as silent still has every output flag cleared, even one the host
// left set from before.
TEST_F(Vst3Dav, ProcessNeverReportsSilence) {
    ASSERT_EQ(dav->start(44100, 256), kResultOk);
    std::vector<float> in(256, 0.0f), outL(256, 1.0f), outR(256, 1.0f);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {outL.data(), outR.data()};
    AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = outBus.numChannels = 2;
    inBus.silenceFlags = 0b11;
    outBus.silenceFlags = 0b11;
    inBus.channelBuffers32 = ins;
    outBus.channelBuffers32 = outs;
    Vst3ParameterChanges none;
    inFreshThread([&] {
        for (int block = 0; block < 4; ++block) {
            outBus.silenceFlags = 0b11;
            ProcessData data = dav->blockOf(inBus, outBus, 256, &none);
            ASSERT_EQ(dav->process(data), kResultOk);
            ASSERT_EQ(outBus.silenceFlags, 0u) << "block " << block;
        }
    });
    EXPECT_GT(peakFrom(outL, 0), 0.0f);
    EXPECT_GT(peakFrom(outR, 0), 0.0f);
    EXPECT_EQ(dav->stop(), kResultOk);
}
// --- Programs chosen in process --------------------------------------------

// One block of `frames` (none: a flush) through a fresh instance with the
// changes `fill` makes, the output changes the plug-in made, and the values
// the controller holds after it.
struct ProgramBlock {
    Channels out;
    std::map<ParamID, std::vector<std::pair<std::int32_t, double>>> told;
    double freq, amount;
};

class Vst3Programs : public Vst3Dav {
protected:
    void SetUp() override {
        Vst3Dav::SetUp();
        Vst3ProgramList list;
        std::string error;
        ASSERT_TRUE(dav->programs(list, error)) << error;
        program = list.parameter;
    }

    // What program `k` sets, as a host reads it back.
    std::pair<double, double> settingOf(int k) {
        auto scratch = make();
        EXPECT_EQ(scratch->controller()->setParamNormalized(program, k / 4.0), kResultOk);
        return {scratch->controller()->getParamNormalized(freq), scratch->controller()->getParamNormalized(amount)};
    }

    ProgramBlock block(const std::function<void(Vst3ParameterChanges&)>& fill, std::int32_t frames = 64) {
        auto plugin = make();
        EXPECT_EQ(plugin->start(48000, 64), kResultOk);
        const Channels input = music(48000);
        ProgramBlock b{{std::vector<float>(64, 9.0f), std::vector<float>(64, 9.0f)}, {}, 0.0, 0.0};
        Channels in = {std::vector<float>(input[0].begin(), input[0].begin() + 64),
                       std::vector<float>(input[1].begin(), input[1].begin() + 64)};
        Vst3ParameterChanges changes, told;
        fill(changes);
        float* ins[2] = {in[0].data(), in[1].data()};
        float* outs[2] = {b.out[0].data(), b.out[1].data()};
        inFreshThread([&] { EXPECT_EQ(plugin->process(ins, outs, 2, frames, &changes, &told), kResultOk); });
        EXPECT_EQ(plugin->stop(), kResultOk);
        for (std::int32_t q = 0; q < told.getParameterCount(); ++q) {
            IParamValueQueue* queue = told.getParameterData(q);
            for (std::int32_t i = 0; i < queue->getPointCount(); ++i) {
                std::int32_t offset = -1;
                ParamValue value = -1.0;
                EXPECT_EQ(queue->getPoint(i, offset, value), kResultOk);
                b.told[queue->getParameterId()].push_back({offset, value});
            }
        }
        b.freq = plugin->controller()->getParamNormalized(freq);
        b.amount = plugin->controller()->getParamNormalized(amount);
        return b;
    }

    ParamID program = 0;
};

// A program change at any offset of a block, before it or past it, sounds
// as its FREQ and AMOUNT sent at that offset, bit for bit, and the host is
// told the two values at that offset (the block's last frame for one past
// it, the first for one before it).
TEST_F(Vst3Programs, AProgramChangeAnywhereSoundsAsItsTwoValuesThereAndIsToldThere) {
    std::vector<std::int32_t> offsets = {-7, 64, 65, 1000};
    for (std::int32_t at = 0; at < 64; ++at) offsets.push_back(at);
    std::pair<double, double> settings[5];
    for (int k = 0; k < 5; ++k) settings[k] = settingOf(k);
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const std::int32_t at = offsets[i];
        const int k = static_cast<int>(i % 5);
        SCOPED_TRACE("program " + std::to_string(k) + " at " + std::to_string(at));
        const auto [f, a] = settings[k];
        const ProgramBlock chosen =
            block([&](Vst3ParameterChanges& c) { c.queueFor(program)->appendPoint(at, k / 4.0); });
        const ProgramBlock set = block([&](Vst3ParameterChanges& c) {
            c.queueFor(freq)->appendPoint(at, f);
            c.queueFor(amount)->appendPoint(at, a);
        });
        EXPECT_EQ(firstDifference(chosen.out, set.out), "");
        const std::int32_t toldAt = at < 0 ? 0 : at > 63 ? 63 : at;
        using Points = std::vector<std::pair<std::int32_t, double>>;
        EXPECT_EQ(chosen.told.at(freq), (Points{{toldAt, f}}));
        EXPECT_EQ(chosen.told.at(amount), (Points{{toldAt, a}}));
        EXPECT_EQ(chosen.told.size(), 2u);
        EXPECT_EQ(chosen.freq, f);
        EXPECT_EQ(chosen.amount, a);
    }
}

// Several program changes in one block, two at one offset among them, each
// sound from their offset; the host is told each offset's last.
TEST_F(Vst3Programs, SeveralProgramChangesInABlockEachSoundFromTheirOffset) {
    const std::vector<std::pair<std::int32_t, int>> kPoints = {{0, 3}, {10, 1}, {20, 3}, {20, 4}, {63, 0}};
    const ProgramBlock chosen = block([&](Vst3ParameterChanges& c) {
        for (const auto& [at, k] : kPoints) c.queueFor(program)->appendPoint(at, k / 4.0);
    });
    std::vector<std::pair<std::int32_t, double>> freqs, amounts;
    const ProgramBlock set = block([&](Vst3ParameterChanges& c) {
        for (const auto& [at, k] : kPoints) {
            const auto [f, a] = settingOf(k);
            c.queueFor(freq)->appendPoint(at, f);
            c.queueFor(amount)->appendPoint(at, a);
            if (!freqs.empty() && freqs.back().first == at) freqs.pop_back(), amounts.pop_back();
            freqs.push_back({at, f});
            amounts.push_back({at, a});
        }
    });
    EXPECT_EQ(firstDifference(chosen.out, set.out), "");
    EXPECT_EQ(chosen.told.at(freq), freqs);
    EXPECT_EQ(chosen.told.at(amount), amounts);
}

// At one offset a program change wins over FREQ and AMOUNT points, in
// whichever queue order they come: Ardour sends a program change beside the
// values its controls held before it, at the same offset, the program's
// queue first. A point later in the block stands. Either way the last FREQ
// the host is told of is the one the block leaves.
TEST_F(Vst3Programs, AtItsOffsetAProgramChangeWinsAndTheHostIsToldWhatTheBlockLeaves) {
    const auto [f, a] = settingOf(2);
    struct Row {
        const char* what;
        bool programFirst;
        std::int32_t freqAt;
    };
    const Row kRows[] = {{"the program's queue first", true, 30},
                         {"FREQ's queue first", false, 30},
                         {"FREQ later in the block", true, 40},
                         {"FREQ later in the block, its queue first", false, 40}};
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.what);
        ProgramBlock b = block([&](Vst3ParameterChanges& c) {
            if (r.programFirst) c.queueFor(program)->appendPoint(30, 0.5);
            c.queueFor(freq)->appendPoint(r.freqAt, 0.125);
            c.queueFor(amount)->appendPoint(30, 0.0);
            if (!r.programFirst) c.queueFor(program)->appendPoint(30, 0.5);
        });
        const bool freqStands = r.freqAt > 30;
        EXPECT_EQ(b.freq, freqStands ? 0.125 : f);
        EXPECT_EQ(b.amount, a);
        ASSERT_FALSE(b.told[freq].empty());
        EXPECT_EQ(b.told[freq].back(), (std::pair<std::int32_t, double>{r.freqAt, b.freq}));
        EXPECT_EQ(b.told[freq].front(), (std::pair<std::int32_t, double>{30, f}));
        EXPECT_EQ(b.told[amount].back(), (std::pair<std::int32_t, double>{r.freqAt, a}));
    }
}

// The points of a flush, and those past a block, apply in the order of their
// offsets, as in a block long enough to hold them, whatever their queues'
// order (FREQ's queue first), a program change last at its offset.
TEST_F(Vst3Programs, PointsOfAFlushOrPastTheBlockApplyInTheOrderOfTheirOffsets) {
    const auto [f, a] = settingOf(2);
    struct Row {
        const char* what;
        std::int32_t frames, freqAt, programAt;
    };
    const Row kRows[] = {{"a flush, FREQ later", 0, 50, 10},
                         {"a flush, the program later", 0, 10, 50},
                         {"a flush, both at one offset", 0, 10, 10},
                         {"past the block, FREQ later", 64, 200, 100},
                         {"past the block, the program later", 64, 100, 200},
                         {"past the block, both at one offset", 64, 100, 100}};
    for (const Row& r : kRows)
        for (const bool programFirst : {false, true}) {
            SCOPED_TRACE(std::string(r.what) + (programFirst ? ", the program's queue first" : ""));
            ProgramBlock b = block(
                [&](Vst3ParameterChanges& c) {
                    if (programFirst) c.queueFor(program)->appendPoint(r.programAt, 0.5);
                    c.queueFor(freq)->appendPoint(r.freqAt, 0.125);
                    if (!programFirst) c.queueFor(program)->appendPoint(r.programAt, 0.5);
                },
                r.frames);
            EXPECT_EQ(b.freq, r.freqAt > r.programAt ? 0.125 : f);
            EXPECT_EQ(b.amount, a);
            ASSERT_FALSE(b.told[freq].empty());
            EXPECT_EQ(b.told[freq].back().second, b.freq);
        }
}
}  // namespace
