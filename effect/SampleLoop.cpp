// The loop keeps the carried state of both channels in register pairs for the
// whole block and writes it back once. Every assignment is evaluated in
// double and rounded to float, as the scalar description does it, so output
// is bit-identical on every build. The only loop-carried chain that cannot be
// overlapped is a stage's own band -> low -> high -> band recurrence; the
// other stages, the envelope and the generator all run beside it, so a
// block costs little more than that one chain (see bench/).
#include "effect/SampleLoop.h"

#include <type_traits>

#include "effect/DavState.h"
#include "effect/NoiseGenerator.h"
#include "effect/SectionPairs.h"
#include "effect/StereoLanes.h"

namespace {

constexpr double kGeneratorScale = 1.0 / 32767.0;
constexpr double kDitherScale = 2e-10;
constexpr double kDitherOffset = 1e-10;
constexpr double kNoiseScale = 2.0;
constexpr double kNoiseOffset = 1.0;
// (value · scale) · 2 is exactly value · (scale · 2): doubling is exact.
constexpr double kNoiseStep = kGeneratorScale * kNoiseScale;

// The generator advanced by two and by three draws at once, so the three
// draws of a sample hang off one multiply instead of a chain of three.
constexpr std::uint32_t kA1 = NoiseGenerator::kMultiplier;
constexpr std::uint32_t kC1 = NoiseGenerator::kIncrement;
constexpr std::uint32_t kA2 = kA1 * kA1;
constexpr std::uint32_t kC2 = kA1 * kC1 + kC1;
constexpr std::uint32_t kA3 = kA2 * kA1;
constexpr std::uint32_t kC3 = kA1 * kC2 + kC1;

// A sample's dither and noise from the generator state before its draws.
inline StereoLanes ditherOf(std::uint32_t rngBefore) {
    const std::uint32_t value = NoiseGenerator::valueOf(rngBefore * kA1 + kC1);
    return both(static_cast<float>(value * kGeneratorScale * kDitherScale - kDitherOffset));
}
inline StereoLanes noiseOf(std::uint32_t rngBefore, std::uint32_t rightValue) {
    const std::uint32_t leftValue = NoiseGenerator::valueOf(rngBefore * kA2 + kC2);
    return roundToFloat(lanesOfInts(static_cast<std::int32_t>(leftValue),
                                    static_cast<std::int32_t>(rightValue)) *
                            both(kNoiseStep) -
                        both(kNoiseOffset));
}

// The four lanes of one filter position: the signal path's stage and the
// noise path's stage, each for both channels. Stage A is sigA with noiseA,
// stage B is sigB with noiseB; updating a signal and a noise stage side by
// side gives the processor two independent chains to overlap.
struct FourLanes {
    StereoLanes signal, noise;
};
inline FourLanes operator+(FourLanes a, FourLanes b) { return {a.signal + b.signal, a.noise + b.noise}; }
inline FourLanes operator-(FourLanes a, FourLanes b) { return {a.signal - b.signal, a.noise - b.noise}; }
// A coefficient, the same in all four lanes, kept in one register.
inline FourLanes operator*(StereoLanes a, FourLanes b) { return {a * b.signal, a * b.noise}; }
inline FourLanes roundToFloat(FourLanes a) { return {roundToFloat(a.signal), roundToFloat(a.noise)}; }

// What every stage of a sample uses, widened to lanes.
struct StageCoefficients {
    StereoLanes freqCoef, inputGain, damping;
};

// The stage update: one step of Chamberlin's state-variable filter, with the
// input scaled by inputGain and the band fed back through damping. Returns
// the high-pass output.
inline FourLanes updateStage(FourLanes& low, FourLanes& band, FourLanes x, const StageCoefficients& c) {
    low = roundToFloat(low + c.freqCoef * band);
    const FourLanes high = roundToFloat((c.inputGain * x - low) - c.damping * band);
    band = roundToFloat(band + c.freqCoef * high);
    return high;
}

// What a span above 44.1 kHz carries besides: the band limit with its state,
// and where the noise is between its new values. Taken from the record at
// the span's start and put back at its end, so that at 44.1 kHz none of it
// is live in the loop.
struct AirLimit {
    SectionPairs sections;
    std::uint32_t phase, step;  // of the noise's new values, in 2^-32 of a 44.1 kHz period

