// The loop keeps the carried state of both channels in register pairs for the
// whole block and writes it back once. Every assignment is evaluated in
// double and rounded to float, as the scalar description does it, so output
// is bit-identical on every build. The only loop-carried chain that cannot be
// overlapped is a stage's own band -> low -> high -> band recurrence; the
// other stages, the envelope and the generator all run beside it, so a
// block costs little more than that one chain (see bench/).
#include "effect/SampleLoop.h"

#include "effect/DavState.h"
#include "effect/NoiseGenerator.h"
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

// The right channel's member follows the left's in the record.
FourLanes loadLanes(const FilterStage& signal, const FilterStage& noise, float FilterStage::*left) {
    return {loadPair(&(signal.*left)), loadPair(&(noise.*left))};
}

void storeLanes(FilterStage& signal, FilterStage& noise, float FilterStage::*left, FourLanes a) {
    storePair(&(signal.*left), a.signal);
    storePair(&(noise.*left), a.noise);
}

}  // namespace

template <OutputMode mode>
void runSampleLoop(DavState& s, float** inputs, float** outputs, std::int32_t frames) {
    if (frames <= 0) return;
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
    auto front = [&](std::int32_t i, const StageCoefficients& stage) {
        FrontHalf f;
        rngOfLast = rng;
        const std::uint32_t rightValue = NoiseGenerator::valueOf(rng = rng * kA3 + kC3);
        f.dry = roundToFloat(loadSplit(inL + i, inR + i) + ditherOf(rngOfLast));
        f.highA = updateStage(lowA, bandA, {f.dry, noiseOf(rngOfLast, rightValue)}, stage);
        return f;
    };
    auto back = [&](std::int32_t i, const FrontHalf& f, const StageCoefficients& stage,
                    StereoLanes noiseGain) {
        BackHalf b;
        b.highB = updateStage(lowB, bandB, f.highA, stage);

        // Rise or fall, then one rounding of whichever was chosen.
        b.rect = absolute(b.highB.signal);
        env = roundToFloat(selectAtLeast(b.rect, env, env + (b.rect - env) * attack, release * env));

        const StereoLanes processed = b.highB.noise * noiseGain * env + f.dry;
        if (mode == OutputMode::kReplace)
            storeSplit(outL + i, outR + i, processed);
        else
            storeSplit(outL + i, outR + i, loadSplit(outL + i, outR + i) + processed);
        return b;
    };

    // The coefficients are read at every sample: a parameter change from
    // another thread applies from the next sample. The block runs in spans
    // over which they stay the same (as a rule the whole block), so within a
    // span they are constants; at the end of a span the sample in flight is
    // finished with the coefficients it started with.
    CoefficientExchange::Reader coefficients(s.coefficients, s.taken);
    FrontHalf previous;
    BackHalf lastBack;
    std::int32_t i = 0;
    while (i < frames) {
        coefficients.refresh();
        const LoopCoefficients& c = coefficients.values();
        const StageCoefficients stage{both(c.freqCoef), both(c.inputGain), both(c.damping)};
        const StereoLanes noiseGain = both(c.noiseGain);
        previous = front(i, stage);
        for (++i; i < frames && !coefficients.newSetWaiting(); ++i) {
            const FrontHalf current = front(i, stage);
            back(i - 1, previous, stage, noiseGain);
            previous = current;
        }
        lastBack = back(i - 1, previous, stage, noiseGain);
    }

    threadState = rng;
    s.taken = coefficients.taken();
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
}

template void runSampleLoop<OutputMode::kReplace>(DavState&, float**, float**, std::int32_t);
template void runSampleLoop<OutputMode::kAccumulate>(DavState&, float**, float**, std::int32_t);
