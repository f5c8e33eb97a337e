// Dav must sound the same at every sample rate a host may run, and stay safe
// at every rate it may be handed.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

#include "effect/Coefficients.h"
#include "effect/DavCore.h"
#include "effect/MatchedStage.h"
#include "host_binding/Opcodes.h"
#include "support/AirMeasurement.h"
#include "support/PluginFixture.h"
#include "support/Signals.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// |H| of one stage at `hz`, straight from its three steps: low' = low + f
// band, high = g x - low' - d band, band' = band + f high, as z-transforms.
double stageMagnitude(double f, double g, double d, double hz, double rate) {
    const std::complex<double> zInv = std::polar(1.0, -2.0 * kPi * hz / rate);
    const std::complex<double> diff = 1.0 - zInv;
    return std::abs(g * diff * diff / (1.0 + (f * f + d * f - 2.0) * zInv + (1.0 - d * f) * zInv * zInv));
}

TEST(MatchedStage, At44100ItIsTheOriginalStage) {
    for (double corner : {5000.0, 6500.0, 8000.0, 9500.0}) {
        MatchedStage m;
        ASSERT_TRUE(matchStage(corner, 44100.0, m)) << corner;
        EXPECT_NEAR(m.freqCoef, 2.0 * std::sin(static_cast<double>(3.14159f) * corner / 44100.0), 1e-9);
        EXPECT_NEAR(m.damping, 0.7f, 1e-12);
        EXPECT_NEAR(m.gain, 0.7f, 1e-12);
    }
}

// Each stage, as the loop runs it (coefficients rounded to float), keeps the
// 44.1 kHz magnitude from 1 kHz to 20 kHz, or to 0.45 x the rate below that.
TEST(MatchedStage, EveryRateKeepsThe44100Response) {
    for (double rate : {12500.0, 16000.0, 22050.0, 32000.0, 48000.0, 88200.0, 96000.0, 176400.0,
                        192000.0, 384000.0}) {
        for (float freq = 0.0f; freq <= 1.0f; freq += 0.125f) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, FREQ " << freq);
            const double corner = 3000.0 * freq + 5000.0;
            if (corner >= 0.4 * rate) continue;  // fading out, below
            const LoopCoefficients c = deriveCoefficients(freq, 0.0f, static_cast<float>(rate)).loop;
            const double f44 = 2.0 * std::sin(static_cast<double>(3.14159f) * corner / 44100.0);
            const double top = std::fmin(20000.0, 0.45 * rate);
            double worst = 0.0;
            for (double hz = 1000.0; hz <= top; hz *= 1.01) {
                const double db = 20.0 * std::log10(stageMagnitude(c.freqCoef, c.inputGain, c.damping, hz, rate) /
                                                    stageMagnitude(f44, 0.7, 0.7, hz, 44100.0));
                worst = std::fmax(worst, std::fabs(db));
            }
            EXPECT_LT(worst, 0.3) << "dB off the 44.1 kHz response";
            EXPECT_LT(c.freqCoef * c.freqCoef + 2.0 * c.damping * c.freqCoef, 3.9) << "near instability";
        }
    }
}

// At 44.1 kHz the coefficients are the original design's, bit for bit.
TEST(MatchedStage, At44100EveryFreqAndAmountKeepsTheOriginalCoefficients) {
    for (int i = 0; i <= 1000; ++i) {
        const float freq = static_cast<float>(i) / 1000.0f;
        for (float amount : {0.0f, 0.001f, 0.37f, 1.0f}) {
            const Coefficients c = deriveCoefficients(freq, amount, 44100.0f);
            const float hz = static_cast<float>(3000.0 * freq + 5000.0);
            ASSERT_EQ(c.loop.freqCoef, static_cast<float>(2.0 * std::sin(static_cast<double>(3.14159f) * hz / 44100.0)));
            ASSERT_EQ(c.loop.inputGain, 0.7f);
            ASSERT_EQ(c.loop.damping, 0.7f);
            const float gain = static_cast<float>(static_cast<double>(0.1f) * amount);
            ASSERT_EQ(c.loop.noiseGain,
                      static_cast<float>(static_cast<double>(gain) * static_cast<float>(1.5 - 0.5 * freq)));
        }
    }
}

