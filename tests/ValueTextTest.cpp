/*
 * Pins down, character for character, the texts that Dav writes for plain floats, decibels,
 * frequencies, times and integers. The table tests pass each call through textOf, which guards the
 * buffer and hands back a string to compare with the expected one. Where long double is the x87
 * format, a sweep also compares float2string with a second digit loop kept here as a reference. A
 * pair of hashes then covers a wider spread on platforms with other formats too. Each test works
 * on its own Dav, so a sample rate set in one does not carry into the next.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "vst2/Dav.h"
#include "support/TextScenario.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Calls `write` on a buffer full of marker bytes and checks that nothing
// beyond the terminator was touched and that the text fits 8 characters.
template <typename Write>
std::string textOf(Write write) {
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    write(buffer);
    // The search is bounded, so a missing terminator gives a length of 32 and fails the check
    // below instead of reading past the buffer. Eight characters and the terminator take nine
    // bytes.
    const std::size_t length = strnlen(buffer, sizeof buffer);
    EXPECT_LE(length, 8u);
    for (std::size_t i = length + 1; i < sizeof buffer; ++i)
        EXPECT_EQ(buffer[i], '#') << "byte " << i << " written past the terminator";
    return std::string(buffer, length);
}

struct FloatCase {
    float value;
    const char* text;
};

TEST(ValueText, Float2String) {
    Dav dav(nullptr);
    // Digits are cut off, not rounded: 0.7f is really 0.69999998..., hence 0.699999. A minus sign
    // costs one decimal. 99999999.0f has no exact float and becomes 100000000, so it lands on the
    // overflow text, while 98765432.0f is exact and fits.
    const FloatCase cases[] = {
        {0.5f, "0.500000"},      {0.0f, "0.000000"},      {-0.0f, "0.000000"},
        {1.0f, "1.000000"},      {7.5f, "7.500000"},      {0.7f, "0.699999"},
        {12.34f, "12.34000"},    {3.14159f, "3.141590"},  {100.0f, "100.0000"},
        {1234.5678f, "1234.567"}, {44100.0f, "44100.00"}, {123456.789f, "123456.7"},
        {1234567.5f, "1234567."}, {9999999.0f, "9999999."}, {0.0000001f, "0.000000"},
        {-0.5f, "-0.50000"},     {-0.7f, "-0.69999"},     {-1.0f, "-1.00000"},
        {-20.0f, "-20.0000"},    {-100.0f, "-100.000"},   {-12345.678f, "-12345.6"},
        {-123456.7f, "-123456."}, {-999999.0f, "-999999."}, {-0.000001f, "-0.00000"},
        {100000000.0f, " Huge!  "}, {99999999.0f, " Huge!  "}, {-10000000.0f, " Huge!  "},
        {kInf, " Huge!  "},      {-kInf, " Huge!  "},     {kNaN, "-0.00000"},
        // Eight integer digits (or a minus and seven) fill the field; the
        // point is left off rather than written as a ninth character.
        {10000000.0f, "10000000"}, {98765432.0f, "98765432"}, {-1000000.0f, "-1000000"},
        {-9999999.0f, "-9999999"},
    };
    for (const FloatCase& c : cases)
        EXPECT_EQ(textOf([&](char* t) { dav.float2string(c.value, t); }), c.text) << c.value;
}

TEST(ValueText, DB2String) {
    Dav dav(nullptr);
    // Zero, negative input and NaN have no logarithm to show and share one text. A ratio of 2 is
    // 6.0205999... dB, which is cut to 6.020599 where rounding would give 6.020600.
    const FloatCase cases[] = {
        {0.0f, "  -oo   "},  {-1.0f, "  -oo   "}, {kNaN, "  -oo   "},   {1.0f, "0.000000"},
        {2.0f, "6.020599"},  {10.0f, "20.00000"}, {100.0f, "40.00000"}, {0.5f, "-6.02059"},
        {0.1f, "-20.0000"},  {0.075f, "-22.4987"}, {0.05f, "-26.0205"}, {0.025f, "-32.0411"},
        {0.01f, "-40.0000"}, {0.001f, "-60.0000"}, {0.00001f, "-100.000"},
        {std::numeric_limits<float>::denorm_min(), "-897.069"},
        {std::numeric_limits<float>::max(), "770.6367"},
    };
    for (const FloatCase& c : cases)
        EXPECT_EQ(textOf([&](char* t) { dav.dB2string(c.value, t); }), c.text) << c.value;
}

TEST(ValueText, HzAndMsAt44100) {
    Dav dav(nullptr);
    // The input is a period in samples: 44100 / 441 gives 100 Hz. A period of zero gives zero
    // rather than an infinite frequency.
    const FloatCase hz[] = {{441.0f, "100.0000"}, {44100.0f, "1.000000"}, {1.0f, "44100.00"},
                            {-441.0f, "-100.000"}, {0.0f, "0.000000"},     {kNaN, "0.000000"}};
    for (const FloatCase& c : hz)
        EXPECT_EQ(textOf([&](char* t) { dav.Hz2string(c.value, t); }), c.text) << c.value;
    // Here the input is a length in samples: 1000 * 1000 / 44100 gives 22.67573 ms.
    const FloatCase ms[] = {{44100.0f, "1000.000"}, {441.0f, "10.00000"}, {1000.0f, "22.67573"},
                            {1.0f, "0.022675"},      {0.0f, "0.000000"}};
    for (const FloatCase& c : ms)
        EXPECT_EQ(textOf([&](char* t) { dav.ms2string(c.value, t); }), c.text) << c.value;
}

TEST(ValueText, HzAndMsFollowTheSampleRate) {
    Dav dav(nullptr);
    dav.setSampleRate(48000.0f);
    EXPECT_EQ(textOf([&](char* t) { dav.Hz2string(480.0f, t); }), "100.0000");
    EXPECT_EQ(textOf([&](char* t) { dav.ms2string(48.0f, t); }), "1.000000");
    dav.setSampleRate(0.0f);  // no rate: a text still comes out, within the field
    textOf([&](char* t) { dav.ms2string(10.0f, t); });
    textOf([&](char* t) { dav.ms2string(0.0f, t); });
}

#if LDBL_MANT_DIG == 64
// float2string as first written, where it peeled the fraction digits off the
// double with a tenth held in the x87 extended format. That loop gives other
// digits, or none, where long double is another format; the texts must not
// have changed where it is the x87 one.
std::string extendedPrecisionText(float value) {
    double v = value;
    // Written as a negated comparison so that NaN counts as negative, which yields -0.00000;
    // negative zero passes as positive and gets no sign.
    bool negative = !(v >= 0.0);
    // Counts the characters used so far: the sign here, the point next, then one for each integer
    // digit. For -0.5 that makes 3, leaving 5 decimals.
    int count = negative ? 1 : 0;
    if (negative) v = -v;
    if (negative ? v > 9999999.0f : v > 99999999.0) return " Huge!  ";
    ++count;
    std::string digits;
    double n = std::floor(v);
    // The body runs at least once, so values below 1 still get their leading 0. The quotient keeps
    // its fraction (12 becomes 1.2) and the cast to int drops it. The range test keeps NaN away
    // from that cast, where the result would be undefined.
    do {
        const double d = std::fmod(n, 10.0);
        digits.insert(digits.begin(), static_cast<char>('0' + (d >= 0.0 && d < 10.0 ? static_cast<int>(d) : 0)));
        n /= 10.0;
        ++count;
    } while (n >= 1.0);
    std::string text = (negative ? "-" : "") + digits;
    // With eight integer digits, or a minus and seven, the count is 9 and no point is added. At
    // exactly 8 the point stays with nothing after it, as in 1234567.
    if (count > 8) return text;
    const int k = 8 - count;
    std::string fraction(static_cast<std::size_t>(k), '0');
    double m = std::fmod(v, 1.0) * std::pow(10.0, k);
    // Fills the decimals from the last to the first. For 0.7f, m starts near 699999.99 and gives
    // 9, then 69999.999 gives 9 again, until 6 lands in front. NaN fails the test on m and leaves
    // the zeros standing.
    for (int i = k - 1; i >= 0; --i) {
        if (m > 0.0) {
            const double d = std::fmod(m, 10.0);
            fraction[static_cast<std::size_t>(i)] = static_cast<char>('0' + static_cast<int>(d));
            // The product is formed in extended precision and rounded to double on every pass; a
            // plain double tenth could tip a later digit.
            m = static_cast<double>(m * 0.1L);
        }
    }
    return text + "." + fraction;
}

TEST(ValueText, Float2StringGivesTheExtendedPrecisionLoopsTexts) {
    Dav dav(nullptr);
    // Returns false on a mismatch so that the sweeps stop at the first one instead of reporting up
    // to a million.
    auto check = [&](float value) {
        const std::string text = textOf([&](char* t) { dav.float2string(value, t); });
        if (text != extendedPrecisionText(value)) {
            ADD_FAILURE() << "differs at " << value << ": " << text;
            return false;
        }
        return true;
    };
    // A spread over every sign, exponent and mantissa.
    for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 4099) {
        // The counter has 64 bits because a 32-bit one could never exceed the loop's limit and
        // would wrap forever. The patterns include infinities and NaNs.
        const auto pattern = static_cast<std::uint32_t>(bits);
        float value;
        std::memcpy(&value, &pattern, sizeof value);
        if (!check(value)) return;
    }
    // Round decimals and their neighbours, where a digit could tip over.
    for (int thousandths = 0; thousandths < 100000; ++thousandths) {
        const float value = static_cast<float>(thousandths / 1000.0);
        for (float x : {std::nextafter(value, 0.0f), value, std::nextafter(value, 1e9f)})
            if (!check(x) || !check(-x)) return;
    }
}
#endif

TEST(ValueText, TextsOfASpreadAreTheRecordedOnesOnEveryPlatform) {
    Dav dav(nullptr);
    // A mismatch prints the computed hash in hex, but not which text differs.
    EXPECT_EQ(texts::valueTextHash(dav), texts::kValueTextHash)
        << std::hex << "0x" << texts::valueTextHash(dav);
    EXPECT_EQ(texts::displayHash(dav.getAeffect()), texts::kDisplayHash)
        << std::hex << "0x" << texts::displayHash(dav.getAeffect());
}

struct LongCase {
    std::int32_t value;
    const char* text;
};

TEST(ValueText, Long2String) {
    Dav dav(nullptr);
    // Short numbers are right-aligned to seven characters, and an eighth is used only when needed.
    // -10000000 would take nine. The lowest 32-bit value has no positive counterpart in its type,
    // so it checks the sign handling at its limit.
    const LongCase cases[] = {
        {0, "      0"},          {5000, "   5000"},         {8000, "   8000"},
        {-5, "     -5"},         {1234567, "1234567"},      {12345678, "12345678"},
        {99999999, "99999999"},  {100000000, " Huge!  "},   {-9999999, "-9999999"},
        {-10000000, " Huge!  "}, {std::numeric_limits<std::int32_t>::min(), " Huge!  "},
        {std::numeric_limits<std::int32_t>::max(), " Huge!  "},
    };
    for (const LongCase& c : cases)
        EXPECT_EQ(textOf([&](char* t) { dav.long2string(c.value, t); }), c.text) << c.value;
}

}  // namespace
