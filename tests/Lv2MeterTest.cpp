// The LV2 face's meters: the RMS of the air being added and of the input's
// high band (which the air follows), in dBFS over about 300 ms, always a
// finite number between the floor and the ceiling; Dav Mono's of its one
// channel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Lv2Host.h"
#include "effect/DavCore.h"
#include "effect/ParameterUnits.h"
#include "lv2/LevelMeter.h"
#include "support/Signals.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A sine of amplitude `peak`, fed to a meter in blocks of `block` frames for
// `seconds` after `silence` seconds of silence; the reading at the end.
double sineReading(double rate, std::size_t block, double peak, double seconds, double silence = 0.0) {
    LevelMeter meter(rate);
    const auto silent = static_cast<std::size_t>(silence * rate), frames = static_cast<std::size_t>(seconds * rate);
    for (std::size_t at = 0; at < silent; at += block) meter.add(0.0, static_cast<std::uint32_t>(block), 2);
    for (std::size_t at = 0; at < frames; at += block) {
        double squares = 0.0;
        for (std::size_t i = at; i < at + block; ++i) {
            const double x = peak * std::sin(2.0 * kPi * 1000.0 * static_cast<double>(i) / rate);
            squares += 2.0 * x * x;  // both channels
        }
        meter.add(squares, static_cast<std::uint32_t>(block), 2);
    }
    return meter.dbfs();
}

// A steady sine reads its RMS (a full-scale sine -3 dBFS) whatever the
// blocks; from silence it has come within 2 dB (1 - 1/e of the power) after
// 300 ms; beyond the ceiling it reads the ceiling.
TEST(LevelMeter, ASteadySineReadsItsRmsAndASwitchOnTakesAbout300Ms) {
    for (double rate : {44100.0, 96000.0})
        for (std::size_t block : {30u, 441u, 4800u}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, blocks of " + std::to_string(block));
            EXPECT_NEAR(sineReading(rate, block, 1.0, 3.0), -3.0103, 0.01);
            EXPECT_NEAR(sineReading(rate, block, 0.01, 3.0), -43.0103, 0.01);
            // The blocks end at or just past 300 ms.
            const double ran = std::ceil(LevelMeter::kSeconds * rate / block) * block / rate;
            EXPECT_NEAR(sineReading(rate, block, 0.01, LevelMeter::kSeconds, 1.0),
                        -43.0103 + 10.0 * std::log10(1.0 - std::exp(-ran / LevelMeter::kSeconds)), 0.05);
            EXPECT_LT(ran, 1.2 * LevelMeter::kSeconds);
            EXPECT_EQ(sineReading(rate, block, 100.0, 1.0), LevelMeter::kCeilingDb);
        }
}

TEST(LevelMeter, SilenceAndSquaresThatAreNoNumberReadTheFloor) {
    LevelMeter meter(48000.0);
    EXPECT_EQ(meter.dbfs(), LevelMeter::kFloorDb);
    meter.add(0.0, 512, 2);
    EXPECT_EQ(meter.dbfs(), LevelMeter::kFloorDb);
    for (double squares : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        meter.add(512.0, 512, 2);
        meter.add(squares, 512, 2);
        EXPECT_EQ(meter.dbfs(), LevelMeter::kFloorDb) << squares;
        meter.add(512.0, 512, 2);  // and it moves on from there
        EXPECT_GT(meter.dbfs(), -20.0f);
    }
}

// Through the face: AMOUNT -20 dB against -30 dB reads 10 dB more air, the
// reading is the RMS of what listening outputs, the sound is the same with
// the meter connected or not, and bypassed the air falls to the floor.
struct MeterRun {
    float reading = NAN;
    std::vector<float> left;   // the output
    double tailRms = 0.0;      // of the output's last second, every channel
    float replayed = NAN;      // a meter fed each block's squares of the output, every channel
    bool allFinite = true;     // every reading on the way
};

class Lv2Meter : public Lv2EachPlugin {
protected:
    MeterRun meterRun(double rate, float amount, bool listen, bool meter, float enabled = 1.0f, float level = 0.5f);
    float highReading(double rate, double hz, double peak, float corner, float amount = -20.0f, float enabled = 1.0f);
};
DAV_FOR_EACH_LV2_PLUGIN(Lv2Meter);