// AMOUNT only scales the noise: what FREQ and the rate set stays bit for bit
// (no refit), and the noise gain is the one the whole derivation gives.
TEST(MatchedStage, AmountChangesOnlyTheNoiseGain) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 768000.0f}) {
        DavCore core(rate);
        core.setParameter(DavCore::kFreq, 0.37f);
        LoopCoefficients expected = core.state().loop();
        for (float amount : {0.25f, 1.0f, 0.0f, 0.6f}) {
            core.setParameter(DavCore::kAmount, amount);
            expected.noiseGain = deriveCoefficients(0.37f, amount, rate).loop.noiseGain;
            const LoopCoefficients set = core.state().loop();
            EXPECT_EQ(std::memcmp(&set, &expected, sizeof set), 0) << rate << " Hz, AMOUNT " << amount;
        }
    }
}

// Between the corners of its table (every 25 Hz from 5000 to 8000 Hz), a
// FREQ's stage is interpolated: as the loop runs it, within 0.002 dB of the
// stage fitted for that corner itself, from 1 kHz to 20 kHz (or 0.45 x the
// rate below that).
TEST(MatchedStage, StagesBetweenTheTablesCornersKeepTheirOwnFit) {
    for (double rate : {22050.0, 48000.0, 96000.0, 192000.0, 768000.0}) {
        double worst = 0.0;
        int compared = 0;
        for (float freq = 0.0f; freq <= 1.0f; freq += 0.0013f) {
            const LoopCoefficients c = deriveCoefficients(freq, 1.0f, static_cast<float>(rate)).loop;
            const double corner = deriveCoefficients(freq, 1.0f, static_cast<float>(rate)).freqHz;
            MatchedStage own;
            if (!matchStage(corner, rate, own)) continue;
            const float f = static_cast<float>(own.freqCoef), g = static_cast<float>(own.gain),
                        d = static_cast<float>(own.damping);
            for (double hz = 1000.0; hz <= std::fmin(20000.0, 0.45 * rate); hz *= 1.02)
                worst = std::fmax(worst, std::fabs(20.0 * std::log10(stageMagnitude(c.freqCoef, c.inputGain, c.damping, hz, rate) /
                                                                       stageMagnitude(f, g, d, hz, rate))));
            ++compared;
        }
        EXPECT_GT(compared, 700) << rate << " Hz";
        EXPECT_LT(worst, 0.002) << rate << " Hz: dB off the corner's own fit";
    }
}

// An instance's coefficients are the derivation's, bit for bit, for every
// FREQ (on the table's corners, between them, beyond 0 to 1) after every
// rate change: its table always belongs to its rate.
TEST(MatchedStage, AnInstanceKeepsTheDerivationsCoefficientsThroughRateChanges) {
    const float freqs[] = {0.0f, 0.5f, 1.0f, 0.37f, 0.8001f, 0.99999f, 1e-7f, -0.3f, 1.2f, 2.5f, -40.0f, NAN};
    DavCore core(44100.0f);
    core.setParameter(DavCore::kAmount, 0.8f);
    for (float rate : {96000.0f, 48000.0f, 768000.0f, 22050.0f, 44100.0f, 192000.0f, 12500.0f, 96000.0f}) {
        core.setSampleRate(rate);
        for (float freq : freqs) {
            core.setParameter(DavCore::kFreq, freq);
            const LoopCoefficients expected = deriveCoefficients(freq, 0.8f, rate).loop;
            const LoopCoefficients set = core.state().loop();
            EXPECT_EQ(std::memcmp(&set, &expected, sizeof set), 0) << rate << " Hz, FREQ " << freq;
        }
    }
}

using SampleRates = PluginTest;