    AirLimit() = default;
    AirLimit(const DavState& s, const LoopCoefficients& c)
        : sections(c.bandLimit, s.bandLimit), phase(s.innovationPhase), step(c.innovationStep) {}
    void storeTo(DavState& s) const {
        sections.storeTo(s.bandLimit);
        s.innovationPhase = phase;
    }
};

// The air of a run of samples (noise times envelope) through the band limit,
// scaled by the noise gain and added to their dry signal, into the output.
// Apart from the loop, so that neither loop holds the other's values in the
// processor's few registers.
constexpr int kChunk = 64;

template <OutputMode mode>
__attribute__((noinline)) void bandLimitAir(AirLimit& limit, const double (*air)[2], const double (*dry)[2],
                                            int count, StereoLanes noiseGain, float* outL, float* outR) {
    SectionPairs sections = limit.sections;
    for (int j = 0; j < count; ++j) {
        const StereoLanes processed = sections.step(loadDoubles(air[j])) * noiseGain + loadDoubles(dry[j]);
        if (mode == OutputMode::kReplace)
            storeSplit(outL + j, outR + j, processed);
        else
            storeSplit(outL + j, outR + j, loadSplit(outL + j, outR + j) + processed);
    }
    limit.sections = sections;
}

// The right channel's member follows the left's in the record.
FourLanes loadLanes(const FilterStage& signal, const FilterStage& noise, float FilterStage::*left) {
    return {loadPair(&(signal.*left)), loadPair(&(noise.*left))};
}

void storeLanes(FilterStage& signal, FilterStage& noise, float FilterStage::*left, FourLanes a) {
    storePair(&(signal.*left), a.signal);
    storePair(&(noise.*left), a.noise);
}

}  // namespace

namespace {

// The block from `from` on, in spans, as long as the sets that arrive are
// band-limited as `bandLimited` says; returns where it stopped. At 44.1 kHz
// and below (bandLimited false) this is the loop as it always was, nothing
// of the band limit in it. Only with `metered` does it sum the squared high
// band, for a face that shows it.
template <OutputMode mode, bool bandLimited, bool metered>
std::int32_t runSpans(DavState& s, CoefficientExchange::Reader& coefficients, float** inputs, float** outputs,
                      std::int32_t from, std::int32_t frames) {
    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];

    std::uint32_t& threadState = NoiseGenerator::threadState();
    std::uint32_t rng = threadState;

    const StereoLanes attack = both(s.attackCoef.load());
    const StereoLanes release = both(s.releaseCoef.load());

    FourLanes lowA = loadLanes(s.sigA, s.noiseA, &FilterStage::lowL);
    FourLanes bandA = loadLanes(s.sigA, s.noiseA, &FilterStage::bandL);
    FourLanes lowB = loadLanes(s.sigB, s.noiseB, &FilterStage::lowL);
    FourLanes bandB = loadLanes(s.sigB, s.noiseB, &FilterStage::bandL);
    StereoLanes env = lanes(s.envL, s.envR);