MeterRun Lv2Meter::meterRun(double rate, float amount, bool listen, bool meter, float enabled, float level) {
    MeterRun r;
    inFreshThread([&] {
        const std::size_t block = 500, frames = static_cast<std::size_t>(3.0 * rate) / block * block;
        const StereoBuffer music = musicLike(frames, level);
        Lv2Plugin p(rate, block, plugin());
        if (!meter) p.connect(lv2port::kAirLevel, nullptr);
        p.freq = 6000.0f, p.amount = amount, p.listen = listen ? 1.0f : 0.0f, p.enabled = enabled;
        double squares = 0.0;
        LevelMeter replay(rate);
        for (std::size_t at = 0; at < frames; at += block) {
            p.input(music, at);
            p.run();
            r.allFinite = r.allFinite && std::isfinite(p.airLevel);
            r.left.insert(r.left.end(), p.out.left.begin(), p.out.left.end());
            double blockSquares = 0.0;
            for (float x : p.written()) blockSquares += double(x) * x;
            replay.add(blockSquares, static_cast<std::uint32_t>(block), channels());
            if (at >= frames - static_cast<std::size_t>(rate)) squares += blockSquares;
        }
        r.reading = p.airLevel;
        r.replayed = replay.dbfs();
        r.tailRms = 10.0 * std::log10(squares / (channels() * rate));
    });
    return r;
}

TEST_P(Lv2Meter, TheAirMeterReadsTheLevelOfWhatDavAdds) {
    for (double rate : {44100.0, 96000.0}) {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        const MeterRun loud = meterRun(rate, -20.0f, true, true), quiet = meterRun(rate, -30.0f, true, true);
        EXPECT_TRUE(loud.allFinite && quiet.allFinite);
        EXPECT_NEAR(loud.reading, loud.tailRms, 1.0);
        // Listening, the output is the air: the meter of exactly the channels heard.
        EXPECT_NEAR(loud.reading, loud.replayed, 0.001);
        EXPECT_NEAR(quiet.reading, quiet.replayed, 0.001);
        EXPECT_NEAR(loud.reading - quiet.reading, 10.0, 0.5);
        EXPECT_GT(loud.reading, LevelMeter::kFloorDb + 30.0);
        EXPECT_EQ(meterRun(rate, -20.0f, false, true).left, meterRun(rate, -20.0f, false, false).left)
            << "the meter changes the sound";
        EXPECT_EQ(meterRun(rate, -20.0f, false, true, 0.0f).reading, LevelMeter::kFloorDb) << "bypassed";
        EXPECT_EQ(meterRun(rate, -20.0f, false, true, 1.0f, 0.0f).reading, LevelMeter::kFloorDb) << "silence";
    }
}

// The high band's meter after two seconds of a sine of `hz` and `peak` on
// both channels, FREQ at `corner`.
float Lv2Meter::highReading(double rate, double hz, double peak, float corner, float amount, float enabled) {
    float reading = NAN;
    inFreshThread([&] {
        const std::size_t block = 500;
        Lv2Plugin p(rate, block, plugin());
        p.freq = corner, p.amount = amount, p.enabled = enabled;
        for (std::size_t at = 0; at < static_cast<std::size_t>(2.0 * rate); at += block) {
            for (std::size_t i = 0; i < block; ++i)
                p.in.left[i] = p.in.right[i] =
                    static_cast<float>(peak * std::sin(2.0 * kPi * hz * static_cast<double>(at + i) / rate));
            p.run();
        }
        reading = p.highLevel;
    });
    return reading;
}

// The effect core's own high band for the same sine: its RMS over the last
// second in dBFS, from the squares the core sums.
double coreHighBand(double rate, double hz, double peak, float corner) {
    DavCore core(static_cast<float>(rate));
    core.meterHighBand(true);
    core.setParameter(DavCore::kFreq, units::freqValueForHz(corner));
    const std::size_t block = 500, frames = static_cast<std::size_t>(2.0 * rate) / block * block;
    StereoBuffer in(block), out(block);
    double squares = 0.0;
    for (std::size_t at = 0; at < frames; at += block) {
        for (std::size_t i = 0; i < block; ++i)
            in.left[i] = in.right[i] =
                static_cast<float>(peak * std::sin(2.0 * kPi * hz * static_cast<double>(at + i) / rate));
        core.processReplacing(in.channels(), out.channels(), static_cast<std::int32_t>(block));
        if (at >= frames - static_cast<std::size_t>(rate)) squares += core.highBandSquares(0) + core.highBandSquares(1);
    }
    return 10.0 * std::log10(squares / (2.0 * rate));
}

