// dav-render's parts on their own: the parameter mapping, stream headers,
// fractional-octave levels and what counts as clipped.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "effect/ParameterUnits.h"
#include "tools/render/measure/LevelPlot.h"
#include "tools/render/measure/Measurements.h"
#include "tools/render/output/StreamHeaders.h"

namespace {

TEST(ParameterMapping, EveryWholeHertzIsShownAsAsked) {
    // The cast cuts the fraction off, so a value that came back as 6999.9995 would show 6999. The
    // float chosen for each frequency must therefore map back to no less than the hertz asked for.
    for (int hz = 5000; hz <= 8000; ++hz) {
        const float value = units::freqValueForHz(hz);
        EXPECT_EQ(static_cast<int>(units::freqHzOf(value)), hz);
    }
    EXPECT_EQ(units::amountValueForDb(-20.0), 1.0f);
    EXPECT_EQ(units::amountValueForDb(-HUGE_VAL), 0.0f);
    // The amount is a linear gain relative to -20 dB: 6.0206 dB less is a factor of 10^(-6.0206 /
    // 20), or one half.
    EXPECT_NEAR(units::amountValueForDb(-26.0206), 0.5f, 1e-6);
    // Levels no float holds, or that round to the off level as a float.
    EXPECT_EQ(units::amountValueForDb(1e300), 1.0f);
    EXPECT_EQ(units::amountValueForDb(-1e300), 0.0f);
    // This double lies just above -70 but becomes exactly -70 as a float, so it must count as off.
    EXPECT_EQ(units::amountValueForDb(std::nextafter(-70.0, 0.0)), 0.0f);
    EXPECT_EQ(units::amountValueForDb(-33.3), units::amountValueForDb(static_cast<float>(-33.3)));
}

// Goes from the highest byte down. The unsigned cast keeps bytes from 0x80 up from being
// sign-extended over the others. Callers mask the result for 16-bit fields.
std::uint32_t little32(const std::string& h, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(h[at + static_cast<std::size_t>(i)]);
    return v;
}

struct HeaderCase {
    int channels, subtype;
    // RIFF header 12, fmt chunk header 8, data chunk header 8, and a fmt body of 16, 18 or 40
    // bytes: 44, 46 or 68.
    std::size_t size;
    std::uint32_t formatTag, bits;
};

TEST(StreamHeaders, WavLengthsAreAtTheirLargestAndTheFormatIsRight) {
    const HeaderCase cases[] = {
        {2, SF_FORMAT_PCM_16, 44, 1, 16},
        {2, SF_FORMAT_PCM_24, 44, 1, 24},
        {1, SF_FORMAT_FLOAT, 46, 3, 32},
        {6, SF_FORMAT_PCM_24, 68, 0xFFFE, 24},
    };
    for (const HeaderCase& c : cases) {
        const std::string h = wavStreamHeader(c.channels, 48000, c.subtype);
        // Stops here on a wrong size, since the reads below index the string from both ends.
        ASSERT_EQ(h.size(), c.size);
        EXPECT_EQ(h.substr(0, 4), "RIFF");
        EXPECT_EQ(little32(h, 4), 0xFFFFFFFFu);
        EXPECT_EQ(little32(h, 20) & 0xFFFF, c.formatTag);
        EXPECT_EQ(little32(h, 22) & 0xFFFF, static_cast<std::uint32_t>(c.channels));
        EXPECT_EQ(little32(h, 28), 48000u * static_cast<std::uint32_t>(c.channels) * c.bits / 8);
        EXPECT_EQ(h.substr(h.size() - 8, 4), "data");
        EXPECT_EQ(little32(h, h.size() - 4), 0xFFFFFFFFu);
    }
    const std::string au = auStreamHeader(2, 44100, SF_FORMAT_FLOAT);
    // The explicit 24 keeps the zero bytes, at the first of which the literal would otherwise end.
    EXPECT_EQ(au, std::string(".snd\0\0\0\x18\xFF\xFF\xFF\xFF\0\0\0\x06\0\0\xAC\x44\0\0\0\x02", 24));
}

TEST(LevelPlot, BandsNarrowerThanABinChangeSmoothlyAndWideBandsAddUp) {
    const std::vector<double> flat(2049, 1.0);
    std::vector<double> centres;
    for (double hz = 20; hz < 200; hz *= std::pow(2.0, 1.0 / 24)) centres.push_back(hz);
    // At 20 Hz a sixth of an octave is about 2.3 Hz wide against bins of 11.7 Hz, so counting
    // whole bins would make the levels jump. On a flat spectrum they must grow as the centres do.
    const std::vector<double> levels = fractionalOctaveLevels(flat, 11.71875, centres, 1.0 / 6);
    for (std::size_t i = 1; i < levels.size(); ++i)
        EXPECT_NEAR(levels[i] / levels[i - 1], std::pow(2.0, 1.0 / 24), 1e-9) << "at " << centres[i] << " Hz";
    // An octave from 1 to 2 kHz of a flat spectrum holds 1000 Hz worth of bins.
    EXPECT_NEAR(fractionalOctaveLevels(flat, 10.0, {std::sqrt(2.0) * 1000}, 1.0)[0], 100.0, 1e-9);
}

TEST(SampleStats, ClippedIsWhatTheIntegerFormatCannotHold) {
    SampleStats sixteen(16), floating(0);
    // Times 32768, 32767.4 rounds to 32767 and fits, and -1.0 is exactly the smallest integer.
    // 32767.6, 1.0, -32768.6 and -2.0 pass the ends, which makes four.
    const float samples[] = {0.5f, 32767.4f / 32768, 32767.6f / 32768, 1.0f, -1.0f, -32768.6f / 32768, -2.0f, NAN};
    sixteen.add(samples, 8);
    floating.add(samples, 8);
    EXPECT_EQ(sixteen.clipped, 4);
    EXPECT_EQ(floating.clipped, 0);
    EXPECT_EQ(sixteen.firstNonFinite, 7);
    // The peak is a magnitude, taken here from -2.0, and the NaN after it does not disturb it.
    EXPECT_EQ(sixteen.peak, 2.0);
}

}  // namespace