    // Stage A of a sample runs beside stage B of the sample before it: stage
    // B waits for stage A's output, so in one sample they would run one after
    // the other, and the two chains overlap only when skewed by a sample.
    struct FrontHalf {  // a sample up to stage A
        FourLanes highA;
        StereoLanes dry;
    };
    struct BackHalf {  // the rest, as the last sample leaves it
        FourLanes highB;
        StereoLanes rect;
    };
    // The generator state before the last sample's draws: its dither and
    // noise are made again from it at the end, rather than kept in
    // registers that the filters need.
    std::uint32_t rngOfLast = rng;
    if constexpr (bandLimited) {
        // The held dither is the instance's own, wherever the host splits
        // its blocks and whatever other instances draw in between.
        if (!s.drawHeld) s.heldDraw = rng, s.drawHeld = true;
        rngOfLast = s.heldDraw;
    }
    StereoLanes squares = loadDoubles(s.highBandSquares);
    // Above 44.1 kHz the air and dry signal of up to kChunk samples wait here
    // for the band limit, from chunkStart on.
    double airChunk[bandLimited ? kChunk : 1][2], dryChunk[bandLimited ? kChunk : 1][2];
    std::int32_t chunkStart = from;
    // Above 44.1 kHz the noise takes a new value 44100 times a second and is
    // 0 in between (the band limit smooths it), and the generator moves only
    // then, so the values are the ones 44.1 kHz draws, each at its time: the
    // same spectrum as new values at every sample, but the same noise, peaks
    // included, where noise from many more values would tend to a normal
    // distribution's higher peaks. The dither holds between new values.
    auto front = [&](std::int32_t i, const StageCoefficients& stage, AirLimit* limit) {
        FrontHalf f;
        StereoLanes noise;
        if constexpr (bandLimited) {
            // The phase wraps (a new value is due) once per 44.1 kHz period.
            limit->phase += limit->step;
            // Whether a sample has one depends on the rate alone, in a
            // pattern that repeats; whether this becomes a branch or a
            // selection, a frame cost the same at 48, 50, 62.5, 88.2, 96, 192
            // and 768 kHz (bench/), and a sample without one skips the draws.
            const bool fresh = limit->phase < limit->step;
            const std::uint32_t before = rng, after = rng * kA3 + kC3;
            rng = fresh ? after : before;
            rngOfLast = fresh ? before : rngOfLast;
            noise = noiseOf(before, NoiseGenerator::valueOf(after)) * both(fresh ? 1.0 : 0.0);
        } else {
            rngOfLast = rng;
            const std::uint32_t rightValue = NoiseGenerator::valueOf(rng = rng * kA3 + kC3);
            noise = noiseOf(rngOfLast, rightValue);
        }
        f.dry = roundToFloat(loadSplit(inL + i, inR + i) + ditherOf(rngOfLast));
        f.highA = updateStage(lowA, bandA, {f.dry, noise}, stage);
        return f;
    };
    // Above 44.1 kHz (bandLimited) the air passes the band limit after the
    // envelope's multiply, whose fast attack spreads it upward.
    auto back = [&](std::int32_t i, const FrontHalf& f, const StageCoefficients& stage,
                    StereoLanes noiseGain, AirLimit* limit) {
        BackHalf b;
        b.highB = updateStage(lowB, bandB, f.highA, stage);

        // Rise or fall, then one rounding of whichever was chosen.
        b.rect = absolute(b.highB.signal);
        if constexpr (metered) squares = squares + b.highB.signal * b.highB.signal;
        env = roundToFloat(selectAtLeast(b.rect, env, env + (b.rect - env) * attack, release * env));

        if constexpr (bandLimited) {
            const int slot = i - chunkStart;
            storeDoubles(airChunk[slot], b.highB.noise * env);
            storeDoubles(dryChunk[slot], f.dry);
            if (slot == kChunk - 1) {
                bandLimitAir<mode>(*limit, airChunk, dryChunk, kChunk, noiseGain, outL + chunkStart, outR + chunkStart);
                chunkStart += kChunk;
            }
        } else {
            const StereoLanes processed = b.highB.noise * noiseGain * env + f.dry;
            if (mode == OutputMode::kReplace)
                storeSplit(outL + i, outR + i, processed);
            else
                storeSplit(outL + i, outR + i, loadSplit(outL + i, outR + i) + processed);
        }
        return b;
    };

    // The coefficients are read at every sample: a parameter change from
    // another thread applies from the next sample. The block runs in spans
    // over which they stay the same (as a rule the whole block), so within a
    // span they are constants; at the end of a span the sample in flight is
    // finished with the coefficients it started with.
    FrontHalf previous;
    BackHalf lastBack;
    std::int32_t i = from;
    while (i < frames) {
        coefficients.refresh();
        const LoopCoefficients& c = coefficients.values();
        if ((c.bandLimited != 0) != bandLimited && i > from) break;
        const StageCoefficients stage{both(c.freqCoef), both(c.inputGain), both(c.damping)};
        const StereoLanes noiseGain = both(c.noiseGain);
        AirLimit limit;
        if constexpr (bandLimited) limit = AirLimit(s, c);
        previous = front(i, stage, &limit);
        const CoefficientExchange::Reader::Watch watch = coefficients.watch();
        for (++i; i < frames && !watch.newSetWaiting(); ++i) {
            const FrontHalf current = front(i, stage, &limit);
            back(i - 1, previous, stage, noiseGain, &limit);
            previous = current;
        }
        lastBack = back(i - 1, previous, stage, noiseGain, &limit);
        if constexpr (bandLimited) {
            bandLimitAir<mode>(limit, airChunk, dryChunk, i - chunkStart, noiseGain, outL + chunkStart,
                               outR + chunkStart);
            chunkStart = i;
            limit.storeTo(s);
        }
    }

