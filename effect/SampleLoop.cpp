// The loop keeps the carried state of both channels in register pairs for the
// whole block and writes it back once. Every assignment is evaluated in
// double and rounded to float, as the scalar description does it, so output
// is bit-identical on every build. The only loop-carried chain that cannot be
// overlapped is a stage's own band -> low -> high -> band recurrence; the four
// stages, the envelope and the generator all run beside it.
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

// The generator advanced by two and by three draws at once, so the three
// draws of a sample hang off one multiply instead of a chain of three.
constexpr std::uint32_t kA1 = NoiseGenerator::kMultiplier;
constexpr std::uint32_t kC1 = NoiseGenerator::kIncrement;
constexpr std::uint32_t kA2 = kA1 * kA1;
constexpr std::uint32_t kC2 = kA1 * kC1 + kC1;
constexpr std::uint32_t kA3 = kA2 * kA1;
constexpr std::uint32_t kC3 = kA1 * kC2 + kC1;

struct StageState {
    StereoLanes low, band;
};

// One Chamberlin state-variable filter step for both channels. Returns the
// high-pass output.
inline StereoLanes updateStage(StageState& st, StereoLanes x, StereoLanes freqCoef,
                               StereoLanes inputGain, StereoLanes damping) {
    st.low = roundToFloat(st.low + freqCoef * st.band);
    const StereoLanes high = roundToFloat((inputGain * x - st.low) - damping * st.band);
    st.band = roundToFloat(st.band + freqCoef * high);
    return high;
}

StageState loadStage(const FilterStage& f) { return {loadPair(&f.lowL), loadPair(&f.bandL)}; }

void storeStage(FilterStage& f, const StageState& st, StereoLanes high) {
    storePair(&f.lowL, st.low);
    storePair(&f.highL, high);
    storePair(&f.bandL, st.band);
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

    const StereoLanes inputGain = both(s.inputGain);
    const StereoLanes damping = both(s.damping);
    const StereoLanes attack = both(s.attackCoef.load());
    const StereoLanes release = both(s.releaseCoef.load());

    StageState sigA = loadStage(s.sigA), sigB = loadStage(s.sigB);
    StageState noiseA = loadStage(s.noiseA), noiseB = loadStage(s.noiseB);
    StereoLanes env = lanes(s.envL, s.envR);
    StereoLanes dither{}, dry{}, noise{}, rect{};
    StereoLanes sigAHigh{}, sigBHigh{}, noiseAHigh{}, noiseBHigh{};

    for (std::int32_t i = 0; i < frames; ++i) {
        // Coefficients are read at every sample: a parameter change from
        // another thread applies from the next sample.
        const StereoLanes freqCoef = both(s.freqCoef.load());
        const StereoLanes noiseGain = both(s.noiseGain.load());

        const std::uint32_t ditherValue = NoiseGenerator::valueOf(rng * kA1 + kC1);
        const std::uint32_t leftValue = NoiseGenerator::valueOf(rng * kA2 + kC2);
        rng = rng * kA3 + kC3;
        const std::uint32_t rightValue = NoiseGenerator::valueOf(rng);

        dither = both(static_cast<float>(ditherValue * kGeneratorScale * kDitherScale -
                                         kDitherOffset));
        dry = roundToFloat(loadSplit(inL + i, inR + i) + dither);

        sigAHigh = updateStage(sigA, dry, freqCoef, inputGain, damping);
        sigBHigh = updateStage(sigB, sigAHigh, freqCoef, inputGain, damping);

        rect = absolute(sigBHigh);
        env = selectAtLeast(rect, env, roundToFloat(env + (rect - env) * attack),
                            roundToFloat(release * env));

        noise = roundToFloat(lanes(leftValue, rightValue) * both(kGeneratorScale) *
                                 both(kNoiseScale) -
                             both(kNoiseOffset));
        noiseAHigh = updateStage(noiseA, noise, freqCoef, inputGain, damping);
        noiseBHigh = updateStage(noiseB, noiseAHigh, freqCoef, inputGain, damping);

        const StereoLanes processed = noiseBHigh * noiseGain * env + dry;
        if (mode == OutputMode::kReplace)
            storeSplit(outL + i, outR + i, processed);
        else
            storeSplit(outL + i, outR + i, loadSplit(outL + i, outR + i) + processed);
    }

    threadState = rng;
    storeStage(s.sigA, sigA, sigAHigh);
    storeStage(s.sigB, sigB, sigBHigh);
    storeStage(s.noiseA, noiseA, noiseAHigh);
    storeStage(s.noiseB, noiseB, noiseBHigh);
    float pair[2];
    storePair(pair, env);
    s.envL = pair[0];
    s.envR = pair[1];
    storePair(pair, rect);
    s.rectL = pair[0];
    s.rectR = pair[1];
    storePair(pair, noise);
    s.noiseL = pair[0];
    s.noiseR = pair[1];
    storePair(pair, dry);
    s.dryL = pair[0];
    s.dryR = pair[1];
    storePair(pair, dither);
    s.ditherSample = pair[0];
}

template void runSampleLoop<OutputMode::kReplace>(DavState&, float**, float**, std::int32_t);
template void runSampleLoop<OutputMode::kAccumulate>(DavState&, float**, float**, std::int32_t);
