// The sample loop itself, for the files that build it: SampleLoop.cpp (the
// build every processor runs) and, on x86-64, FusedSampleLoop.cpp (compiled
// for processors with fused multiply-add). Everything here has internal
// linkage, so that each file's copy is compiled for its own processors and
// the linker never takes one file's copy of a function for the other's.
//
// The loop keeps the carried state of both channels in register pairs for the
// whole block and writes it back once. Every assignment is evaluated in
// double and rounded to float, as the scalar description does it, so output
// is bit-identical on every build. The only loop-carried chain that cannot be
// overlapped is a stage's own band -> low -> high -> band recurrence; the
// other stages, the envelope and the generator all run beside it, so a
// block costs little more than that one chain (see bench/).
#pragma once

#include <cstdint>
#include <type_traits>

#include "effect/DavState.h"
#include "effect/NoiseGenerator.h"
#include "effect/ParameterUnits.h"
#include "effect/SampleLoop.h"
#include "effect/SectionPairs.h"
#include "effect/StereoLanes.h"

namespace {

// (value · scale) · 2 is exactly value · (scale · 2): doubling is exact.
constexpr double kNoiseStep = design::kGeneratorScale * design::kNoiseScale;
static_assert(design::kNoiseScale == 2.0, "exact only for a power of two");
static_assert(design::kGeneratorScale == 1.0 / 32767.0, "the double nearest 1/32767");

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
    return both(static_cast<float>(value * design::kGeneratorScale * design::kDitherScale - design::kDitherOffset));
}
inline StereoLanes noiseOf(std::uint32_t rngBefore, std::uint32_t rightValue) {
    const std::uint32_t leftValue = NoiseGenerator::valueOf(rngBefore * kA2 + kC2);
    return roundToFloat(lanesOfInts(static_cast<std::int32_t>(leftValue),
                                    static_cast<std::int32_t>(rightValue)) *
                            both(kNoiseStep) -
                        both(design::kNoiseOffset));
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

// The stage's multiply-adds as separate roundings, as the description
// does them: the build for every processor.
struct SeparateSteps {
    static FourLanes plusProduct(FourLanes sum, StereoLanes k, FourLanes x) { return sum + k * x; }
    static FourLanes productMinus(StereoLanes k, FourLanes x, FourLanes minus) { return k * x - minus; }
    static FourLanes minusProduct(FourLanes from, StereoLanes k, FourLanes x) { return from - k * x; }
};

// The stage update: one step of Chamberlin's state-variable filter, with the
// input scaled by inputGain and the band fed back through damping. Returns
// the high-pass output. Its four multiply-adds are Steps' (SeparateSteps
// above, or FusedSteps.h, the same bits).
template <typename Steps>
inline FourLanes updateStage(FourLanes& low, FourLanes& band, FourLanes x, const StageCoefficients& c) {
    low = roundToFloat(Steps::plusProduct(low, c.freqCoef, band));
    const FourLanes high =
        roundToFloat(Steps::minusProduct(Steps::productMinus(c.inputGain, x, low), c.damping, band));
    band = roundToFloat(Steps::plusProduct(band, c.freqCoef, high));
    return high;
}

// What a block carries from one sample to the next: the filters' and the
// envelope's state, the meter's squares and the generator, held in
// registers for the whole block and written back to the record once.
struct Carried {
    FourLanes lowA, bandA, lowB, bandB;
    StereoLanes env, squares;
    std::uint32_t rng;
    // The generator state before the last sample's draws: its dither and
    // noise are made again from it at the end, rather than kept in
    // registers that the filters need.
    std::uint32_t rngOfLast;
};

// The right channel's member follows the left's in the record.
FourLanes loadLanes(const FilterStage& signal, const FilterStage& noise, float FilterStage::*left) {
    return {loadPair(&(signal.*left)), loadPair(&(noise.*left))};
}

void storeLanes(FilterStage& signal, FilterStage& noise, float FilterStage::*left, FourLanes a) {
    storePair(&(signal.*left), a.signal);
    storePair(&(noise.*left), a.noise);
}

// Stage A of a sample runs beside stage B of the sample before it: stage B
// waits for stage A's output, so in one sample they would run one after the
// other, and the two chains overlap only when skewed by a sample.
struct FrontHalf {  // a sample up to stage A
    FourLanes highA;
    StereoLanes dry;
};
struct BackHalf {  // the rest, as the last sample leaves it
    FourLanes highB;
    StereoLanes rect;
};

// At 44.1 kHz and below: new noise at every sample, and the air, scaled by
// the noise gain, added to the dry signal straight into the output. Nothing
// to carry through a span or to keep for a chunk.
template <OutputMode mode>
class DirectAir {
public:
    static constexpr bool kBandLimited = false;
    struct Span {};
    struct Chunk {};

    DirectAir(DavState&, Carried&, float* outL, float* outR, std::int32_t) : outL_(outL), outR_(outR) {}
    Span startSpan(const DavState&, const LoopCoefficients&, Chunk&) const { return {}; }

    StereoLanes noise(Carried& c, Span&) const {
        c.rngOfLast = c.rng;
        const std::uint32_t rightValue = NoiseGenerator::valueOf(c.rng = c.rng * kA3 + kC3);
        return noiseOf(c.rngOfLast, rightValue);
    }

    void add(std::int32_t i, StereoLanes noise, StereoLanes env, StereoLanes dry, StereoLanes noiseGain, Span&,
             Chunk&) const {
        const StereoLanes processed = noise * noiseGain * env + dry;
        if (mode == OutputMode::kReplace)
            storeSplit(outL_ + i, outR_ + i, processed);
        else
            storeSplit(outL_ + i, outR_ + i, loadSplit(outL_ + i, outR_ + i) + processed);
    }

    void endSpan(DavState&, std::int32_t, StereoLanes, Span&, Chunk&) const {}
    void storeTo(DavState&, const Carried&) const {}

private:
    float* outL_;
    float* outR_;
};

// What a span above 44.1 kHz carries besides: where the noise is between
// its new values, in 2^-32 of a 44.1 kHz period. Taken from the record at
// the span's start and put back at its end. Apart from the band limit,
// whose address the band limit's function takes: beside it, the phase was
// kept in memory and stored and loaded again at every sample.
struct Innovation {
    std::uint32_t phase, step;
};

// The air and dry signal of up to kAirChunkFrames samples, waiting for the
// band limit, and the band limit with its state. Apart from the loop's
// other values, which thus stay in registers: the chunk's address goes to
// the band limit's function.
constexpr int kAirChunkFrames = 64;
struct AirChunk {
    double air[kAirChunkFrames][2];
    double dry[kAirChunkFrames][2];
    SectionPairs sections;
};

// The air of a run of samples (noise times envelope) through the band limit,
// scaled by the noise gain and added to their dry signal, into the output.
// Apart from the loop, so that neither loop holds the other's values in the
// processor's few registers.
template <OutputMode mode>
__attribute__((noinline)) void bandLimitAir(AirChunk& chunk, int count, StereoLanes noiseGain, float* outL,
                                            float* outR) {
    SectionPairs sections = chunk.sections;
    for (int j = 0; j < count; ++j) {
        const StereoLanes processed =
            sections.step(loadDoubles(chunk.air[j])) * noiseGain + loadDoubles(chunk.dry[j]);
        if (mode == OutputMode::kReplace)
            storeSplit(outL + j, outR + j, processed);
        else
            storeSplit(outL + j, outR + j, loadSplit(outL + j, outR + j) + processed);
    }
    chunk.sections = sections;
}

// Above 44.1 kHz the noise takes a new value 44100 times a second and is 0
// in between (the band limit smooths it), and the generator moves only
// then, so the values are the ones 44.1 kHz draws, each at its time: the
// same spectrum as new values at every sample, but the same noise, peaks
// included, where noise from many more values would tend to a normal
// distribution's higher peaks. The dither holds between new values. The air
// passes the band limit after the envelope's multiply, whose fast attack
// spreads it upward, a chunk at a time.
template <OutputMode mode>
class BandLimitedAir {
public:
    static constexpr bool kBandLimited = true;
    using Span = Innovation;
    using Chunk = AirChunk;

    BandLimitedAir(DavState& s, Carried& c, float* outL, float* outR, std::int32_t from)
        : outL_(outL), outR_(outR), chunkStart_(from) {
        // The held dither is the instance's own, wherever the host splits
        // its blocks and whatever other instances draw in between.
        if (!s.drawHeld) s.heldDraw = c.rng, s.drawHeld = true;
        c.rngOfLast = s.heldDraw;
    }

    Span startSpan(const DavState& s, const LoopCoefficients& k, Chunk& chunk) const {
        chunk.sections = SectionPairs(k.bandLimit, s.bandLimit);
        return {s.innovationPhase, k.innovationStep};
    }

    StereoLanes noise(Carried& c, Span& span) const {
        // The phase wraps (a new value is due) once per 44.1 kHz period.
        span.phase += span.step;
        // Whether a sample has one depends on the rate alone, in a pattern
        // that repeats; whether this becomes a branch or a selection, a
        // frame cost the same at 48, 50, 62.5, 88.2, 96, 192 and 768 kHz
        // (bench/), and a sample without one skips the draws.
        const bool fresh = span.phase < span.step;
        const std::uint32_t before = c.rng, after = c.rng * kA3 + kC3;
        c.rng = fresh ? after : before;
        c.rngOfLast = fresh ? before : c.rngOfLast;
        return noiseOf(before, NoiseGenerator::valueOf(after)) * both(fresh ? 1.0 : 0.0);
    }

    void add(std::int32_t i, StereoLanes noise, StereoLanes env, StereoLanes dry, StereoLanes noiseGain, Span&,
             Chunk& chunk) {
        const int slot = i - chunkStart_;
        storeDoubles(chunk.air[slot], noise * env);
        storeDoubles(chunk.dry[slot], dry);
        if (slot == kAirChunkFrames - 1) {
            bandLimitAir<mode>(chunk, kAirChunkFrames, noiseGain, outL_ + chunkStart_, outR_ + chunkStart_);
            chunkStart_ += kAirChunkFrames;
        }
    }

    // The chunk so far through the band limit, up to sample `end`.
    void endSpan(DavState& s, std::int32_t end, StereoLanes noiseGain, Span& span, Chunk& chunk) {
        bandLimitAir<mode>(chunk, end - chunkStart_, noiseGain, outL_ + chunkStart_, outR_ + chunkStart_);
        chunkStart_ = end;
        chunk.sections.storeTo(s.bandLimit);
        s.innovationPhase = span.phase;
    }

    void storeTo(DavState& s, const Carried& c) const { s.heldDraw = c.rngOfLast; }

private:
    float* outL_;
    float* outR_;
    std::int32_t chunkStart_;  // where the chunk's first sample is in the block
};

// What a block starts from: the record's filters and envelopes, the meter's
// squares so far, the calling thread's generator. Inlined, as is the store
// below: a call that took the carried values' address would keep them in
// memory through the loop.
__attribute__((always_inline)) inline Carried loadCarried(const DavState& s, std::uint32_t rng) {
    Carried c;
    c.lowA = loadLanes(s.sigA, s.noiseA, &FilterStage::lowL);
    c.bandA = loadLanes(s.sigA, s.noiseA, &FilterStage::bandL);
    c.lowB = loadLanes(s.sigB, s.noiseB, &FilterStage::lowL);
    c.bandB = loadLanes(s.sigB, s.noiseB, &FilterStage::bandL);
    c.env = lanes(s.envL, s.envR);
    c.rng = c.rngOfLast = rng;
    c.squares = loadDoubles(s.highBandSquares);
    return c;
}

// Everything back into the record; the values of the last sample stay
// behind, as the record describes.
template <bool metered>
__attribute__((always_inline)) inline void storeCarried(DavState& s, const Carried& c, const FrontHalf& last, const BackHalf& lastBack) {
    storeLanes(s.sigA, s.noiseA, &FilterStage::lowL, c.lowA);
    storeLanes(s.sigA, s.noiseA, &FilterStage::highL, last.highA);
    storeLanes(s.sigA, s.noiseA, &FilterStage::bandL, c.bandA);
    storeLanes(s.sigB, s.noiseB, &FilterStage::lowL, c.lowB);
    storeLanes(s.sigB, s.noiseB, &FilterStage::highL, lastBack.highB);
    storeLanes(s.sigB, s.noiseB, &FilterStage::bandL, c.bandB);
    float pair[2];
    storePair(pair, c.env);
    s.envL = pair[0], s.envR = pair[1];
    storePair(pair, lastBack.rect);
    s.rectL = pair[0], s.rectR = pair[1];
    storePair(pair, noiseOf(c.rngOfLast, NoiseGenerator::valueOf(c.rng)));
    s.noiseL = pair[0], s.noiseR = pair[1];
    storePair(pair, last.dry);
    s.dryL = pair[0], s.dryR = pair[1];
    storePair(pair, ditherOf(c.rngOfLast));
    s.ditherSample = pair[0];
    if constexpr (metered) storeDoubles(s.highBandSquares, c.squares);
}

// The block from `from` on, in spans, as long as the sets that arrive are
// band-limited as `Air` is; returns where it stopped. With DirectAir this is
// the loop as it always was, nothing of the band limit in it. Only with
// `metered` does it sum the squared high band, for a face that shows it.
template <OutputMode mode, typename Steps, typename Air, bool metered>
std::int32_t runSpans(DavState& s, CoefficientExchange::Reader& coefficients, float** inputs, float** outputs,
                      std::int32_t from, std::int32_t frames) {
    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];
    const std::uint32_t rng = NoiseGenerator::threadState();
    const StereoLanes attack = both(s.attackCoef.load());
    const StereoLanes release = both(s.releaseCoef.load());
    Carried c = loadCarried(s, rng);
    Air air(s, c, outL, outR, from);
    typename Air::Chunk chunk;

    auto front = [&](std::int32_t i, const StageCoefficients& stage, typename Air::Span& span) {
        FrontHalf f;
        const StereoLanes noise = air.noise(c, span);
        f.dry = roundToFloat(loadSplit(inL + i, inR + i) + ditherOf(c.rngOfLast));
        f.highA = updateStage<Steps>(c.lowA, c.bandA, {f.dry, noise}, stage);
        return f;
    };
    auto back = [&](std::int32_t i, const FrontHalf& f, const StageCoefficients& stage, StereoLanes noiseGain,
                    typename Air::Span& span) {
        BackHalf b;
        b.highB = updateStage<Steps>(c.lowB, c.bandB, f.highA, stage);
        // Rise or fall, then one rounding of whichever was chosen.
        b.rect = absolute(b.highB.signal);
        if constexpr (metered) c.squares = c.squares + b.highB.signal * b.highB.signal;
        c.env = roundToFloat(selectAtLeast(b.rect, c.env, c.env + (b.rect - c.env) * attack, release * c.env));
        air.add(i, b.highB.noise, c.env, f.dry, noiseGain, span, chunk);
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
        const LoopCoefficients& k = coefficients.values();
        if ((k.bandLimited != 0) != Air::kBandLimited && i > from) break;
        const StageCoefficients stage{both(k.freqCoef), both(k.inputGain), both(k.damping)};
        const StereoLanes noiseGain = both(k.noiseGain);
        typename Air::Span span = air.startSpan(s, k, chunk);
        previous = front(i, stage, span);
        const CoefficientExchange::Reader::Watch watch = coefficients.watch();
        for (++i; i < frames && !watch.newSetWaiting(); ++i) {
            const FrontHalf current = front(i, stage, span);
            back(i - 1, previous, stage, noiseGain, span);
            previous = current;
        }
        lastBack = back(i - 1, previous, stage, noiseGain, span);
        air.endSpan(s, i, noiseGain, span, chunk);
    }

    NoiseGenerator::storeThreadState(c.rng);
    storeCarried<metered>(s, c, previous, lastBack);
    air.storeTo(s, c);
    return i;
}