// The meter reads the core's high band (both channels alike, so Dav Mono's
// one reads it too); far below the corner it reads little; it follows the
// input, not AMOUNT or the bypass (the filters keep running).
TEST_P(Lv2Meter, TheHighBandMeterReadsTheInputAboveTheCorner) {
    for (double rate : {44100.0, 96000.0}) {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        const float high = highReading(rate, 15000.0, 0.5, 5000.0f);
        EXPECT_NEAR(high, coreHighBand(rate, 15000.0, 0.5, 5000.0f), 0.05);
        EXPECT_NEAR(highReading(rate, 6000.0, 0.3, 7000.0f), coreHighBand(rate, 6000.0, 0.3, 7000.0f), 0.05);
        EXPECT_NEAR(high - highReading(rate, 15000.0, 0.05, 5000.0f), 20.0, 0.05);
        EXPECT_LT(highReading(rate, 300.0, 0.5, 5000.0f), high - 40.0f);
        EXPECT_LT(highReading(rate, 6000.0, 0.5, 8000.0f), highReading(rate, 6000.0, 0.5, 5000.0f) - 3.0f);
        EXPECT_NEAR(highReading(rate, 15000.0, 0.5, 5000.0f, -70.0f), high, 0.01) << "AMOUNT off";
        EXPECT_NEAR(highReading(rate, 15000.0, 0.5, 5000.0f, -20.0f, 0.0f), high, 0.01) << "bypassed";
        EXPECT_EQ(highReading(rate, 15000.0, 0.0, 5000.0f), LevelMeter::kFloorDb) << "silence";
    }
}


// Only a core asked to meter sums the squares (the VST 2.x face shows no
// meter and does not pay for it), and metering changes no output bit, at
// 44.1 kHz and above it, whichever way the output is written.
TEST(Lv2MeterCore, OnlyAMeteringCoreSumsTheHighBandAndItsOutputIsTheSame) {
    const StereoBuffer in = musicLike(3000, 0.5f, 3);
    for (float rate : {44100.0f, 96000.0f}) {
        for (bool replacing : {true, false}) {
            StereoBuffer out[2] = {StereoBuffer(in.left.size(), 0.25f), StereoBuffer(in.left.size(), 0.25f)};
            double squares[2] = {};
            for (int metering = 0; metering < 2; ++metering) {
                inFreshThread([&] {
                    DavCore core(rate);
                    core.meterHighBand(metering == 1);
                    core.setParameter(DavCore::kAmount, 1.0f);
                    StereoBuffer input = in;
                    for (std::size_t at = 0; at < in.left.size(); at += 500) {
                        float* inputs[] = {input.left.data() + at, input.right.data() + at};
                        float* outputs[] = {out[metering].left.data() + at, out[metering].right.data() + at};
                        if (replacing)
                            core.processReplacing(inputs, outputs, 500);
                        else
                            core.process(inputs, outputs, 500);
                        squares[metering] += core.highBandSquares(0) + core.highBandSquares(1);
                    }
                });
            }
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << (replacing ? "replacing" : "accumulating"));
            EXPECT_EQ(squares[0], 0.0);
            EXPECT_GT(squares[1], 1.0);
            EXPECT_EQ(out[0].left, out[1].left);
            EXPECT_EQ(out[0].right, out[1].right);
        }
    }
}
// Input that is no number reads the floor, not NaN; and a run with no audio
// connected still writes the reading.
TEST_P(Lv2Meter, TheReadingIsFiniteWhateverTheInputAndWrittenEveryRun) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    Lv2Plugin p(48000.0, 256, plugin());
    ASSERT_NE(p.handle, nullptr);
    p.amount = -20.0f;
    for (float bad : {nan, inf, -inf, 3e38f, 0.0f}) {
        p.input(musicLike(256, 0.5f));
        p.in.left[100] = bad;
        p.airLevel = p.highLevel = nan;
        p.run();
        for (float reading : {p.airLevel, p.highLevel})
            EXPECT_TRUE(std::isfinite(reading) && reading >= LevelMeter::kFloorDb && reading <= LevelMeter::kCeilingDb)
                << bad << ": " << reading;
    }
    p.connect(lv2port::kInLeft, nullptr);
    p.airLevel = p.highLevel = nan;
    p.run();
    EXPECT_TRUE(std::isfinite(p.airLevel) && std::isfinite(p.highLevel));
}

}  // namespace