// What a listener hears and a meter reads, against 44.1 kHz, for pink noise
// and a drum loop band-limited to 20 kHz (the same signal at every rate) and
// full-scale white noise, AMOUNT -20 dB: the air per third octave from the
// corner to 20 kHz within 0.5 dB (1 dB for the 20 kHz band); above 48 kHz,
// its power above 24 kHz (where 44.1 kHz has none) 30 dB below its power
// from 5 to 20 kHz; the loudness it adds within 10 % or 0.02 LU; for each
// signal and FREQ, the output's true peak at most 0.5 dB higher. A peak is
// the top of a noise: a quarter second's scatters by more than half a
// decibel at 44.1 kHz itself from one noise to the next, so the peaks
// compared are means over quarter seconds. The true peak is the signal's
// interpolated through its spectrum, not libebur128's: at 44.1 kHz its
// four-times interpolator reads low near 22 kHz, where the air is strongest
// (by up to 0.9 dB on the air alone, 0.1 dB on the dry white noise), and
// would hold the other rates to peaks below the ones 44.1 kHz really has;
// bench/air-by-rate.sh prints both.
struct AirAtRate {
    std::vector<air::Band> bands;
    double ultrasonicDb, addedLu;
    std::vector<double> peaksDb;  // each quarter second's true peak
};

class SampleRateAir : public PluginTest {
protected:
    AirAtRate measure(double rate, float freq, const std::vector<float>& input);
};

AirAtRate SampleRateAir::measure(double rate, float freq, const std::vector<float>& input) {
    air::Render out;
    inFreshThread([&] {
        auto dav = instantiate();
        out = air::render(*dav, rate, freq, 1.0f, input);
    });
    air::Render added = out;
    for (std::size_t i = 0; i < input.size(); ++i) added.left[i] -= input[i], added.right[i] -= input[i];
    const air::AirSpectra spectra(added, rate);
    AirAtRate m{air::airBands(spectra, freq), air::ultrasonicDb(spectra),
                air::loudness(out, rate) - air::loudness({input, input}, rate), {}};
    const auto window = static_cast<std::size_t>(rate / 4);
    for (std::size_t at = 0; at + window <= input.size(); at += window)
        m.peaksDb.push_back(20.0 * std::log10(air::truePeak({{out.left.begin() + at, out.left.begin() + at + window},
                                                              {out.right.begin() + at, out.right.begin() + at + window}},
                                                             rate)));
    return m;
}

TEST_F(SampleRateAir, PerBandLoudnessAndPeakMatch44100) {
    const double rates[] = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000, 768000};
    const float freqs[] = {0.0f, 0.5f, 1.0f};
    enum Signal { kPink, kDrums, kWhite };
    for (Signal signal : {kPink, kDrums, kWhite}) {
        // Per FREQ, 44.1 kHz's figures; per rate, the sum of its peaks' excess.
        std::vector<AirAtRate> reference(std::size(freqs));
        for (double rate : rates) {
            const std::vector<float> input = signal == kPink    ? air::pinkNoise(rate, 2.0, 5)
                                             : signal == kDrums ? air::drumLoop(rate, 3.0, 11)
                                                                : air::whiteNoise(rate, 3.0, 7);
            for (std::size_t f = 0; f < std::size(freqs); ++f) {
                SCOPED_TRACE(testing::Message() << "signal " << signal << ", FREQ " << freqs[f] << ", " << rate << " Hz");
                const AirAtRate m = measure(rate, freqs[f], input);
                if (rate == 44100.0) {
                    ASSERT_GE(m.bands.size(), 3u);
                    reference[f] = m;
                    continue;
                }
                const AirAtRate& ref = reference[f];
                ASSERT_EQ(m.bands.size(), ref.bands.size());
                for (std::size_t b = 0; b < m.bands.size(); ++b)
                    EXPECT_NEAR(m.bands[b].levelDb, ref.bands[b].levelDb, m.bands[b].centreHz > 19000.0 ? 1.0 : 0.5)
                        << m.bands[b].centreHz << " Hz band";
                if (rate > 48000.0) {
                    EXPECT_LT(m.ultrasonicDb, -30.0) << "dB of the air above 24 kHz";
                }
                EXPECT_NEAR(m.addedLu, ref.addedLu, std::fmax(0.1 * std::fabs(ref.addedLu), 0.02)) << "LU added";
                double peakExcess = 0.0;
                for (std::size_t k = 0; k < m.peaksDb.size(); ++k) peakExcess += m.peaksDb[k] - ref.peaksDb[k];
                peakExcess /= static_cast<double>(m.peaksDb.size());
                EXPECT_LE(peakExcess, 0.5) << "dB mean true peak over 44.1 kHz's";
            }
        }
    }
}