// Apart from the 44.1 kHz loop: inlined beside it, it changed how the
// compiler laid out and allocated that loop, which ran 15 % slower in the
// runs measured.
template <OutputMode mode, typename Steps, bool metered>
__attribute__((noinline)) std::int32_t runBandLimitedSpans(DavState& s, CoefficientExchange::Reader& coefficients,
                                                           float** inputs, float** outputs, std::int32_t from,
                                                           std::int32_t frames) {
    return runSpans<mode, Steps, BandLimitedAir<mode>, metered>(s, coefficients, inputs, outputs, from, frames);
}

// The 44.1 kHz loop with the meter's squares, for the face that shows them,
// apart from the one without, so that that one keeps its layout.
template <OutputMode mode, typename Steps>
__attribute__((noinline)) std::int32_t runMeteredSpans(DavState& s, CoefficientExchange::Reader& coefficients,
                                                       float** inputs, float** outputs, std::int32_t from,
                                                       std::int32_t frames) {
    return runSpans<mode, Steps, DirectAir<mode>, true>(s, coefficients, inputs, outputs, from, frames);
}

// One block, with the stage arithmetic of Steps.
template <OutputMode mode, typename Steps>
void runBlock(DavState& s, float** inputs, float** outputs, std::int32_t frames) {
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
            done = metered ? runBandLimitedSpans<mode, Steps, true>(s, coefficients, inputs, outputs, done, frames)
                           : runBandLimitedSpans<mode, Steps, false>(s, coefficients, inputs, outputs, done, frames);
        else
            done = metered ? runMeteredSpans<mode, Steps>(s, coefficients, inputs, outputs, done, frames)
                           : runSpans<mode, Steps, DirectAir<mode>, false>(s, coefficients, inputs, outputs, done, frames);
    }
    s.taken = coefficients.taken();
}

}  // namespace
