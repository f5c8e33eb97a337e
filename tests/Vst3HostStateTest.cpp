// Dav.vst3's state, bus arrangements and parameter values as our VST 3
// host meets them: a saved state restores the same setting, bytes and
// sound on a fresh instance, and reports what the host set even before any
// audio ran; a damaged state, a refused arrangement and any double a host
// can send as a value leave the instance sound and as it was.
#include <cfloat>
#include <cmath>
#include <limits>

#include "host/Vst3MemoryStream.h"
#include "support/RecordBytes.h"
#include "support/Vst3Fixture.h"

namespace {

using namespace dav::vst3;
using namespace recordbytes;

// The record's fields as read back, which must stay readable.
struct Record {
    std::uint32_t version;
    float freq, amount;
    std::uint8_t bypass, listen;
};

bool readRecord(const Bytes& b, Record& r) {
    if (b.size() != kBytes || std::memcmp(b.data(), "Dav3", 4) != 0) return false;
    r = {wordAt(b, 4), floatAt(b, 8), floatAt(b, 12), b[16], b[17]};
    return true;
}

struct Setting {
    double freq, amount, bypass, listen;  // normalised
};
const Setting kSettings[] = {
    {0.3, 0.7, 0.0, 0.0},
    {1.0, 1.0, 1.0, 0.0},
    {0.0, 0.0, 0.0, 1.0},
    {0.123456789, 0.456, 1.0, 1.0},
};

// The float the effect stores for a normalised value. A call of its own,
// not a cast written twice in one list: GCC 12.2 at -O2 folds two such
// conversions of constants side by side without their rounding to float.
[[gnu::noinline]] ParamValue storedAs(double value) { return static_cast<float>(value); }

class Vst3State : public Vst3Dav {
protected:
    std::vector<Change> changesOf(const Setting& s) const {
        return {{freq, 0, s.freq}, {amount, 0, s.amount}, {bypass, 0, s.bypass}, {listen, 0, s.listen}};
    }
    Bytes saved(Vst3Plugin& plugin) {
        Result r;
        Bytes state = plugin.componentState(r);
        EXPECT_EQ(r, kResultOk);
        return state;
    }
    // The four values as the controller reports them.
    std::vector<ParamValue> values(Vst3Plugin& plugin) const {
        std::vector<ParamValue> v;
        for (ParamID id : {freq, amount, bypass, listen}) v.push_back(plugin.controller()->getParamNormalized(id));
        return v;
    }
    std::vector<ParamValue> valuesOf(const Setting& s) const {
        return {storedAs(s.freq), storedAs(s.amount), s.bypass, s.listen};
    }
};

// A state saved from one instance and restored on a fresh one: the same
// values at the controller, the same bytes saved again, the same sound.
// The record holds exactly what was set.
TEST_F(Vst3State, ASavedStateRestoresTheSameSettingBytesAndSound) {
    const Channels input = stereo(musicLike(24000, 0.7f));
    for (const Setting& s : kSettings) {
        SCOPED_TRACE(::testing::Message() << s.freq << " " << s.amount << " " << s.bypass << " " << s.listen);
        auto source = make();
        send(*source, changesOf(s));
        const Bytes state = saved(*source);
        Record record;
        ASSERT_TRUE(readRecord(state, record)) << state.size() << " bytes";
        EXPECT_EQ(record.version, 1u);
        EXPECT_EQ(record.freq, storedAs(s.freq));
        EXPECT_EQ(record.amount, storedAs(s.amount));
        EXPECT_EQ(record.bypass, s.bypass);
        EXPECT_EQ(record.listen, s.listen);

        auto restored = make();
        ASSERT_EQ(restored->restoreComponentState(state), kResultOk);
        EXPECT_EQ(values(*restored), valuesOf(s));
        EXPECT_EQ(saved(*restored), state);
        EXPECT_EQ(firstDifference(run(*restored, input, 48000, {}), run(*source, input, 48000, {})), "");
    }
}

// What the host set is what a save reports, with no audio processed yet:
// set through the controller (the value a host shows and automates), or
// through a flush, before the instance ever started or after.
TEST_F(Vst3State, ASaveReportsWhatTheHostSetBeforeAnyAudio) {
    for (const Setting& s : kSettings) {
        SCOPED_TRACE(::testing::Message() << s.freq << " " << s.amount << " " << s.bypass << " " << s.listen);
        auto byController = make();
        for (const Change& c : changesOf(s))
            EXPECT_EQ(byController->controller()->setParamNormalized(c.id, c.value), kResultOk);
        auto byFlush = make();
        send(*byFlush, changesOf(s));
        Record a, b;
        ASSERT_TRUE(readRecord(saved(*byController), a));
        ASSERT_TRUE(readRecord(saved(*byFlush), b));
        for (const Record& r : {a, b}) {
            EXPECT_EQ(r.freq, storedAs(s.freq));
            EXPECT_EQ(r.amount, storedAs(s.amount));
            EXPECT_EQ(r.bypass, s.bypass);
            EXPECT_EQ(r.listen, s.listen);
        }
        EXPECT_EQ(values(*byFlush), valuesOf(s));
    }
}

// The controller takes the component's state as it is handed over: its
// values, and the texts it shows for them.
TEST_F(Vst3State, SetComponentStateReachesTheControllersValues) {
    auto source = make();
    const ParamValue hz = normalised(freq, 6500.0), db = normalised(amount, -26.0);
    send(*source, {{freq, 0, hz}, {amount, 0, db}, {listen, 0, 1.0}});
    Vst3MemoryStream state(saved(*source));
    ASSERT_EQ(dav->controller()->setComponentState(&state), kResultOk);
    EXPECT_EQ(state.references(), 0) << "the stream was kept";
    EXPECT_EQ(values(*dav), (std::vector<ParamValue>{hz, db, 0.0, 1.0}));
    EXPECT_EQ(dav->valueText(freq, dav->controller()->getParamNormalized(freq)), "6500");
    EXPECT_EQ(dav->valueText(amount, dav->controller()->getParamNormalized(amount)), "-26.0");
}

// A stream that is not a whole record as written is refused through every
// call that takes a state, and the instance keeps its setting, its saved
// bytes and its sound.
TEST_F(Vst3State, ADamagedStateIsRefusedAndLeavesTheInstanceAsItWas) {
    auto other = make();
    send(*other, changesOf({0.9, 0.2, 0.0, 1.0}));
    const Bytes valid = saved(*other);
    ASSERT_EQ(valid.size(), kBytes);
    struct Damage {
        const char* what;
        Bytes bytes;
    };
    std::vector<Damage> damages = {
        {"empty", {}},
        {"short by one", Bytes(valid.begin(), valid.end() - 1)},
        {"only the magic", Bytes(valid.begin(), valid.begin() + 4)},
        {"long by one", valid},
        {"twice", valid},
        {"garbage", Bytes(kBytes)},
        {"another magic", valid},
        {"version 0", valid},
        {"version 2", valid},
        {"FREQ NaN", valid},
        {"AMOUNT 1.5", valid},
        {"FREQ below 0", valid},
        {"Bypass 2", valid},
        {"Listen 255", valid},
    };
    damages[3].bytes.push_back(0);
    damages[4].bytes.insert(damages[4].bytes.end(), valid.begin(), valid.end());
    for (std::size_t i = 0; i < kBytes; ++i) damages[5].bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    damages[6].bytes[3] = '2';
    putWord(damages[7].bytes, 4, 0);
    putWord(damages[8].bytes, 4, 2);
    putFloat(damages[9].bytes, 8, std::numeric_limits<float>::quiet_NaN());
    putFloat(damages[10].bytes, 12, 1.5f);
    putFloat(damages[11].bytes, 8, -0.25f);
    damages[12].bytes[16] = 2;
    damages[13].bytes[17] = 255;

    const Channels input = stereo(musicLike(24000, 0.7f));
    const Setting kept = {0.25, 0.75, 0.0, 0.0};
    auto reference = make();
    send(*reference, changesOf(kept));
    const Channels sound = run(*reference, input, 48000, {});
    const Bytes keptBytes = saved(*reference);

    using Call = Result (*)(Vst3Plugin&, IBStream*);
    const std::pair<const char*, Call> kCalls[] = {
        {"IComponent::setState", [](Vst3Plugin& p, IBStream* s) { return p.component()->setState(s); }},
        {"IEditController::setComponentState",
         [](Vst3Plugin& p, IBStream* s) { return p.controller()->setComponentState(s); }},
        {"IEditController::setState", [](Vst3Plugin& p, IBStream* s) { return p.controller()->setState(s); }},
    };
    for (const auto& [name, call] : kCalls) {
        auto plugin = make();
        send(*plugin, changesOf(kept));
        EXPECT_NE(call(*plugin, nullptr), kResultOk) << name << ": no stream at all";
        for (const Damage& d : damages) {
            SCOPED_TRACE(std::string(name) + ", " + d.what);
            Vst3MemoryStream stream(d.bytes);
            EXPECT_NE(call(*plugin, &stream), kResultOk);
            EXPECT_EQ(stream.references(), 0) << "the stream was kept";
            EXPECT_EQ(values(*plugin), valuesOf(kept));
            EXPECT_EQ(saved(*plugin), keptBytes);
        }
        EXPECT_EQ(firstDifference(run(*plugin, input, 48000, {}), sound), "") << name;
    }
}

// ---------------------------------------------------------------------------
// Bus arrangements

constexpr Speaker kSpeakerC = Speaker{1} << 2, kSpeakerLfe = Speaker{1} << 3, kSpeakerLs = Speaker{1} << 4,
                  kSpeakerRs = Speaker{1} << 5;
constexpr SpeakerArrangement k51 = SpeakerArr::kStereo | kSpeakerC | kSpeakerLfe | kSpeakerLs | kSpeakerRs;

// Stereo to stereo and mono to mono are taken, and the buses say so; every
// other request is refused with the arrangement the instance had kept, from
// either of the two.
TEST_F(Vst3State, OnlyStereoAndMonoArrangementsAreTakenAndARefusalKeepsTheCurrentOne) {
    struct Request {
        const char* what;
        std::vector<SpeakerArrangement> ins, outs;
    };
    const Request kRefused[] = {
        {"5.1", {k51}, {k51}},
        {"stereo to mono", {SpeakerArr::kStereo}, {SpeakerArr::kMono}},
        {"mono to stereo", {SpeakerArr::kMono}, {SpeakerArr::kStereo}},
        {"stereo to 5.1", {SpeakerArr::kStereo}, {k51}},
        {"left only", {kSpeakerL}, {kSpeakerL}},
        {"empty", {SpeakerArr::kEmpty}, {SpeakerArr::kEmpty}},
        {"two input buses", {SpeakerArr::kStereo, SpeakerArr::kStereo}, {SpeakerArr::kStereo}},
        {"no buses", {}, {}},
        {"no output bus", {SpeakerArr::kStereo}, {}},
    };
    for (const SpeakerArrangement current : {SpeakerArr::kStereo, SpeakerArr::kMono}) {
        auto plugin = make();
        ASSERT_EQ(plugin->setArrangement(current, current), kResultTrue);
        const std::int32_t channels = current == SpeakerArr::kMono ? 1 : 2;
        for (const Request& r : kRefused) {
            SCOPED_TRACE(std::string(r.what) + (channels == 1 ? ", from mono" : ", from stereo"));
            std::vector<SpeakerArrangement> ins = r.ins, outs = r.outs;
            EXPECT_NE(plugin->processor()->setBusArrangements(ins.data(), static_cast<std::int32_t>(ins.size()),
                                                              outs.data(), static_cast<std::int32_t>(outs.size())),
                      kResultTrue);
            EXPECT_EQ(plugin->arrangement(kInput), current);
            EXPECT_EQ(plugin->arrangement(kOutput), current);
            for (BusDirection d : {kInput, kOutput}) {
                const auto buses = plugin->buses(kAudio, d);
                ASSERT_EQ(buses.size(), 1u);
                EXPECT_EQ(buses[0].channelCount, channels);
            }
        }
        EXPECT_NE(plugin->processor()->setBusArrangements(nullptr, 1, nullptr, 1), kResultTrue);
        EXPECT_EQ(plugin->arrangement(kInput), current) << "null arrays";

        // An active instance keeps the arrangement it was activated with,
        // even one it would take while inactive.
        ASSERT_EQ(plugin->setupProcessing(48000, 512), kResultOk);
        ASSERT_EQ(plugin->activate(), kResultOk);
        SpeakerArrangement other = current == SpeakerArr::kMono ? SpeakerArr::kStereo : SpeakerArr::kMono;
        SpeakerArrangement otherOut = other;
        EXPECT_NE(plugin->processor()->setBusArrangements(&other, 1, &otherOut, 1), kResultTrue) << "while active";
        EXPECT_EQ(plugin->arrangement(kInput), current) << "while active";
        ASSERT_EQ(plugin->deactivate(), kResultOk);
        EXPECT_EQ(plugin->processor()->setBusArrangements(&other, 1, &otherOut, 1), kResultTrue) << "once inactive";
    }
}

// ---------------------------------------------------------------------------
// Any value a host can send

// Every double a host can send as a normalised value: signed zeros,
// subnormals of both widths, the infinities, NaN, the largest floats and
// doubles (which no float holds), values just outside 0 to 1, and plain
// values in range. None may reach the sound as anything but a value in 0 to
// 1, through the controller or through a block's changes, before the block
// or inside it.
const double kHostValues[] = {0.0,
                              -0.0,
                              std::numeric_limits<float>::denorm_min(),
                              -std::numeric_limits<float>::denorm_min(),
                              FLT_MIN / 2,
                              std::numeric_limits<double>::denorm_min(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(),
                              -std::numeric_limits<double>::quiet_NaN(),
                              FLT_MAX,
                              -FLT_MAX,
                              DBL_MAX,
                              -DBL_MAX,
                              1.0 + DBL_EPSILON,
                              -1e-300,
                              1.5,
                              0.5,
                              1.0};

bool inRange(double v) { return v >= 0.0 && v <= 1.0; }

TEST_F(Vst3State, EveryValueAHostCanSendIsHeldToTheRangeAndSoundsFinite) {
    const Channels input = stereo(musicLike(4096, 0.9f));
    const std::pair<const char*, ParamID*> kParams[] = {
        {"FREQ", &freq}, {"AMOUNT", &amount}, {"Bypass", &bypass}, {"Listen", &listen}};
    for (const auto& [title, id] : kParams) {
        for (const double v : kHostValues) {
            SCOPED_TRACE(::testing::Message() << title << " " << v);
            IEditController* controller = dav->controller();
            controller->setParamNormalized(*id, v);
            EXPECT_TRUE(inRange(controller->getParamNormalized(*id))) << controller->getParamNormalized(*id);
            EXPECT_TRUE(inRange(controller->plainParamToNormalized(*id, v)));
            EXPECT_TRUE(std::isfinite(controller->normalizedParamToPlain(*id, v)));
            EXPECT_FALSE(dav->valueText(*id, v).empty());

            for (const std::int64_t at : {std::int64_t{0}, std::int64_t{1000}}) {
                auto plugin = make();
                // The other parameters where a fault would be heard: the most
                // air, neither bypassed nor listening.
                std::vector<Change> changes = {{freq, 0, 0.5}, {amount, 0, 1.0}, {bypass, 0, 0.0}, {listen, 0, 0.0}};
                changes.push_back({*id, at, v});
                const Channels out = run(*plugin, input, 96000, changes);
                bool finite = true;
                for (const auto& c : out)
                    for (float x : c) finite = finite && std::isfinite(x);
                EXPECT_TRUE(finite) << "from frame " << at;
                EXPECT_TRUE(inRange(plugin->controller()->getParamNormalized(*id)));
                // What it holds saves as a state a fresh instance takes.
                auto fresh = make();
                EXPECT_EQ(fresh->restoreComponentState(saved(*plugin)), kResultOk);
            }
        }
    }
}

}  // namespace
