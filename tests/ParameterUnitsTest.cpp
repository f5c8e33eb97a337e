// The mapping from hertz and dB to parameter values, over every value a
// host or a user can hand it: it must return for each, and what the LV2
// face lets through must be in range and shown as asked.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "effect/ParameterUnits.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// The float nearest the exact value for `hz`, where the mapping starts.
float nearestValue(double hz) { return static_cast<float>((hz - units::kFreqLowHz) / units::kFreqSpanHz); }

// The value shown as `hz` is the first from the nearest one up that reaches it.
::testing::AssertionResult shownAsAsked(double hz) {
    const float target = static_cast<float>(hz);
    const float value = units::freqValueForHz(hz), nearest = nearestValue(hz);
    if (!(units::freqHzOf(value) >= target))
        return ::testing::AssertionFailure() << hz << " Hz gives " << value << ", below it";
    if (value != nearest &&
        !(value > nearest && units::freqHzOf(std::nextafter(value, -kInf)) < target))
        return ::testing::AssertionFailure() << hz << " Hz gives " << value << ", not the first to reach it";
    return ::testing::AssertionSuccess();
}

// What the LV2 face sets for a FREQ port value.
float faceValue(float hz) { return units::freqValueForHz(units::freqHzInRange(hz)); }

bool inUnitRange(float value) { return value >= 0.0f && value <= 1.0f; }

TEST(ParameterUnits, EveryFloatReturnsAndThroughTheFaceIsInRange) {
    struct Case {
        float hz, heldTo;  // the port value, the corner the face holds it to
    };
    const float subnormal = std::numeric_limits<float>::denorm_min();
    const Case cases[] = {
        {0.0f, 5000.0f},       {-0.0f, 5000.0f},       {subnormal, 5000.0f}, {-subnormal, 5000.0f},
        {FLT_MIN * 0.5f, 5000.0f}, {FLT_MIN, 5000.0f}, {kInf, 8000.0f},      {-kInf, 5000.0f},
        {kNan, 5000.0f},       {-kNan, 5000.0f},       {FLT_MAX, 8000.0f},   {-FLT_MAX, 5000.0f},
        {6.6e34f, 8000.0f},    {29014.0f, 8000.0f},    {11000.0f, 8000.0f},  {4999.999f, 5000.0f},
        {8000.0005f, 8000.0f}, {6500.0f, 6500.0f},
    };
    for (const Case& c : cases) {
        units::freqValueForHz(c.hz);  // returns, in range or not
        if (std::isfinite(c.hz)) {
            EXPECT_TRUE(shownAsAsked(c.hz));
        }
        EXPECT_EQ(units::freqHzInRange(c.hz), c.heldTo) << c.hz;
        EXPECT_TRUE(inUnitRange(faceValue(c.hz))) << c.hz;
    }
    // Past the float range no value reaches the corner asked for; the
    // steps toward it still stop within a few floats of where they began.
    for (double hz : {1e39, 1e300, -1e300, static_cast<double>(FLT_MAX) * 1.0000001}) {
        const float value = units::freqValueForHz(hz);
        float bound = nearestValue(hz);
        for (int i = 0; i < 8; ++i) bound = std::nextafter(bound, kInf);
        EXPECT_TRUE(value >= nearestValue(hz) && value <= bound) << hz;
    }
}

TEST(ParameterUnits, EveryWholeHertzToAHundredKilohertzReturnsAndThroughTheFaceIsInRange) {
    int notShown = 0, outOfRange = 0, wrongDisplay = 0;
    for (int hz = 0; hz <= 100000; ++hz) {
        if (!shownAsAsked(hz)) ++notShown;
        const float value = faceValue(static_cast<float>(hz));
        if (!inUnitRange(value)) ++outOfRange;
        const int held = hz < 5000 ? 5000 : hz > 8000 ? 8000 : hz;
        if (static_cast<int>(units::freqHzOf(value)) != held) ++wrongDisplay;
    }
    EXPECT_EQ(notShown, 0);
    EXPECT_EQ(outOfRange, 0);
    EXPECT_EQ(wrongDisplay, 0) << "the face's corner, truncated, is the held setting";
}

// dav-render's --freq takes any hertz in range, fractions too.
TEST(ParameterUnits, EveryFloatInRangeIsShownAsAsked) {
    int notShown = 0;
    for (float hz = 5000.0f; hz <= 8000.0f; hz = std::nextafter(hz, kInf))
        if (!shownAsAsked(hz)) ++notShown;
    EXPECT_EQ(notShown, 0);
}

TEST(ParameterUnits, AmountIsHeldToItsRangeAndNanIsOff) {
    const float cases[][2] = {{kNan, -70.0f},   {-kInf, -70.0f},   {-1e30f, -70.0f}, {-70.5f, -70.0f},
                              {-45.0f, -45.0f}, {-20.0f, -20.0f},  {0.0f, -20.0f},   {kInf, -20.0f}};
    for (const auto& c : cases) EXPECT_EQ(units::amountDbInRange(c[0]), c[1]) << c[0];
    EXPECT_EQ(units::amountValueForDb(units::amountDbInRange(kNan)), 0.0f);
}

}  // namespace
