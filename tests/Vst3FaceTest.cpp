// The VST 3 face's own logic, without a host: the state record's bytes and
// what it refuses, the parameters' holds, plain values and texts over the
// whole float domain and against dav-render's reading of the same setting,
// the walk through a block's parameter changes, the tail at every rate,
// and processing in place. Our VST 3 host's tests (Vst3*Test.cpp through
// host/) drive the built bundle as a host does.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "effect/Coefficients.h"
#include "effect/ParameterUnits.h"
#include "effect/Tail.h"
#include "vst3/ChangePoints.h"
#include "vst3/DavVst3.h"
#include "vst3/Parameters.h"
#include "vst3/StateRecord.h"

#if defined(DAV_WITH_RENDER_TOOL)
#include "tools/render/command/ParameterValues.h"
#endif

namespace {

using namespace dav::vst3face;
namespace vst3 = dav::vst3;

// Tests compare floats through their bits where == is too weak: -0.0f equals 0.0f but has the bits
// 0x80000000 against 0, and a NaN never equals itself. The memcpy reads the bits without breaking
// the aliasing rules.
std::uint32_t bitsOf(float x) {
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// The inverse of bitsOf, so floatOf(0x3F800000) is 1.0f. It lets floatsZeroToOne count through bit
// patterns instead of adding small steps, which would pass over nearly all the small values.
float floatOf(std::uint32_t b) {
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// Every float from 0 to 1 would take minutes through the texts: a prime
// stride through their bit patterns reaches every binade and both ends.
std::vector<float> floatsZeroToOne() {
    std::vector<float> values;
    // The bit patterns of non-negative floats rise with their values, so counting from 0 to the
    // bits of 1.0f walks the range in order. A binade has 2^23 patterns, so the stride of 4099
    // takes about 2046 values from each and about 260,000 in all.
    for (std::uint32_t b = 0; b < bitsOf(1.0f); b += 4099) values.push_back(floatOf(b));
    // The stride stops short of 1, so the end itself is added by hand, with its nearest neighbour
    // below, the smallest normal float and the smallest denormal.
    values.push_back(1.0f);
    values.push_back(std::nextafter(1.0f, 0.0f));
    values.push_back(FLT_MIN);
    values.push_back(std::numeric_limits<float>::denorm_min());
    return values;
}

// What a host may send as a normalised value besides 0 to 1.
const double kHostile[] = {std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           DBL_MAX,
                           -DBL_MAX,
                           FLT_MAX,
                           -FLT_MAX,
                           std::numeric_limits<double>::denorm_min(),
                           -std::numeric_limits<double>::denorm_min(),
                           DBL_MIN,
                           -0.0,
                           -1.0,
                           std::nextafter(1.0, 2.0),
                           1.0 + 1e-9,
                           2.0,
                           1e300,
                           std::nextafter(0.5, 0.0)};

// The program change is left out: it holds steps instead of any float or a switch, and the state
// record's Setting has no field for it. Its rules are tested apart.
const Parameter kAll[] = {kFreq, kAmount, kBypass, kListen};

// --- The state record ------------------------------------------------------

TEST(Vst3FaceState, TheRecordsBytesAreLittleEndianWhateverThePlatform) {
    const Setting s{0.5f, 0.25f, true, false};
    const Record r = encode(s);
    // The fields one after another: four bytes of magic, the version 1 in four bytes, FREQ from
    // byte 8, AMOUNT from byte 12, then a byte each for Bypass and Listen. 0.5f is 0x3F000000 and
    // 0.25f is 0x3E800000, so each shows its lowest byte first. Saved states depend on this
    // layout.
    const unsigned char expected[kRecordBytes] = {'D', 'a', 'v', '3', 1, 0, 0, 0, 0x00, 0x00,
                                                  0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E, 1, 0};
    EXPECT_EQ(0, std::memcmp(r.data(), expected, kRecordBytes));
}

TEST(Vst3FaceState, EveryRecordWrittenReadsBackBitForBit) {
    for (const float freq : floatsZeroToOne())
        for (const bool bypass : {false, true}) {
            // AMOUNT is taken as 1 - FREQ and Listen as the opposite of Bypass, so a record that
            // swapped the two floats or the two switches would fail here.
            const Setting s{freq, 1.0f - freq, bypass, !bypass};
            const Record r = encode(s);
            const std::optional<Setting> back = decode(r.data(), r.size());
            ASSERT_TRUE(back) << freq;
            EXPECT_EQ(bitsOf(back->freq), bitsOf(s.freq));
            EXPECT_EQ(bitsOf(back->amount), bitsOf(s.amount));
            EXPECT_EQ(back->bypass, s.bypass);
            EXPECT_EQ(back->listen, s.listen);
        }
}

// Each case damages a good record in one respect only, so a refusal can be put down to that one
// thing. The offsets 4, 8, 12, 16 and 17 are those of the version, FREQ, AMOUNT, Bypass and
// Listen.
TEST(Vst3FaceState, AShortLongOrDamagedRecordIsRefused) {
    const Record good = encode(Setting{0.3f, 0.7f, false, true});
    // Takes the bytes by value, so the good record stays whole for the next case. The shifts write
    // the lowest byte first on any platform, as the record has it.
    auto floatAt = [](std::vector<unsigned char> bytes, int at, float x) {
        const std::uint32_t b = bitsOf(x);
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(b >> (8 * i));
        return bytes;
    };
    auto byteAt = [](std::vector<unsigned char> bytes, int at, unsigned char x) {
        bytes[at] = x;
        return bytes;
    };
    const std::vector<unsigned char> whole(good.begin(), good.end());
    // A record with one byte too many is refused even though its first bytes are good: the length
    // has to match exactly.
    std::vector<unsigned char> longer = whole;
    longer.push_back(0);
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"empty", {}},
        {"the magic alone", std::vector<unsigned char>(whole.begin(), whole.begin() + 4)},
        {"one byte short", std::vector<unsigned char>(whole.begin(), whole.end() - 1)},
        {"one byte long", longer},
        {"another magic", byteAt(whole, 0, 'd')},
        {"version 0", byteAt(whole, 4, 0)},
        {"version 2", byteAt(whole, 4, 2)},
        {"version 1 in the wrong byte order", byteAt(byteAt(whole, 4, 0), 7, 1)},
        {"FREQ NaN", floatAt(whole, 8, nan)},
        {"FREQ below 0", floatAt(whole, 8, -FLT_MIN)},
        {"FREQ above 1", floatAt(whole, 8, std::nextafter(1.0f, 2.0f))},
        {"FREQ infinite", floatAt(whole, 8, inf)},
        {"AMOUNT NaN", floatAt(whole, 12, -nan)},
        {"AMOUNT -1", floatAt(whole, 12, -1.0f)},
        {"AMOUNT FLT_MAX", floatAt(whole, 12, FLT_MAX)},
        {"Bypass 2", byteAt(whole, 16, 2)},
        {"Listen 255", byteAt(whole, 17, 255)},
    };
    // The undamaged record has to be accepted first, or the refusals below would prove nothing.
    // The empty case may pass a null pointer with size 0, so decode has to judge the size before
    // it reads a byte.
    EXPECT_TRUE(decode(whole.data(), whole.size()));
    for (const Case& c : cases) EXPECT_FALSE(decode(c.bytes.data(), c.bytes.size())) << c.what;
}

// -0.0f is not below 0, so a range check alone lets it through with its sign bit set. The bits are
// compared with 0 because == could not tell the two zeros apart.
TEST(Vst3FaceState, MinusZeroIsTakenAsZero) {
    const Record r = encode(Setting{-0.0f, -0.0f, false, false});
    const std::optional<Setting> back = decode(r.data(), r.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(bitsOf(back->freq), 0u);
    EXPECT_EQ(bitsOf(back->amount), 0u);
}

// A stream over bytes that moves at most `chunk` of them a call, or fails
// its calls from `failAt` bytes on.
class ByteStream final : public vst3::IBStream {
public:
    // By default a call moves as much as is asked for and none fails. Since failAt is compared
    // with the position at the start of a call, a call that begins before it may still run past
    // it.
    explicit ByteStream(std::vector<unsigned char> bytes = {}, std::int32_t chunk = 1 << 30,
                        std::size_t failAt = SIZE_MAX)
        : bytes_(std::move(bytes)), chunk_(chunk), failAt_(failAt) {}

    vst3::Result DAV_VST3_CALL queryInterface(const vst3::Tuid, void** object) override {
        *object = nullptr;
        return vst3::kNoInterface;
    }
    // The count is fixed because each stream is a local of its test: the scope ends its life, and
    // a release must not delete it.
    std::uint32_t DAV_VST3_CALL addRef() override { return 1; }
    std::uint32_t DAV_VST3_CALL release() override { return 1; }
    vst3::Result DAV_VST3_CALL read(void* buffer, std::int32_t numBytes, std::int32_t* numBytesRead) override {
        if (at_ >= failAt_) return vst3::kInternalError;
        // The least of what is asked for, the chunk and what is left. At the end this gives 0,
        // which is reported as kResultFalse with a count of 0, so a reader can tell the end from
        // the failure above.
        std::int32_t n = std::min<std::int32_t>({numBytes, chunk_, static_cast<std::int32_t>(bytes_.size() - at_)});
        std::memcpy(buffer, bytes_.data() + at_, static_cast<std::size_t>(n));
        at_ += static_cast<std::size_t>(n);
        if (numBytesRead) *numBytesRead = n;
        return n > 0 ? vst3::kResultOk : vst3::kResultFalse;
    }
    vst3::Result DAV_VST3_CALL write(void* buffer, std::int32_t numBytes, std::int32_t* numBytesWritten) override {
        // Writing appends, so the bytes stored so far serve as the position. With a chunk of 3 and
        // failAt 4, calls at 0 and 3 bytes succeed and the one at 6 fails.
        if (bytes_.size() >= failAt_) return vst3::kInternalError;
        const std::int32_t n = std::min(numBytes, chunk_);
        const auto* b = static_cast<const unsigned char*>(buffer);
        bytes_.insert(bytes_.end(), b, b + n);
        if (numBytesWritten) *numBytesWritten = n;
        return vst3::kResultOk;
    }
    // Neither seek nor tell works here, so the record has to be read and written from where the
    // stream stands, without asking for its length or going back.
    vst3::Result DAV_VST3_CALL seek(std::int64_t, std::int32_t, std::int64_t*) override { return vst3::kNotImplemented; }
    vst3::Result DAV_VST3_CALL tell(std::int64_t*) override { return vst3::kNotImplemented; }

    const std::vector<unsigned char>& bytes() const { return bytes_; }

private:
    std::vector<unsigned char> bytes_;
    std::int32_t chunk_;
    std::size_t failAt_;
    // Where the next read starts. Only read moves it; write leaves it alone and adds at the end.
    std::size_t at_ = 0;
};

TEST(Vst3FaceState, AStreamThatMovesAByteACallStillCarriesTheRecord) {
    const Setting s{0.125f, 0.875f, true, true};
    // With a chunk of 1 each call moves a single byte, so both directions need a loop that goes on
    // from the count each call reports. Code that took one successful call for the whole record
    // would fail here.
    ByteStream out({}, 1);
    ASSERT_TRUE(writeRecord(out, s));
    const Record r = encode(s);
    EXPECT_EQ(out.bytes(), std::vector<unsigned char>(r.begin(), r.end()));
    ByteStream in(out.bytes(), 1);
    const std::optional<Setting> back = readRecord(in);
    ASSERT_TRUE(back);
    EXPECT_EQ(bitsOf(back->freq), bitsOf(s.freq));
    EXPECT_EQ(bitsOf(back->amount), bitsOf(s.amount));
}

TEST(Vst3FaceState, AStreamThatFailsOrRunsOnIsRefused) {
    const Record r = encode(Setting{});
    std::vector<unsigned char> whole(r.begin(), r.end()), longer = whole;
    longer.insert(longer.end(), whole.begin(), whole.end());
    // The first stream gives bytes 0 to 4 and 5 to 9, then fails at 10, in the middle of the
    // record. The second holds two good records end to end: its first half alone would decode, so
    // the refusal has to come from the bytes that follow.
    ByteStream failing(whole, 5, 10), runningOn(longer, 7);
    EXPECT_FALSE(readRecord(failing));
    EXPECT_FALSE(readRecord(runningOn));
    // Six bytes go in before the third call fails, so writeRecord has to report the failure of a
    // later call and not just of the first.
    ByteStream full({}, 3, 4);
    EXPECT_FALSE(writeRecord(full, Setting{}));
}

// --- The parameters ----------------------------------------------------------

TEST(Vst3FaceParameters, EachIdentifierNamesItsParameterAndNoOtherDoes) {
    for (const Parameter p : kAll) EXPECT_EQ(parameterOf(idOf(p)), p);
    EXPECT_EQ(parameterOf(kProgramId), kProgram);
    EXPECT_EQ(idOf(kProgram), 4u);
    // kParameterCount stands for no parameter, so callers have to test for it before they use the
    // result as a parameter.
    for (const vst3::ParamID id : {5u, 6u, 100u, 0xFFFFFFFFu}) EXPECT_EQ(parameterOf(id), kParameterCount) << id;
    const vst3::ParameterInfo bypass = infoOf(kBypass);
    EXPECT_EQ(bypass.stepCount, 1);
    EXPECT_TRUE(bypass.flags & vst3::ParameterInfo::kIsBypass);
    for (const Parameter p : kAll) {
        EXPECT_TRUE(infoOf(p).flags & vst3::ParameterInfo::kCanAutomate) << p;
        EXPECT_EQ(p == kBypass, (infoOf(p).flags & vst3::ParameterInfo::kIsBypass) != 0) << p;
        EXPECT_FALSE(infoOf(p).flags & vst3::ParameterInfo::kIsProgramChange) << p;
    }
    // The presets are chosen, one step a program, and never automated.
    const vst3::ParameterInfo program = infoOf(kProgram);
    // A step count is one less than the number of values: five programs are four steps apart, at
    // 0, 0.25, 0.5, 0.75 and 1.
    EXPECT_EQ(program.stepCount, 4);
    // The flags are compared as a whole, so adding any other, kCanAutomate above all, fails the
    // test.
    EXPECT_EQ(program.flags, vst3::ParameterInfo::kIsProgramChange | vst3::ParameterInfo::kIsList);
    EXPECT_EQ(program.unitId, vst3::kRootUnitId);
}

TEST(Vst3FaceParameters, TitlesAndUnitsAreAsHostsShowThem) {
    struct Case {
        Parameter p;
        const char* title;
        const char* unit;
    };
    const Case cases[] = {{kFreq, "FREQ", "Hz"}, {kAmount, "AMOUNT", "dB"}, {kBypass, "Bypass", ""}, {kListen, "Listen", ""},
                          {kProgram, "Preset", ""}};
    // Keeps the low byte of each 16-bit character up to the terminating zero. That is enough for
    // the plain ASCII titles and units compared here, but not for other text.
    auto narrow = [](const vst3::Char16* s) {
        std::string out;
        for (; *s; ++s) out += static_cast<char>(*s);
        return out;
    };
    for (const Case& c : cases) {
        const vst3::ParameterInfo info = infoOf(c.p);
        EXPECT_EQ(narrow(info.title), c.title);
        EXPECT_EQ(narrow(info.shortTitle), c.title);
        EXPECT_EQ(narrow(info.units), c.unit);
    }
}

TEST(Vst3FaceParameters, EveryFloatInRangeIsHeldAsItIs) {
    for (const float v : floatsZeroToOne()) {
        EXPECT_EQ(bitsOf(held(kFreq, v)), bitsOf(v)) << v;
        EXPECT_EQ(bitsOf(held(kAmount, v)), bitsOf(v)) << v;
        // A switch is on from 0.5 itself upwards. FREQ and AMOUNT are compared by bits above,
        // since any rounding on the way in would change the setting a host sent.
        EXPECT_EQ(held(kBypass, v), v >= 0.5f ? 1.0f : 0.0f) << v;
    }
}

TEST(Vst3FaceParameters, AnyDoubleAHostSendsIsHeldToZeroToOne) {
    for (const Parameter p : kAll)
        for (const double v : kHostile) {
            const float h = held(p, v);
            // NaN and all that is not above 0 become 0, and all from 1 up becomes 1. Doubles too
            // small for a float, such as DBL_MIN, round to 0 in the cast.
            const float expected = std::isnan(v) ? 0.0f : v >= 1.0 ? 1.0f : v > 0.0 ? static_cast<float>(v) : 0.0f;
            // The switch is decided on the rounded float, not on the double. The double just below
            // 0.5 in kHostile rounds to 0.5f, so Bypass and Listen have to turn on for it.
            const float switched = expected >= 0.5f ? 1.0f : 0.0f;
            EXPECT_EQ(bitsOf(h), bitsOf(p == kBypass || p == kListen ? switched : expected)) << p << " " << v;
        }
}

TEST(Vst3FaceParameters, PlainValuesStayInTheirRangesForAnyDouble) {
    std::vector<double> values(std::begin(kHostile), std::end(kHostile));
    for (const float v : floatsZeroToOne()) values.push_back(v);
    for (const double v : values) {
        const double hz = toPlain(kFreq, v), db = toPlain(kAmount, v);
        EXPECT_TRUE(hz >= units::kFreqLowHz && hz <= units::kFreqHighHz) << v << " " << hz;
        EXPECT_TRUE(db >= units::kAmountOffDb && db <= units::kAmountLoudestDb) << v << " " << db;
        for (const Parameter p : kAll) {
            // The same numbers now serve as plain values, so most lie far outside the parameter's
            // plain range and have to be clamped. -0.0f would pass the range check, hence the look
            // at its bits.
            const float n = toNormalised(p, v);
            EXPECT_TRUE(n >= 0.0f && n <= 1.0f && bitsOf(n) != bitsOf(-0.0f)) << p << " " << v;
        }
    }
}

// A plain value a host reads back and sets again gives the parameter the
// same corner and, to within the float dB it passes through, the same gain.
TEST(Vst3FaceParameters, PlainValuesSetBackGiveTheSameSetting) {
    for (const float v : floatsZeroToOne()) {
        const float freq = toNormalised(kFreq, toPlain(kFreq, v));
        // FREQ is compared by the corner it gives, not by its bits, as the corner is what the user
        // hears and reads.
        EXPECT_EQ(units::freqHzOf(freq), units::freqHzOf(v)) << v;
        const float amount = toNormalised(kAmount, toPlain(kAmount, v));
        // The tolerance is relative, a millionth of v, so small gains are held as closely as large
        // ones. At exactly the off value AMOUNT has to come back as 0. The values less than a
        // thousandth of a dB above off are left unchecked, as they may go either way.
        if (toPlain(kAmount, v) > units::kAmountOffDb + 1e-3) {
            EXPECT_NEAR(amount, v, v * 1e-6) << v;
        } else if (toPlain(kAmount, v) == units::kAmountOffDb) {
            EXPECT_EQ(amount, 0.0f) << v;
        }
    }
}

// A host that keeps plain values as floats (Ardour keeps, saves and reloads
// every value so) gets back the very float the effect stores: for every
// float FREQ and every float AMOUNT in range (a stride of 3 through their
// bit patterns), the value it sets, read as a plain value and rounded to a
// float, sets the same value again.
TEST(Vst3FaceParameters, AFloatPlainValueReadBackSetsTheSameFloatAgain) {
    struct Range {
        Parameter p;
        float low, high;
    };
    const Range kRanges[] = {{kFreq, 5000.0f, 8000.0f}, {kAmount, -70.0f, -20.0f}};
    for (const Range& r : kRanges) {
        int failures = 0;
        // Each nextafter stops at r.high once it is reached, so three steps never run past the
        // end, even where the number of floats in the range is no multiple of 3. FREQ alone takes
        // about two million values, as floats there lie 1/2048 Hz apart.
        for (float plain = r.low;; plain = std::nextafter(std::nextafter(std::nextafter(plain, r.high), r.high), r.high)) {
            const float value = toNormalised(r.p, plain);
            // The cast to float is the host's part: it keeps the plain value in single precision
            // before it sets it again.
            const float again = toNormalised(r.p, static_cast<float>(toPlain(r.p, value)));
            // The count goes up only on a mismatch, and only the first five are printed, so a
            // broken conversion does not flood the log with millions of lines. The total is still
            // checked after the loop.
            if (bitsOf(again) != bitsOf(value) && ++failures <= 5)
                ADD_FAILURE() << r.p << " " << plain << ": " << value << " came back as " << again;
            // The end is tested after the body, so r.high itself is tried too. A condition in the
            // loop's head would leave it out.
            if (plain == r.high) break;
        }
        EXPECT_EQ(failures, 0) << r.p;
    }
}

// The program change holds a host's value at its nearest program; each
// program's name is its text and reads back as its step.
TEST(Vst3FaceParameters, TheProgramChangeHoldsAStepAndNamesItsPreset) {
    for (const float v : floatsZeroToOne()) {
        const float h = held(kProgram, v);
        // Halfway values go up, as std::round takes them away from zero: 0.125 times 4 is 0.5,
        // which rounds to 1 and gives 0.25.
        EXPECT_EQ(h, std::round(v * 4.0f) / 4.0f) << v;
    }
    for (const double v : kHostile) {
        const float h = held(kProgram, v);
        // Only that a step comes out is checked, whichever it is, so NaN and the infinities have
        // to land on a program too.
        EXPECT_TRUE(h == 0.0f || h == 0.25f || h == 0.5f || h == 0.75f || h == 1.0f) << v << " " << h;
    }
    const char* kNames[] = {"Touch of air", "Airy vocal", "Acoustic sparkle", "Dull recording", "Most air"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(textOf(kProgram, i / 4.0).c_str(), kNames[i]);
        EXPECT_EQ(parse(kProgram, kNames[i]), i / 4.0f);
        EXPECT_EQ(toPlain(kProgram, i / 4.0), i);
        EXPECT_EQ(toNormalised(kProgram, i), i / 4.0f);
    }
    // Case and surrounding blanks do not matter, but the name has to be complete: neither a first
    // word nor a program's number is taken. Plain values beyond the last or first program are held
    // at that program.
    EXPECT_EQ(parse(kProgram, " most AIR "), 1.0f);
    EXPECT_FALSE(parse(kProgram, "Most"));
    EXPECT_FALSE(parse(kProgram, "2"));
    EXPECT_EQ(toNormalised(kProgram, 9.0), 1.0f);
    EXPECT_EQ(toNormalised(kProgram, -3.0), 0.0f);
}

TEST(Vst3FaceParameters, TextsAreTheUsersUnitsWithoutTheUnit) {
    struct Case {
        Parameter p;
        double normalised;
        const char* text;
    };
    // Whole hertz are shown without decimals and others with one, while AMOUNT keeps its decimal
    // even when it is 0. A gain as small as 1e-30 is not 0 but still reads as off.
    const Case cases[] = {
        {kFreq, toNormalised(kFreq, 6500.0), "6500"},   {kFreq, 0.0, "5000"},
        {kFreq, 1.0, "8000"},                           {kFreq, toNormalised(kFreq, 5321.7), "5321.7"},
        {kAmount, toNormalised(kAmount, -26.0), "-26.0"}, {kAmount, 1.0, "-20.0"},
        {kAmount, 0.0, "off"},                          {kAmount, 1e-30, "off"},
        {kAmount, toNormalised(kAmount, -31.3), "-31.3"}, {kBypass, 1.0, "on"},
        {kBypass, 0.0, "off"},                          {kListen, 0.75, "on"},
    };
    for (const Case& c : cases) EXPECT_STREQ(textOf(c.p, c.normalised).c_str(), c.text) << c.p << " " << c.normalised;
}

TEST(Vst3FaceParameters, EveryTextReadsBackAsAValueWithTheSameText) {
    for (const Parameter p : kAll)
        for (const float v : floatsZeroToOne()) {
            const ValueText t = textOf(p, v);
            // The value read back need not be v, because many floats share one rounded text. What
            // has to hold is that showing it again gives the same text, so a host that edits by
            // text does not drift.
            const std::optional<float> back = parse(p, t.c_str());
            ASSERT_TRUE(back) << p << " " << v << " " << t.c_str();
            EXPECT_STREQ(textOf(p, *back).c_str(), t.c_str()) << p << " " << v;
        }
}

TEST(Vst3FaceParameters, TextsThatMeanNoValueAreRefused) {
    struct Case {
        Parameter p;
        const char* text;
    };
    // A number with another parameter's unit is refused, and so are "nan" and "inf", which the C
    // library's number parsing would accept. Switches take 0 but not 2 or 0.5.
    const Case cases[] = {{kFreq, ""},     {kFreq, "high"},  {kFreq, "6500 dB"}, {kFreq, "nan"},
                          {kAmount, "on"}, {kAmount, "-26 Hz"}, {kAmount, "inf"}, {kBypass, "2"},
                          {kBypass, "yes"}, {kListen, ""},    {kListen, "0.5"}};
    for (const Case& c : cases) EXPECT_FALSE(parse(c.p, c.text)) << c.p << " '" << c.text << "'";
    EXPECT_EQ(parse(kAmount, "off"), 0.0f);
    EXPECT_EQ(parse(kBypass, " ON "), 1.0f);
    EXPECT_EQ(parse(kListen, "0"), 0.0f);
}

#if defined(DAV_WITH_RENDER_TOOL)
// A host setting plain values (Ardour) sets the very floats dav-render's
// --freq and --amount set, at every tenth of a dB and every half hertz; an
// AMOUNT linear in dB would miss 42 of the 501 tenths, -31.3 dB among them.
TEST(Vst3FaceParameters, PlainValuesSetWhatDavRenderSets) {
    // Counting in whole tenths and dividing gives the double nearest to each decimal. Adding 0.1
    // again and again would drift away from what the text says.
    for (int tenths = -700; tenths <= -200; ++tenths) {
        const double db = tenths / 10.0;
        char text[32];
        std::snprintf(text, sizeof text, "%.1fdB", db);
        EXPECT_EQ(bitsOf(toNormalised(kAmount, db)), bitsOf(parseAmount(text))) << text;
    }
    for (int halves = 10000; halves <= 16000; ++halves) {
        const double hz = halves / 2.0;
        char text[32];
        std::snprintf(text, sizeof text, "%.1fHz", hz);
        EXPECT_EQ(bitsOf(toNormalised(kFreq, hz)), bitsOf(parseFreq(text))) << text;
    }
}

// What a host that keeps plain values as floats hands over (Ardour: 5321.7
// as 5321.7002) sets what dav-render's --freq and --amount set for the
// decimal a user typed, at every tenth of a hertz and hundredth of a dB.
TEST(Vst3FaceParameters, FloatPlainValuesSetWhatDavRenderSetsForTheTypedDecimal) {
    for (int tenths = 50000; tenths <= 80000; ++tenths) {
        char text[32];
        std::snprintf(text, sizeof text, "%d.%dHz", tenths / 10, tenths % 10);
        // The float nearest to 5321.7 is about 5321.7002, while the text says 5321.7. Both have to
        // end in the same bits, so toNormalised has to allow for the host's rounding.
        const float hz = static_cast<float>(tenths / 10.0);
        EXPECT_EQ(bitsOf(toNormalised(kFreq, hz)), bitsOf(parseFreq(text))) << text;
    }
    for (int hundredths = -7000; hundredths <= -2000; ++hundredths) {
        char text[32];
        // The value is formatted as a floating-point number because both the quotient and the
        // remainder of a negative integer are negative: -3130 split as above would print as
        // -31.-30.
        std::snprintf(text, sizeof text, "%.2fdB", hundredths / 100.0);
        const float db = static_cast<float>(hundredths / 100.0);
        EXPECT_EQ(bitsOf(toNormalised(kAmount, db)), bitsOf(parseAmount(text))) << text;
    }
}
#endif

// --- The changes' walk through a block -----------------------------------------

struct Point {
    std::int32_t offset;
    double value;
};

// A host's queue for one parameter, its points handed out in the order given, sorted or not.
// `failing` is the index of a point that getPoint refuses; the default -1 matches no valid index,
// so none fails.
class Queue final : public vst3::IParamValueQueue {
public:
    Queue(vst3::ParamID id, std::vector<Point> points, int failing = -1)
        : id_(id), points_(std::move(points)), failing_(failing) {}
    vst3::Result DAV_VST3_CALL queryInterface(const vst3::Tuid, void** object) override {
        *object = nullptr;
        return vst3::kNoInterface;
    }
    std::uint32_t DAV_VST3_CALL addRef() override { return 1; }
    std::uint32_t DAV_VST3_CALL release() override { return 1; }
    vst3::ParamID DAV_VST3_CALL getParameterId() override { return id_; }
    std::int32_t DAV_VST3_CALL getPointCount() override { return static_cast<std::int32_t>(points_.size()); }
    vst3::Result DAV_VST3_CALL getPoint(std::int32_t index, std::int32_t& offset, vst3::ParamValue& value) override {
        if (index < 0 || index >= getPointCount() || index == failing_) return vst3::kInvalidArgument;
        offset = points_[static_cast<std::size_t>(index)].offset;
        value = points_[static_cast<std::size_t>(index)].value;
        return vst3::kResultOk;
    }
    vst3::Result DAV_VST3_CALL addPoint(std::int32_t, vst3::ParamValue, std::int32_t&) override {
        return vst3::kNotImplemented;
    }

private:
    vst3::ParamID id_;
    std::vector<Point> points_;
    int failing_;
};

// Holds the queues by pointer without owning them, so they have to outlive it. A null pointer may
// stand among them and is handed out as it is.
class Changes final : public vst3::IParameterChanges {
public:
    explicit Changes(std::vector<Queue*> queues) : queues_(std::move(queues)) {}
    vst3::Result DAV_VST3_CALL queryInterface(const vst3::Tuid, void** object) override {
        *object = nullptr;
        return vst3::kNoInterface;
    }
    std::uint32_t DAV_VST3_CALL addRef() override { return 1; }
    std::uint32_t DAV_VST3_CALL release() override { return 1; }
    std::int32_t DAV_VST3_CALL getParameterCount() override { return static_cast<std::int32_t>(queues_.size()); }
    vst3::IParamValueQueue* DAV_VST3_CALL getParameterData(std::int32_t index) override {
        return queues_[static_cast<std::size_t>(index)];
    }
    vst3::IParamValueQueue* DAV_VST3_CALL addParameterData(const vst3::ParamID&, std::int32_t&) override {
        return nullptr;
    }

private:
    std::vector<Queue*> queues_;
};

// `at` is where the walk stood when the point was applied, which differs from the point's own
// offset when that is late, negative or past the block. The values pass through unchanged, so
// comparing them exactly is right.
struct Applied {
    std::int32_t at;  // the frame it applied from
    Parameter p;
    double value;
    bool operator==(const Applied& o) const { return at == o.at && p == o.p && value == o.value; }
};

// Walks a block of `frames` as process does: the points due at 0, then from
// each next offset to the block's end, then whatever lies past it.
std::vector<Applied> walk(vst3::IParameterChanges* changes, std::int32_t frames) {
    ChangePoints points;
    points.gather(changes);
    std::vector<Applied> applied;
    std::int32_t at = 0;
    // Takes `at` by reference, so each point is recorded with the position the walk has reached at
    // that moment. `at` therefore has to be set before each applyUpTo.
    auto note = [&](Parameter p, double v) { applied.push_back({at, p, v}); };
    points.applyUpTo(0, note);
    while (at < frames) {
        // The loop ends only because applyUpTo uses up each point at or before `at`, so the next
        // offset lies further on. With no point left, kNone is cut to the block's end.
        at = std::min(points.nextOffset(), frames);
        points.applyUpTo(at, note);
    }
    // Points past the block are not lost: they apply at its end, so the parameter still reaches
    // the value the host meant. Nothing may be left for the next block.
    at = frames;
    points.applyUpTo(ChangePoints::kNone, note);
    EXPECT_EQ(points.nextOffset(), ChangePoints::kNone);
    return applied;
}

TEST(Vst3FaceChanges, EachPointAppliesFromItsOwnOffset) {
    Queue freq(kFreqId, {{0, 0.1}, {100, 0.2}, {300, 0.3}});
    Queue amount(kAmountId, {{50, 0.5}, {300, 0.6}});
    Queue bypass(kBypassId, {{511, 1.0}});
    Changes changes({&freq, &amount, &bypass});
    // At frame 300 both FREQ and AMOUNT change, and FREQ comes first because its queue does. The
    // change at 511 still applies on the last frame of the 512.
    const std::vector<Applied> expected = {{0, kFreq, 0.1},    {50, kAmount, 0.5}, {100, kFreq, 0.2},
                                           {300, kFreq, 0.3},  {300, kAmount, 0.6}, {511, kBypass, 1.0}};
    EXPECT_EQ(walk(&changes, 512), expected);
}

TEST(Vst3FaceChanges, PointsOutOfOrderOrOutsideTheBlockApplyWhereTheirTurnComes) {
    struct Case {
        const char* what;
        std::vector<Point> points;
        std::vector<Applied> expected;
    };
    // A point never overtakes the one before it in its queue: after 30, the one at 10 waits and
    // applies at 30 as well. Negative offsets apply at 0, and those from 64 up at 64, the end of
    // the block.
    const Case cases[] = {
        {"before its predecessor", {{30, 0.3}, {10, 0.1}}, {{30, kListen, 0.3}, {30, kListen, 0.1}}},
        {"a negative offset", {{-5, 0.4}, {10, 0.5}}, {{0, kListen, 0.4}, {10, kListen, 0.5}}},
        {"past the block", {{20, 0.1}, {64, 0.2}, {1 << 30, 0.3}}, {{20, kListen, 0.1}, {64, kListen, 0.2}, {64, kListen, 0.3}}},
        {"the largest offset", {{std::numeric_limits<std::int32_t>::max(), 0.9}}, {{64, kListen, 0.9}}},
        {"two at one offset", {{8, 0.1}, {8, 0.2}}, {{8, kListen, 0.1}, {8, kListen, 0.2}}},
    };
    for (const Case& c : cases) {
        Queue q(kListenId, c.points);
        Changes changes({&q});
        EXPECT_EQ(walk(&changes, 64), c.expected) << c.what;
    }
}

TEST(Vst3FaceChanges, QueuesAndPointsThatAreNotDavsAreSkipped) {
    Queue other(77, {{0, 0.9}});
    // Only the point at index 1, due at 8, cannot be read. The one after it still has to apply, so
    // one failure must not end the queue.
    Queue failing(kAmountId, {{4, 0.1}, {8, 0.2}, {12, 0.3}}, 1);
    Changes changes({&other, nullptr, &failing});
    const std::vector<Applied> expected = {{4, kAmount, 0.1}, {12, kAmount, 0.3}};
    EXPECT_EQ(walk(&changes, 16), expected);
    EXPECT_TRUE(walk(nullptr, 16).empty());
}

TEST(Vst3FaceChanges, QueuesBeyondTheMostHeldAreNotRead) {
    std::vector<Queue> queues;
    // The <= makes one queue more than are held. Queue i has its point at frame i, so the last
    // frame applied shows that the extra queue was dropped and not an earlier one.
    for (int i = 0; i <= ChangePoints::kMostQueues; ++i) queues.emplace_back(kFreqId, std::vector<Point>{{i, 0.01 * i}});
    std::vector<Queue*> pointers;
    // The addresses are taken only once all queues are in place, as emplace_back may move the
    // earlier ones.
    for (Queue& q : queues) pointers.push_back(&q);
    Changes changes(pointers);
    const std::vector<Applied> applied = walk(&changes, 64);
    ASSERT_EQ(applied.size(), static_cast<std::size_t>(ChangePoints::kMostQueues));
    EXPECT_EQ(applied.back().at, ChangePoints::kMostQueues - 1);
}

// --- The tail ---------------------------------------------------------------

// The envelope itself, from full scale, at the coefficient the effect uses
// at that rate, until it falls below the dither.
std::uint64_t releaseToDither(float rate) {
    const double kept = releaseFor(rate);
    double envelope = 1.0;
    std::uint64_t samples = 0;
    while (envelope >= design::kDitherOffset) envelope *= kept, ++samples;
    return samples;
}

TEST(Vst3FaceTail, TheTailIsTheEnvelopesFallToTheDitherAtEveryRate) {
    for (const float rate : {8000.0f, 22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f, 384000.0f}) {
        const double simulated = static_cast<double>(releaseToDither(rate));
        EXPECT_NEAR(tail::samplesAt(rate), simulated, 1.0) << rate;
    }
    // A fixed figure, about 1.5 seconds at 44.1 kHz. The simulation uses the effect's own release
    // and dither, so a change to either would move the expected value along with the simulation
    // and only this line would notice.
    EXPECT_NEAR(tail::samplesAt(44100.0f), 65800.0, 100.0);
    EXPECT_EQ(tail::samplesAt(0.0f), 0u);
    // A rate where the release rounds to 1 never falls: as long a tail as
    // can be told from one without end.
    EXPECT_EQ(tail::samplesAt(FLT_MAX), vst3::kInfiniteTail - 1);
}

// --- The instance -----------------------------------------------------------

struct Instance {
    Instance() : dav(DavVst3::create()) {}
    ~Instance() { dav->release(); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    DavVst3* dav;
};

TEST(Vst3FaceInstance, TheTailFollowsTheRateTheHostSetsUp) {
    Instance in;
    // Before any setup the instance has to answer for a rate of 44100 Hz.
    const double atDefault = static_cast<double>(releaseToDither(44100.0f));
    EXPECT_NEAR(in.dav->getTailSamples(), atDefault, 1.0) << "before any setup";
    for (const double rate : {48000.0, 96000.0, 22050.0}) {
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 512, rate};
        ASSERT_EQ(in.dav->setupProcessing(setup), vst3::kResultOk);
        const double simulated = static_cast<double>(releaseToDither(static_cast<float>(rate)));
        EXPECT_NEAR(in.dav->getTailSamples(), simulated, 1.0) << rate;
    }
}

// One block of a two-second input through a fresh instance on a fresh
// thread (the noise generator is the thread's), set as given, with the
// input's and the output's buffers apart or one.
struct Render {
    std::int32_t inChannels, outChannels;
    bool inPlace;
    double freq, amount, bypassAt, listen;  // bypassAt: the frame Bypass turns on, or < 0
    bool alike = false;                     // every input channel the same signal
};

std::vector<std::vector<float>> render(const Render& r) {
    constexpr std::int32_t kFrames = 3000;
    std::vector<std::vector<float>> in(static_cast<std::size_t>(r.inChannels), std::vector<float>(kFrames));
    for (std::int32_t c = 0; c < r.inChannels; ++c)
        for (std::int32_t i = 0; i < kFrames; ++i)
            in[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
                static_cast<float>(0.5 * std::sin(0.9 * i + (r.alike ? 0 : c)) + 0.3 * std::sin(2.7 * i));
    // Filled with 9, beyond anything the input reaches, so a sample that process left unwritten
    // stands out. In place, the input itself is copied over it, so inPlace needs as many output
    // channels as input channels.
    std::vector<std::vector<float>> out(static_cast<std::size_t>(r.outChannels), std::vector<float>(kFrames, 9.0f));
    if (r.inPlace) out = in;
    // Each render starts its thread's noise from the same state, and only so can two renders be
    // compared byte for byte. The join comes before the return, so the buffers captured by
    // reference outlive the thread.
    std::thread([&] {
        Instance instance;
        DavVst3& dav = *instance.dav;
        dav.setParamNormalized(kFreqId, r.freq);
        dav.setParamNormalized(kAmountId, r.amount);
        dav.setParamNormalized(kListenId, r.listen);
        dav.setActive(1);
        std::vector<float*> inPointers, outPointers;
        for (auto& c : in) inPointers.push_back(c.data());
        for (auto& c : out) outPointers.push_back(c.data());
        vst3::AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = r.inChannels;
        // In place, both buses point to the same buffers, so each input sample has to be read
        // before its output is written over it.
        inBus.channelBuffers32 = r.inPlace ? outPointers.data() : inPointers.data();
        outBus.numChannels = r.outChannels;
        outBus.channelBuffers32 = outPointers.data();
        // Both channels are marked silent beforehand, so the check after process shows that it
        // clears the flags itself.
        outBus.silenceFlags = 3;
        Queue bypass(kBypassId, {{static_cast<std::int32_t>(r.bypassAt), 1.0}});
        Changes changes(r.bypassAt >= 0 ? std::vector<Queue*>{&bypass} : std::vector<Queue*>{});
        vst3::ProcessData data{};
        data.symbolicSampleSize = vst3::kSample32;
        data.numSamples = kFrames;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &changes;
        EXPECT_EQ(dav.process(data), vst3::kResultOk);
        EXPECT_EQ(outBus.silenceFlags, 0u);
    }).join();
    return out;
}

// The cases cover the paths where writing early could spoil input still to be read: Bypass turned
// on within the block, Listen, both at once, and mono as well as stereo.
TEST(Vst3FaceInstance, OneBufferAsInputAndOutputSoundsAsTwo) {
    const Render cases[] = {
        {2, 2, false, 0.5, 1.0, -1.0, 0.0},  {2, 2, false, 0.2, 0.6, 1000.0, 0.0},
        {2, 2, false, 0.8, 1.0, -1.0, 1.0},  {2, 2, false, 0.8, 1.0, 2500.0, 1.0},
        {1, 1, false, 0.5, 1.0, 1200.0, 0.0}, {1, 1, false, 0.0, 0.3, -1.0, 1.0},
    };
    for (Render apart : cases) {
        Render together = apart;
        together.inPlace = true;
        const auto a = render(apart), b = render(together);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t c = 0; c < a.size(); ++c)
            EXPECT_EQ(0, std::memcmp(a[c].data(), b[c].data(), a[c].size() * sizeof(float)))
                << "channels " << apart.inChannels << ", bypass at " << apart.bypassAt << ", listen " << apart.listen
                << ", channel " << c;
    }
}

// The effect is stereo: a mono block is its left channel given the same
// input on both, whatever pair of channel counts the host passes.
TEST(Vst3FaceInstance, MonoIsTheLeftOfStereoGivenTheSameInputOnBoth) {
    Render alike{2, 2, false, 0.6, 1.0, 1500.0, 0.0};
    alike.alike = true;
    const auto reference = render(alike);
    // With the same input on both sides the channels still differ. Without this check, a mono
    // block that took the right channel's noise would pass unnoticed below.
    EXPECT_NE(0, std::memcmp(reference[0].data(), reference[1].data(), reference[0].size() * sizeof(float)))
        << "the right channel draws noise of its own";
    const auto mono = render({1, 1, false, 0.6, 1.0, 1500.0, 0.0});
    // One input to two outputs has to match stereo on both sides, noise included, so the right
    // output is more than a copy of the left.
    const auto widened = render({1, 2, false, 0.6, 1.0, 1500.0, 0.0});
    ASSERT_EQ(mono.size(), 1u);
    EXPECT_EQ(0, std::memcmp(mono[0].data(), reference[0].data(), mono[0].size() * sizeof(float)));
    for (std::size_t c = 0; c < 2; ++c)
        EXPECT_EQ(0, std::memcmp(widened[c].data(), reference[c].data(), widened[c].size() * sizeof(float))) << c;
    // Here the two inputs differ, so the single output shows that the left channel is kept and the
    // right is not mixed in.
    const auto stereo = render({2, 2, false, 0.6, 1.0, 1500.0, 0.0});
    const auto narrowed = render({2, 1, false, 0.6, 1.0, 1500.0, 0.0});
    EXPECT_EQ(0, std::memcmp(narrowed[0].data(), stereo[0].data(), narrowed[0].size() * sizeof(float)));
}

}  // namespace
