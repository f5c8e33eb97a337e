#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "effect/BandLimit.h"
#include "effect/SectionPairs.h"

namespace {

const double kRates[] = {48000, 88200, 96000, 176400, 192000, 352800, 384000, 768000, 1536000};

// A section's response at `hz`, from the numbers the loop runs on: with
// y = x + s1, s1' = (c - a1) x + s2 - a1 s1, s2' = (1 - a2) x - a2 s1 it
// is (1 + (a1 + (c - a1))/z + (a2 + (1 - a2))/z^2) / (1 + a1/z + a2/z^2).
double sectionGain(const BandLimitSection& s, double hz, double rate) {
    const std::complex<double> zInverse = std::polar(1.0, -2.0 * M_PI * hz / rate);
    const std::complex<double> numerator =
        1.0 + (s.a1 + s.cMinusA1) * zInverse + (s.a2 + s.oneMinusA2) * zInverse * zInverse;
    const std::complex<double> denominator = 1.0 + s.a1 * zInverse + s.a2 * zInverse * zInverse;
    return std::abs(numerator / denominator);
}

double limitGainDb(const BandLimit& limit, double hz, double rate) {
    double gain = limit.gain;
    for (const BandLimitSection& s : limit.sections) gain *= sectionGain(s, hz, rate);
    return 20.0 * std::log10(gain);
}

}  // namespace

// The 44.1 kHz air ends at 22.05 kHz: at every rate above, the limit passes
// it flat to 21.5 kHz (between the ripple's -0.1 dB and 0 dB), its power
// half at 22.05 kHz, and holds what lies from 24.6 kHz up 55 dB down; at
// 44.1 kHz and below, and at rates no host runs, there is none.
TEST(BandLimit, PassesTheAirToItsEndAt22KilohertzAndNothingFrom25AtEveryRate) {
    for (double rate : kRates) {
        BandLimit limit;
        ASSERT_TRUE(designBandLimit(rate, limit)) << rate;
        double lowest = 0.0, highest = -1e9, stop = -1e9;
        for (double hz = 0.0; hz <= 21500.0; hz += 25.0) {
            const double db = limitGainDb(limit, hz, rate);
            lowest = std::fmin(lowest, db), highest = std::fmax(highest, db);
        }
        for (double hz = 24600.0; hz < rate / 2; hz *= 1.002) stop = std::fmax(stop, limitGainDb(limit, hz, rate));
        EXPECT_NEAR(limitGainDb(limit, 22050.0, rate), -3.0103, 0.0001) << rate << " Hz";
        EXPECT_GE(lowest, -0.1001) << rate << " Hz";
        EXPECT_LE(highest, 0.0001) << rate << " Hz";
        EXPECT_LE(stop, -54.99) << rate << " Hz";
    }
    BandLimit none;
    for (double rate : {1.0, 22050.0, 44100.0, 1536001.0, 1e300, -96000.0, std::nan("")})
        EXPECT_FALSE(designBandLimit(rate, none)) << rate;
}

// The loop's pairs of sections give, bit for bit, the four float sections
// one after another two samples late, however the calls split the stream:
// the state put back in the record between calls is all there is.
TEST(BandLimit, PairsGiveTheSectionsInTurnTwoSamplesLate) {
    for (double rate : {48000.0, 96000.0, 768000.0}) {
        BandLimit limit;
        ASSERT_TRUE(designBandLimit(rate, limit));
        std::mt19937 random(7);
        std::uniform_real_distribution<double> uniform(-1.0, 1.0);
        const int total = 20000;
        std::vector<double> air(2 * total);
        for (double& x : air) x = uniform(random);
        for (int i = 4000; i < 5000; ++i) air[i] *= 1e-9;  // quiet
        for (int i = 6000; i < 6500; ++i) air[i] *= 1e4;   // loud

        // The plain float cascade, channel by channel.
        std::vector<float> expected(2 * total);
        for (int channel = 0; channel < 2; ++channel) {
            float s1[kBandLimitSections] = {}, s2[kBandLimitSections] = {};
            for (int i = 0; i < total; ++i) {
                float x = static_cast<float>(air[2 * i + channel]);
                for (int k = 0; k < kBandLimitSections; ++k) {
                    const BandLimitSection& c = limit.sections[k];
                    const float old = s1[k];
                    s1[k] = (static_cast<float>(c.cMinusA1) * x + s2[k]) - static_cast<float>(c.a1) * old;
                    s2[k] = static_cast<float>(c.oneMinusA2) * x - static_cast<float>(c.a2) * old;
                    x = x + old;
                }
                expected[2 * i + channel] = x;
            }
        }

        SectionPairsState record;
        LoopSection sections[kBandLimitSections];
        for (int k = 0; k < kBandLimitSections; ++k) sections[k] = loopSection(limit.sections[k]);
        std::vector<double> actual(2 * total);
        for (int at = 0; at < total;) {
            const int n = std::min(total - at, std::uniform_int_distribution<int>(1, 300)(random));
            SectionPairs pairs(sections, record);
            for (int i = at; i < at + n; ++i) storeDoubles(&actual[2 * i], pairs.step(loadDoubles(&air[2 * i])));
            pairs.storeTo(record);
            at += n;
        }
        EXPECT_EQ(actual[0], 0.0) << rate;
        EXPECT_EQ(actual[1], 0.0) << rate;
        EXPECT_EQ(actual[2], 0.0) << rate;
        EXPECT_EQ(actual[3], 0.0) << rate;
        int mismatches = 0;
        for (int i = 2; i < total; ++i)
            for (int channel = 0; channel < 2; ++channel)
                if (actual[2 * i + channel] != static_cast<double>(expected[2 * (i - 2) + channel]) &&
                    ++mismatches <= 5)
                    ADD_FAILURE() << rate << " Hz, sample " << i << ", channel " << channel << ": "
                                  << actual[2 * i + channel] << " against " << expected[2 * (i - 2) + channel];
        EXPECT_EQ(mismatches, 0) << rate << " Hz";
    }
}
