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

// The four lanes of one filter position: the signal path's stage and the
// noise path's stage, each for both channels. Stage A is sigA with noiseA,
// stage B is sigB with noiseB; updating a signal and a noise stage side by
// side gives the processor two independent chains to overlap.
struct FourLanes {
    StereoLanes signal, noise;
};
inline FourLanes operator+(FourLanes a, FourLanes b) { return {a.signal + b.signal, a.noise + b.noise}; }
inline FourLanes operator-(FourLanes a, FourLanes b) { return {a.signal - b.signal, a.noise - b.noise}; }
inline FourLanes operator*(FourLanes a, FourLanes b) { return {a.signal * b.signal, a.noise * b.noise}; }
inline FourLanes roundToFloat(FourLanes a) { return {roundToFloat(a.signal), roundToFloat(a.noise)}; }
inline FourLanes all(double x) { return {both(x), both(x)}; }

// The stage update: one step of Chamberlin's state-variable filter, with the
// input scaled by inputGain and the band fed back through damping. Returns
// the high-pass output.
inline FourLanes updateStage(FourLanes& low, FourLanes& band, FourLanes x, FourLanes freqCoef,
                             FourLanes inputGain, FourLanes damping) {
    low = roundToFloat(low + freqCoef * band);
    const FourLanes high = roundToFloat((inputGain * x - low) - damping * band);
    band = roundToFloat(band + freqCoef * high);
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
    // Each sample still uses the coefficients read for it.
    struct FrontHalf {  // a sample up to stage A
        FourLanes highA, freqCoef, inputGain, damping;
        StereoLanes dither, dry, noise, noiseGain;
    };
    struct BackHalf {  // the rest, as the last sample leaves it
        FourLanes highB;
        StereoLanes rect;
    };
    // Coefficients are read at every sample: a parameter change from
    // another thread applies from the next sample. They are widened to lanes
    // only when a new set arrives.
    CoefficientExchange::Reader coefficients(s.coefficients, s.taken);
    FourLanes freqCoef{}, inputGain{}, damping{};
    StereoLanes noiseGain{};
    auto widen = [&] {
        const LoopCoefficients& c = coefficients.values();
        freqCoef = all(c.freqCoef);
        inputGain = all(c.inputGain);
        damping = all(c.damping);
        noiseGain = both(c.noiseGain);
    };
    widen();
    auto front = [&](std::int32_t i) {
        FrontHalf f;
        if (coefficients.refresh()) widen();
        f.freqCoef = freqCoef;
        f.inputGain = inputGain;
        f.damping = damping;
        f.noiseGain = noiseGain;

        const std::uint32_t ditherValue = NoiseGenerator::valueOf(rng * kA1 + kC1);
        const std::uint32_t leftValue = NoiseGenerator::valueOf(rng * kA2 + kC2);
        rng = rng * kA3 + kC3;
        const std::uint32_t rightValue = NoiseGenerator::valueOf(rng);

        f.dither = both(static_cast<float>(ditherValue * kGeneratorScale * kDitherScale -
                                           kDitherOffset));
        f.dry = roundToFloat(loadSplit(inL + i, inR + i) + f.dither);
        f.noise = roundToFloat(lanesOfInts(static_cast<std::int32_t>(leftValue),
                                           static_cast<std::int32_t>(rightValue)) *
                                   both(kNoiseStep) -
                               both(kNoiseOffset));
        f.highA = updateStage(lowA, bandA, {f.dry, f.noise}, f.freqCoef, f.inputGain, f.damping);
        return f;
    };
    auto back = [&](std::int32_t i, const FrontHalf& f) {
        BackHalf b;
        b.highB = updateStage(lowB, bandB, f.highA, f.freqCoef, f.inputGain, f.damping);

        // Rise or fall, then one rounding of whichever was chosen.
        b.rect = absolute(b.highB.signal);
        env = roundToFloat(selectAtLeast(b.rect, env, env + (b.rect - env) * attack, release * env));

        const StereoLanes processed = b.highB.noise * f.noiseGain * env + f.dry;
        if (mode == OutputMode::kReplace)
            storeSplit(outL + i, outR + i, processed);
        else
            storeSplit(outL + i, outR + i, loadSplit(outL + i, outR + i) + processed);
        return b;
    };
    FrontHalf previous = front(0);
    for (std::int32_t i = 1; i < frames; ++i) {
        const FrontHalf current = front(i);
        back(i - 1, previous);
        previous = current;
    }
    const BackHalf lastBack = back(frames - 1, previous);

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
    storePair(pair, previous.noise);
    s.noiseL = pair[0], s.noiseR = pair[1];
    storePair(pair, previous.dry);
    s.dryL = pair[0], s.dryR = pair[1];
    storePair(pair, previous.dither);
    s.ditherSample = pair[0];
}

template void runSampleLoop<OutputMode::kReplace>(DavState&, float**, float**, std::int32_t);
template void runSampleLoop<OutputMode::kAccumulate>(DavState&, float**, float**, std::int32_t);