    threadState = rng;
    storeLanes(s.sigA, s.noiseA, &FilterStage::lowL, lowA);
    storeLanes(s.sigA, s.noiseA, &FilterStage::highL, previous.highA);
    storeLanes(s.sigA, s.noiseA, &FilterStage::bandL, bandA);
    storeLanes(s.sigB, s.noiseB, &FilterStage::lowL, lowB);
    storeLanes(s.sigB, s.noiseB, &FilterStage::highL, lastBack.highB);
    storeLanes(s.sigB, s.noiseB, &FilterStage::bandL, bandB);
    // The values of the last sample stay behind, as the record describes.
    float pair[2];
    storePair(pair, env);
    s.envL = pair[0], s.envR = pair[1];
    storePair(pair, lastBack.rect);
    s.rectL = pair[0], s.rectR = pair[1];
    storePair(pair, noiseOf(rngOfLast, NoiseGenerator::valueOf(rng)));
    s.noiseL = pair[0], s.noiseR = pair[1];
    storePair(pair, previous.dry);
    s.dryL = pair[0], s.dryR = pair[1];
    storePair(pair, ditherOf(rngOfLast));
    s.ditherSample = pair[0];
    if constexpr (bandLimited) s.heldDraw = rngOfLast;
    if constexpr (metered) storeDoubles(s.highBandSquares, squares);
    return i;
}

// Apart from the 44.1 kHz loop: inlined beside it, it changed how the
// compiler laid out and allocated that loop, which ran 15 % slower in the
// runs measured.
template <OutputMode mode, bool metered>
__attribute__((noinline)) std::int32_t runBandLimitedSpans(DavState& s, CoefficientExchange::Reader& coefficients,
                                                           float** inputs, float** outputs, std::int32_t from,
                                                           std::int32_t frames) {
    return runSpans<mode, true, metered>(s, coefficients, inputs, outputs, from, frames);
}

// The 44.1 kHz loop with the meter's squares, for the face that shows them,
// apart from the one without, so that that one keeps its layout.
template <OutputMode mode>
__attribute__((noinline)) std::int32_t runMeteredSpans(DavState& s, CoefficientExchange::Reader& coefficients,
                                                       float** inputs, float** outputs, std::int32_t from,
                                                       std::int32_t frames) {
    return runSpans<mode, false, true>(s, coefficients, inputs, outputs, from, frames);
}

}  // namespace

template <OutputMode mode>
void runSampleLoop(DavState& s, float** inputs, float** outputs, std::int32_t frames) {
    if (frames <= 0) return;
    s.highBandSquares[0] = s.highBandSquares[1] = 0.0;
    // The newest set says which loop runs; a block that a rate change
    // reaches mid-way (hosts change rates only when no audio runs) moves to
    // the other at the span where the new set arrives.
    CoefficientExchange::Reader coefficients(s.coefficients, s.taken);
    coefficients.refresh();
    const bool metered = s.meterHighBand;
    for (std::int32_t done = 0; done < frames;) {
        if (coefficients.values().bandLimited)
            done = metered ? runBandLimitedSpans<mode, true>(s, coefficients, inputs, outputs, done, frames)
                           : runBandLimitedSpans<mode, false>(s, coefficients, inputs, outputs, done, frames);
        else
            done = metered ? runMeteredSpans<mode>(s, coefficients, inputs, outputs, done, frames)
                           : runSpans<mode, false, false>(s, coefficients, inputs, outputs, done, frames);
    }
    s.taken = coefficients.taken();
}

template void runSampleLoop<OutputMode::kReplace>(DavState&, float**, float**, std::int32_t);
template void runSampleLoop<OutputMode::kAccumulate>(DavState&, float**, float**, std::int32_t);