std::vector<float> whiteNoise(std::size_t frames) {
    std::vector<float> x(frames);
    std::uint32_t r = 12345;
    for (float& v : x) {
        r = r * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<double>(r >> 8) / 8388608.0 - 1.0);
    }
    return x;
}

double outputPeak(PluginInstance& dav, double rate, float freq, const std::vector<float>& input) {
    const air::Render added = air::addedAir(dav, rate, freq, 1.0f, input);
    double peak = 0.0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const double l = added.left[i] + static_cast<double>(input[i]);
        const double r = added.right[i] + static_cast<double>(input[i]);
        if (!std::isfinite(l) || !std::isfinite(r)) return std::numeric_limits<double>::infinity();
        peak = std::fmax(peak, std::fmax(std::fabs(l), std::fabs(r)));
    }
    return peak;
}

// Below 44.1 kHz the corner nears or passes half the rate: one second of
// full-scale white noise with AMOUNT at full must stay finite and peak no
// more than 1 dB above what 44.1 kHz gives.
TEST_F(SampleRates, LowRatesStayFiniteAndWithinADecibelOf44100sPeak) {
    for (float freq : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        auto reference = instantiate();
        const double peak44 = outputPeak(*reference, 44100.0, freq, whiteNoise(44100));
        for (double rate : {1000.0, 4000.0, 8000.0, 11025.0, 16000.0, 22050.0, 32000.0}) {
            auto dav = instantiate();
            const double peak = outputPeak(*dav, rate, freq, whiteNoise(static_cast<std::size_t>(rate)));
            EXPECT_LE(peak, peak44 * std::pow(10.0, 1.0 / 20.0))
                << rate << " Hz, FREQ " << freq << ": peak " << peak << " against " << peak44;
        }
    }
}

// Where the corner reaches half the rate the air is gone: the output is the
// same, bit for bit, as with AMOUNT off.
TEST_F(SampleRates, NoAirWhereTheCornerPassesHalfTheRate) {
    const std::vector<float> input = whiteNoise(4000);
    for (const auto& setting : {std::pair{10000.0, 0.0f}, {16000.0, 1.0f}, {12000.0, 0.4f}, {44100.0, 6.0f}}) {
        const double rate = setting.first;
        const float freq = setting.second;
        std::vector<float> withAir, without;
        inFreshThread([&] {
            auto dav = instantiate();
            withAir = air::addedAir(*dav, rate, freq, 1.0f, input).left;
        });
        inFreshThread([&] {
            auto dav = instantiate();
            without = air::addedAir(*dav, rate, freq, 0.0f, input).left;
        });
        EXPECT_EQ(withAir, without) << rate << " Hz, FREQ " << freq;
    }
}

// Any positive rate a host may hand over and any FREQ, however far out:
// full-scale noise in, AMOUNT full, finite out.
TEST_F(SampleRates, EveryRateAndFreqGivesFiniteOutput) {
    const float inf = std::numeric_limits<float>::infinity();
    const float rates[] = {1e-30f, 1.0f, 3.0f, 100.0f, 2000.0f, 9999.0f, 10001.0f, 12500.0f, 17777.0f,
                           20000.0f, 44099.0f, 44101.0f, 1e6f, 1e8f, 3e38f};
    const float freqs[] = {0.0f, 0.5f, 1.0f, -1.4f, 1.7f, -10.0f, 10.0f, -1e30f, 1e30f, -inf, inf,
                           std::numeric_limits<float>::quiet_NaN()};
    const std::vector<float> input = whiteNoise(3000);
    for (float rate : rates) {
        auto dav = instantiate();
        for (float freq : freqs) {
            const double peak = outputPeak(*dav, rate, freq, input);
            ASSERT_TRUE(std::isfinite(peak)) << rate << " Hz, FREQ " << freq;
        }
    }
}

}  // namespace
