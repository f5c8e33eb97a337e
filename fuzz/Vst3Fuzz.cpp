// Drives Dav's VST 3 class, made through its factory, as any host might,
// well behaved or not: instances made, initialised and terminated any number
// of times; any rate, sample size and bus arrangement; activation and
// processing switched in any order; states given through the component and
// the controller from streams that deliver the fuzzer's bytes a few at a
// time, fail, end early or report counts they cannot have read, and saved to
// streams that take a few bytes at a time or fail; any double set as a
// normalised value, plain values and texts converted both ways; and process
// calls of any size up to a cap (0 and negative frames too) on 0 to 3
// channels, null buffers and buses among them, in place or not, 32-bit or
// not, with parameter changes whose queues, identifiers (the program change
// among them), offsets and values come from the bytes (NaN and infinities
// too), their points out of order, unreadable or past the block, and the
// host taking what the face reports in full, refusing it or giving nowhere
// to put it.
//
// Under ASan and UBSan nothing may crash, report, leak or stall
// (libFuzzer's -timeout), and:
// - a state is taken exactly when the bytes the stream delivered, honestly
//   counted, are a record; a refused one leaves what getState writes as it
//   was, a taken one makes getState write that record;
// - a save that succeeds writes what a save to memory writes;
// - every arrangement but stereo and mono on both buses is refused, the
//   current one kept;
// - a call without audio to process (a flush) touches no buffer; one with
//   audio writes nothing but its outputs' first frames, and, where the rate
//   lies in 8 to 768 kHz and every input since the instance was made or
//   last activated lay finite within +-1, only finite samples, and it
//   reports no output silent (the dither never stops);
// - only 32-bit samples are processed, the latency is 0 and the tail at such
//   a rate is not;
// - normalised values that come back lie in 0..1, and a value's text reads
//   back to a value of the same text;
// - a program the controller holds is one of the list's steps, and FREQ and
//   AMOUNT are what it sets;
// - the face reports only after a program change, only FREQ and AMOUNT,
//   inside the block in the order of their offsets, and the last of each,
//   where the host had room, is the value the controller then holds;
// - every reference the plug-in takes to the host's objects is given back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FaceFuzzing.h"
#include "tests/support/FloatBits.h"
#include "vst3/ClassId.h"
#include "vst3/Parameters.h"
#include "vst3/Programs.h"
#include "vst3/StateRecord.h"
#include "vst3/Vst3Component.h"
#include "vst3/Vst3Controller.h"
#include "vst3/Vst3Factory.h"
#include "vst3/Vst3Processing.h"

extern "C" dav::vst3::IPluginFactory* DAV_VST3_CALL GetPluginFactory();

namespace {

using namespace dav::vst3;

constexpr std::int32_t kMaxFrames = 1024;
constexpr int kMaxChannels = 3;
constexpr std::uint32_t kSentinel = 0x7fa5a5a5u;  // a NaN no processing makes
constexpr ParamID kIds[] = {dav::vst3face::kFreqId, dav::vst3face::kAmountId, dav::vst3face::kBypassId,
                            dav::vst3face::kListenId, dav::vst3face::kProgramId};

double anyDouble(FuzzedDataProvider& data) {
    static const double special[] = {0.0, -0.0, 1.0, 0.5, NAN, HUGE_VAL, -HUGE_VAL, 1.0000001, -1e-300,
                                     4.9e-324, 5000.0, 8000.0, -70.0, -20.0, -31.3, 1e300};
    // Mostly a normalised value.
    auto normalised = [](FuzzedDataProvider& d) { return d.ConsumeProbability<double>(); };
    return hostileDouble(data, normalised, special);
}

// One of Dav's five identifiers mostly, the program change among them. Any
// range below 256 takes one byte, so the committed seeds still walk the
// calls they were made for.
ParamID anyId(FuzzedDataProvider& data) {
    if (data.ConsumeIntegralInRange<int>(0, 7) == 0) return data.ConsumeIntegral<ParamID>();
    return kIds[data.ConsumeIntegralInRange<std::size_t>(0, std::size(kIds) - 1)];
}

// What every object the host hands over shares: counted references, which
// the plug-in must give back as it took them.
template <class Interface>
class HostObject : public Interface {
public:
    Result DAV_VST3_CALL queryInterface(const Tuid id, void** object) override {
        if (object == nullptr) return kInvalidArgument;
        if (sameUid(id, FUnknown::iid) || sameUid(id, Interface::iid)) {
            *object = static_cast<Interface*>(this);
            ++taken_;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    std::uint32_t DAV_VST3_CALL addRef() override { return static_cast<std::uint32_t>(++taken_ + 1); }
    std::uint32_t DAV_VST3_CALL release() override { return static_cast<std::uint32_t>(--taken_ + 1); }
    int taken() const { return taken_; }

private:
    int taken_ = 0;
};

// A stream the face reads a state from, each read answered as the bytes
// say: honestly (a few bytes or all asked), ending early with an error,
// failing, or counting what it cannot have read. Records what it delivered
// and counted.
class ReadStream final : public HostObject<IBStream> {
public:
    ReadStream(FuzzedDataProvider& data, std::vector<std::uint8_t> bytes) : data_(data), bytes_(std::move(bytes)) {}

    Result DAV_VST3_CALL read(void* buffer, std::int32_t numBytes, std::int32_t* numBytesRead) override {
        const std::size_t left = bytes_.size() - position_;
        const std::size_t asked = numBytes > 0 ? static_cast<std::size_t>(numBytes) : 0;
        const int how = data_.ConsumeIntegralInRange<int>(0, 7);
        if (how == 6) {  // a count it cannot have read
            lied_ = true;
            if (numBytesRead) *numBytesRead = data_.ConsumeBool() ? -1 : numBytes + 1;
            return kResultOk;
        }
        if (how == 7) {
            if (numBytesRead) *numBytesRead = 0;
            return kInternalError;
        }
        std::size_t n = asked < left ? asked : left;
        if (how >= 3 && n > 1) n = data_.ConsumeIntegralInRange<std::size_t>(1, n);
        if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
        delivered_.insert(delivered_.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(position_),
                          bytes_.begin() + static_cast<std::ptrdiff_t>(position_ + n));
        position_ += n;
        if (numBytesRead) *numBytesRead = static_cast<std::int32_t>(n);
        return how == 5 || (how == 4 && n < asked) ? kResultFalse : kResultOk;
    }
    Result DAV_VST3_CALL write(void*, std::int32_t, std::int32_t* numBytesWritten) override {
        if (numBytesWritten) *numBytesWritten = 0;
        return kResultFalse;
    }
    Result DAV_VST3_CALL seek(std::int64_t, std::int32_t, std::int64_t* result) override {
        if (result) *result = static_cast<std::int64_t>(position_);
        return kResultFalse;
    }
    Result DAV_VST3_CALL tell(std::int64_t* pos) override {
        if (pos) *pos = static_cast<std::int64_t>(position_);
        return kResultOk;
    }

    const std::vector<std::uint8_t>& delivered() const { return delivered_; }
    bool lied() const { return lied_; }

private:
    FuzzedDataProvider& data_;
    std::vector<std::uint8_t> bytes_, delivered_;
    std::size_t position_ = 0;
    bool lied_ = false;
};

// A stream the face saves to: in memory, taking all it is given, or (as the
// bytes say) a few bytes at a time, failing, or counting more or less than
// it could have taken.
class WriteStream final : public HostObject<IBStream> {
public:
    explicit WriteStream(FuzzedDataProvider* data = nullptr) : data_(data) {}

    Result DAV_VST3_CALL read(void*, std::int32_t, std::int32_t* numBytesRead) override {
        if (numBytesRead) *numBytesRead = 0;
        return kResultFalse;
    }
    Result DAV_VST3_CALL write(void* buffer, std::int32_t numBytes, std::int32_t* numBytesWritten) override {
        std::int32_t n = numBytes > 0 ? numBytes : 0;
        const int how = data_ ? data_->ConsumeIntegralInRange<int>(0, 5) : 0;
        if (how == 4) {
            misbehaved_ = true;
            if (numBytesWritten) *numBytesWritten = 0;
            return kResultFalse;
        }
        if (how == 5) {
            misbehaved_ = true;
            if (numBytesWritten) *numBytesWritten = data_->ConsumeBool() ? -1 : numBytes + 1;
            return kResultOk;
        }
        if (how >= 2 && n > 1) n = data_->ConsumeIntegralInRange<std::int32_t>(1, n);
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        bytes_.insert(bytes_.end(), bytes, bytes + n);
        if (numBytesWritten) *numBytesWritten = n;
        return kResultOk;
    }
    Result DAV_VST3_CALL seek(std::int64_t, std::int32_t, std::int64_t* result) override {
        if (result) *result = static_cast<std::int64_t>(bytes_.size());
        return kResultFalse;
    }
    Result DAV_VST3_CALL tell(std::int64_t* pos) override {
        if (pos) *pos = static_cast<std::int64_t>(bytes_.size());
        return kResultOk;
    }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    bool misbehaved() const { return misbehaved_; }

private:
    FuzzedDataProvider* data_;
    std::vector<std::uint8_t> bytes_;
    bool misbehaved_ = false;
};

class Queue final : public HostObject<IParamValueQueue> {
public:
    struct Point {
        std::int32_t offset;
        ParamValue value;
        bool readable;
    };
    ParamID id = 0;
    std::vector<Point> points;
    std::int32_t claimed = 0;  // the count it reports, which may not be its own

    ParamID DAV_VST3_CALL getParameterId() override { return id; }
    std::int32_t DAV_VST3_CALL getPointCount() override { return claimed; }
    Result DAV_VST3_CALL getPoint(std::int32_t index, std::int32_t& sampleOffset, ParamValue& value) override {
        if (index < 0 || static_cast<std::size_t>(index) >= points.size() || !points[index].readable)
            return kInvalidArgument;
        sampleOffset = points[index].offset;
        value = points[index].value;
        return kResultOk;
    }
    Result DAV_VST3_CALL addPoint(std::int32_t, ParamValue, std::int32_t& index) override {
        index = -1;
        return kResultFalse;
    }
};

class Changes final : public HostObject<IParameterChanges> {
public:
    std::vector<std::unique_ptr<Queue>> queues;
    std::vector<bool> missing;  // getParameterData answers null
    std::int32_t claimed = 0;

    std::int32_t DAV_VST3_CALL getParameterCount() override { return claimed; }
    IParamValueQueue* DAV_VST3_CALL getParameterData(std::int32_t index) override {
        if (index < 0 || static_cast<std::size_t>(index) >= queues.size() || missing[index]) return nullptr;
        return queues[index].get();
    }
    IParamValueQueue* DAV_VST3_CALL addParameterData(const ParamID&, std::int32_t& index) override {
        index = -1;
        return nullptr;
    }

    // Queues as the bytes say: mostly of Dav's parameters with points inside
    // the block, in order; some of any identifier, out of order, unreadable,
    // past the block, or more of them than ChangePoints keeps.
    void fill(FuzzedDataProvider& data, std::int32_t frames) {
        const int count = data.ConsumeIntegralInRange<int>(0, 20);
        for (int q = 0; q < count; ++q) {
            auto queue = std::make_unique<Queue>();
            queue->id = anyId(data);
            const int points = data.ConsumeIntegralInRange<int>(0, 6);
            std::int32_t at = 0;
            for (int p = 0; p < points; ++p) {
                std::int32_t offset;
                switch (data.ConsumeIntegralInRange<int>(0, 5)) {
                case 0: offset = data.ConsumeIntegral<std::int32_t>(); break;
                case 1: offset = data.ConsumeIntegralInRange<std::int32_t>(0, frames > 0 ? frames : 0); break;
                default:
                    at = data.ConsumeIntegralInRange<std::int32_t>(at, frames > at ? frames : at);
                    offset = at;
                }
                queue->points.push_back({offset, anyDouble(data), data.ConsumeIntegralInRange<int>(0, 15) != 0});
            }
            queue->claimed = static_cast<std::int32_t>(queue->points.size());
            if (data.ConsumeIntegralInRange<int>(0, 15) == 0) queue->claimed += data.ConsumeIntegralInRange<int>(-3, 3);
            queues.push_back(std::move(queue));
            missing.push_back(data.ConsumeIntegralInRange<int>(0, 15) == 0);
        }
        claimed = count;
        if (data.ConsumeIntegralInRange<int>(0, 15) == 0) claimed += data.ConsumeIntegralInRange<int>(-2, 2);
    }

    bool givenBack() const {
        for (const auto& q : queues)
            if (q->taken() != 0) return false;
        return taken() == 0;
    }

    // Whether the face may read a queue of `id` among the first it holds.
    bool has(ParamID id) const {
        for (std::size_t q = 0; q < queues.size(); ++q)
            if (queues[q]->id == id && !missing[q]) return true;
        return false;
    }
};

// The changes the face reports in a process call (a program's FREQ and
// AMOUNT): taken as they come, or refused as by a host with no room left, a
// queue at a time or a point at a time.
class ToldQueue final : public HostObject<IParamValueQueue> {
public:
    static constexpr std::size_t kRoom = 8;
    ParamID id = 0;
    std::vector<std::pair<std::int32_t, ParamValue>> points;
    bool lost = false;  // a point refused for want of room

    ParamID DAV_VST3_CALL getParameterId() override { return id; }
    std::int32_t DAV_VST3_CALL getPointCount() override { return static_cast<std::int32_t>(points.size()); }
    Result DAV_VST3_CALL getPoint(std::int32_t, std::int32_t&, ParamValue&) override { return kNotImplemented; }
    Result DAV_VST3_CALL addPoint(std::int32_t offset, ParamValue value, std::int32_t& index) override {
        if (points.size() == kRoom) {
            lost = true;
            index = -1;
            return kResultFalse;
        }
        points.push_back({offset, value});
        index = static_cast<std::int32_t>(points.size() - 1);
        return kResultOk;
    }
};

class Told final : public HostObject<IParameterChanges> {
public:
    bool refuses = false;
    std::vector<std::unique_ptr<ToldQueue>> queues;

    std::int32_t DAV_VST3_CALL getParameterCount() override { return static_cast<std::int32_t>(queues.size()); }
    IParamValueQueue* DAV_VST3_CALL getParameterData(std::int32_t index) override {
        return index >= 0 && static_cast<std::size_t>(index) < queues.size() ? queues[index].get() : nullptr;
    }
    IParamValueQueue* DAV_VST3_CALL addParameterData(const ParamID& id, std::int32_t& index) override {
        index = -1;
        if (refuses) return nullptr;
        for (std::size_t q = 0; q < queues.size(); ++q)
            if (queues[q]->id == id) {
                index = static_cast<std::int32_t>(q);
                return queues[q].get();
            }
        queues.push_back(std::make_unique<ToldQueue>());
        queues.back()->id = id;
        index = static_cast<std::int32_t>(queues.size() - 1);
        return queues.back().get();
    }

    bool givenBack() const {
        for (const auto& q : queues)
            if (q->taken() != 0) return false;
        return taken() == 0;
    }
};

// Bytes for a state: a record as the face writes it, now and then with
// bytes changed, cut or added; or whatever the fuzzer has.
std::vector<std::uint8_t> stateBytes(FuzzedDataProvider& data) {
    if (data.ConsumeIntegralInRange<int>(0, 3) == 0)
        return data.ConsumeBytes<std::uint8_t>(data.ConsumeIntegralInRange<std::size_t>(0, 40));
    dav::vst3face::Setting s;
    s.freq = static_cast<float>(data.ConsumeProbability<double>());
    s.amount = static_cast<float>(data.ConsumeProbability<double>());
    s.bypass = data.ConsumeBool();
    s.listen = data.ConsumeBool();
    const dav::vst3face::Record record = dav::vst3face::encode(s);
    std::vector<std::uint8_t> bytes(record.begin(), record.end());
    switch (data.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: {
        const std::uint8_t byte = data.ConsumeIntegral<std::uint8_t>();
        bytes[data.ConsumeIntegralInRange<std::size_t>(0, bytes.size() - 1)] = byte;
        break;
    }
    case 1: bytes.resize(data.ConsumeIntegralInRange<std::size_t>(0, bytes.size())); break;
    case 2: bytes.push_back(data.ConsumeIntegral<std::uint8_t>()); break;
    case 3: {
        // A value that may be no setting: a float with any bits.
        const float any = floatOf(data.ConsumeIntegral<std::uint32_t>());
        (data.ConsumeBool() ? s.freq : s.amount) = any;
        const dav::vst3face::Record odd = dav::vst3face::encode(s);
        bytes.assign(odd.begin(), odd.end());
        break;
    }
    default: break;
    }
    return bytes;
}

struct Instance {
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    double rate = 44100.0;  // the setup the face took last
    bool active = false;
    bool clean = true;  // every input since made or activated finite within +-1

    bool saneRate() const { return rate >= 8000.0 && rate <= 768000.0; }

    explicit Instance(IPluginFactory& factory) {
        void* object = nullptr;
        check(factory.createInstance(dav::vst3face::kClassId.bytes, IComponent::iid.bytes, &object) == kResultOk);
        component = static_cast<IComponent*>(object);
        check(component->queryInterface(IAudioProcessor::iid.bytes, &object) == kResultOk);
        processor = static_cast<IAudioProcessor*>(object);
        check(component->queryInterface(IEditController::iid.bytes, &object) == kResultOk);
        controller = static_cast<IEditController*>(object);
    }
    ~Instance() {
        controller->release();
        processor->release();
        component->release();
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    std::vector<std::uint8_t> saved() {
        WriteStream stream;
        check(component->getState(&stream) == kResultOk && stream.taken() == 0);
        return stream.bytes();
    }

    // A state through one of the three routes a host gives it.
    void giveState(FuzzedDataProvider& data) {
        const std::vector<std::uint8_t> before = saved();
        ReadStream stream(data, stateBytes(data));
        const int route = data.ConsumeIntegralInRange<int>(0, 3);
        IBStream* given = route == 3 ? nullptr : &stream;
        const Result r = route == 1 ? controller->setComponentState(given)
                         : route == 2 ? controller->setState(given)
                                      : component->setState(given);
        check(stream.taken() == 0);
        const std::optional<dav::vst3face::Setting> record =
            dav::vst3face::decode(stream.delivered().data(), stream.delivered().size());
        const bool takes = given != nullptr && !stream.lied() && record.has_value();
        check((r == kResultOk) == takes);
        if (!takes) {
            check(saved() == before);
            return;
        }
        const dav::vst3face::Record written = dav::vst3face::encode(*record);
        check(saved() == std::vector<std::uint8_t>(written.begin(), written.end()));
    }

    void saveState(FuzzedDataProvider& data) {
        const std::vector<std::uint8_t> reference = saved();
        WriteStream stream(&data);
        const Result r = data.ConsumeBool() ? component->getState(&stream) : controller->getState(&stream);
        check(stream.taken() == 0);
        if (r == kResultOk) check(!stream.misbehaved() && stream.bytes() == reference);
        else check(stream.misbehaved());
    }

    void arrange(FuzzedDataProvider& data) {
        static const SpeakerArrangement kinds[] = {SpeakerArr::kStereo, SpeakerArr::kMono, SpeakerArr::kEmpty,
                                                   kSpeakerL, kSpeakerR, SpeakerArr::kStereo | kSpeakerM};
        auto pick = [&] {
            return data.ConsumeIntegralInRange<int>(0, 7) == 0
                       ? data.ConsumeIntegral<SpeakerArrangement>()
                       : kinds[data.ConsumeIntegralInRange<std::size_t>(0, std::size(kinds) - 1)];
        };
        SpeakerArrangement ins[2] = {pick(), pick()}, outs[2] = {pick(), pick()};
        const std::int32_t numIns = data.ConsumeIntegralInRange<std::int32_t>(0, 2);
        const std::int32_t numOuts = data.ConsumeIntegralInRange<std::int32_t>(0, 2);
        const bool nulls = data.ConsumeIntegralInRange<int>(0, 7) == 0;
        SpeakerArrangement before = 0, after = 0;
        check(processor->getBusArrangement(kInput, 0, before) == kResultOk);
        const Result r = processor->setBusArrangements(nulls ? nullptr : ins, numIns, nulls ? nullptr : outs, numOuts);
        // An active instance keeps the arrangement it was activated with.
        const bool fits = !active && !nulls && numIns == 1 && numOuts == 1 && ins[0] == outs[0] &&
                          (ins[0] == SpeakerArr::kStereo || ins[0] == SpeakerArr::kMono);
        check((r == kResultOk) == fits);
        for (BusDirection direction : {kInput, kOutput}) {
            check(processor->getBusArrangement(direction, 0, after) == kResultOk);
            check(after == (fits ? ins[0] : before));
        }
    }

    void setup(FuzzedDataProvider& data) {
        ProcessSetup s{data.ConsumeIntegralInRange<std::int32_t>(-1, 3),
                       data.ConsumeIntegralInRange<int>(0, 7) == 0 ? data.ConsumeIntegral<std::int32_t>() : kSample32,
                       data.ConsumeIntegralInRange<std::int32_t>(-1, kMaxFrames), anyRate(data, anyDouble)};
        if (processor->setupProcessing(s) == kResultOk) {
            check(!active && s.symbolicSampleSize == kSample32);
            rate = s.sampleRate;
        }
    }

    void activate(bool on) {
        check(component->setActive(on) == kResultOk);
        if (on && !active) clean = true;
        active = on;
    }

    void parameters(FuzzedDataProvider& data) {
        const ParamID id = anyId(data);
        const bool ours = dav::vst3face::parameterOf(id) != dav::vst3face::kParameterCount;
        switch (data.ConsumeIntegralInRange<int>(0, 4)) {
        case 0: {
            const double before = controller->getParamNormalized(id);
            const Result r = controller->setParamNormalized(id, anyDouble(data));
            check((r == kResultOk) == ours);
            const double after = controller->getParamNormalized(id);
            check(ours ? after >= 0.0 && after <= 1.0 : after == before);
            if (id == dav::vst3face::kProgramId) chosen(after);
            break;
        }
        case 1: {
            const double plain = anyDouble(data);
            const double normalised = controller->plainParamToNormalized(id, plain);
            if (ours) check(normalised >= 0.0 && normalised <= 1.0);
            (void)controller->normalizedParamToPlain(id, anyDouble(data));
            break;
        }
        case 2: {
            // A value's text reads back to a value of that same text.
            auto text = std::make_unique<Char16[]>(128);
            const double value = anyDouble(data);
            const Result r = controller->getParamStringByValue(id, value, text.get());
            check((r == kResultOk) == ours);
            if (!ours) break;
            bool ended = false;
            for (int i = 0; i < 128; ++i) ended = ended || text[i] == 0;
            check(ended);
            ParamValue back = -1.0;
            check(controller->getParamValueByString(id, text.get(), back) == kResultOk);
            check(back >= 0.0 && back <= 1.0);
            auto again = std::make_unique<Char16[]>(128);
            check(controller->getParamStringByValue(id, back, again.get()) == kResultOk);
            check(std::memcmp(text.get(), again.get(), 128 * sizeof(Char16)) == 0);
            break;
        }
        case 3: {
            // Any text, ended or not within the 128 characters a host gives.
            auto text = std::make_unique<Char16[]>(128);
            const std::string chars = data.ConsumeRandomLengthString(140);
            const bool wide = data.ConsumeBool();
            for (std::size_t i = 0; i < 128; ++i)
                text[i] = i < chars.size() ? static_cast<Char16>(wide && i % 5 == 4 ? 0x2212 : chars[i]) : u'\0';
            ParamValue value = -1.0;
            if (controller->getParamValueByString(id, text.get(), value) == kResultOk)
                check(ours && value >= 0.0 && value <= 1.0);
            break;
        }
        default: {
            ParameterInfo info{};
            const std::int32_t index = data.ConsumeIntegralInRange<std::int32_t>(-2, 6);
            const Result r = controller->getParameterInfo(index, info);
            check((r == kResultOk) == (index >= 0 && index < controller->getParameterCount()));
            if (r == kResultOk) check(info.defaultNormalizedValue >= 0.0 && info.defaultNormalizedValue <= 1.0);
            break;
        }
        }
    }

    // A program the controller holds is one of the list's, and FREQ and
    // AMOUNT are what it sets.
    void chosen(double program) {
        const double steps = dav::vst3face::kProgramCount - 1;
        const double index = program * steps;
        check(index == std::floor(index));
        const dav::vst3face::ProgramSetting s = dav::vst3face::settingOf(static_cast<std::int32_t>(index));
        check(controller->getParamNormalized(dav::vst3face::kFreqId) == s.freq);
        check(controller->getParamNormalized(dav::vst3face::kAmountId) == s.amount);
    }

    // What the face reported: only after a program change, only FREQ and
    // AMOUNT, inside the block (its first frame for a flush) in the order of
    // their offsets, and the last of each, where the host had room for all,
    // the value the controller then holds.
    void checkTold(const Told& told, std::int32_t frames, bool programSent) {
        if (!programSent) check(told.queues.empty());
        const std::int32_t lastFrame = frames > 1 ? frames - 1 : 0;
        for (const auto& q : told.queues) {
            check(q->id == dav::vst3face::kFreqId || q->id == dav::vst3face::kAmountId);
            check(!q->points.empty());
            std::int32_t previous = 0;
            for (const auto& [offset, value] : q->points) {
                check(offset >= previous && offset <= lastFrame && value >= 0.0 && value <= 1.0);
                previous = offset;
            }
            if (!q->lost) check(q->points.back().second == controller->getParamNormalized(q->id));
        }
    }

    void process(FuzzedDataProvider& data) {
        const int frameKind = data.ConsumeIntegralInRange<int>(0, 7);
        const std::int32_t frames = frameKind == 0   ? 0
                                    : frameKind == 1 ? -data.ConsumeIntegralInRange<std::int32_t>(1, 1 << 30)
                                                     : data.ConsumeIntegralInRange<std::int32_t>(1, kMaxFrames);
        const std::size_t held = frames > 0 ? static_cast<std::size_t>(frames) : 16;
        // Buffers of exactly the block's size, so that the address sanitizer
        // sees any sample past it.
        std::vector<std::unique_ptr<float[]>> buffers;
        for (int b = 0; b < 2 * kMaxChannels; ++b) buffers.push_back(std::make_unique<float[]>(held));
        const int signal = data.ConsumeIntegralInRange<int>(0, 4);
        bool sane = true;
        for (int c = 0; c < kMaxChannels; ++c)
            for (std::size_t i = 0; i < held; ++i) {
                float x = 0.0f;
                switch (signal) {
                case 1: x = std::sin(0.05f * static_cast<float>(i) + static_cast<float>(c)); break;
                case 2: x = i % 2 ? 1.0f : -1.0f; break;
                case 3: x = static_cast<float>(data.ConsumeProbability<double>() * 2.0 - 1.0); break;
                case 4: x = data.remaining_bytes() >= 4 ? floatOf(data.ConsumeIntegral<std::uint32_t>()) : 0.0f; break;
                default: break;
                }
                buffers[c][i] = x;
                sane = sane && std::isfinite(x) && std::fabs(x) <= 1.0f;
            }
        for (int c = kMaxChannels; c < 2 * kMaxChannels; ++c)
            for (std::size_t i = 0; i < held; ++i) buffers[c][i] = floatOf(kSentinel);

        float* ins[kMaxChannels];
        float* outs[kMaxChannels];
        const bool inPlace = data.ConsumeIntegralInRange<int>(0, 3) == 0;
        for (int c = 0; c < kMaxChannels; ++c) {
            ins[c] = data.ConsumeIntegralInRange<int>(0, 31) == 0 ? nullptr : buffers[c].get();
            outs[c] = data.ConsumeIntegralInRange<int>(0, 31) == 0 ? nullptr
                      : inPlace                                   ? buffers[c].get()
                                                                  : buffers[kMaxChannels + c].get();
        }
        AudioBusBuffers buses[2][2] = {};
        for (int dir = 0; dir < 2; ++dir)
            for (AudioBusBuffers& bus : buses[dir]) {
                bus.numChannels = data.ConsumeIntegralInRange<std::int32_t>(0, kMaxChannels);
                bus.silenceFlags = 0x5a5a;
                bus.channelBuffers32 = data.ConsumeIntegralInRange<int>(0, 31) == 0 ? nullptr : dir == 0 ? ins : outs;
            }
        // Most calls with one bus each way, as the arrangement has them.
        if (data.ConsumeIntegralInRange<int>(0, 3) != 0)
            buses[0][0].numChannels = buses[1][0].numChannels = data.ConsumeIntegralInRange<std::int32_t>(1, 2);

        Changes changes;
        changes.fill(data, frames);
        ProcessData d{};
        d.processMode = data.ConsumeIntegralInRange<std::int32_t>(0, 2);
        d.symbolicSampleSize = data.ConsumeIntegralInRange<int>(0, 7) == 0 ? kSample64 : kSample32;
        d.numSamples = frames;
        // One bus each way mostly; now and then none, or an extra one.
        auto busCount = [&] {
            return data.ConsumeIntegralInRange<int>(0, 7) == 0 ? data.ConsumeIntegralInRange<std::int32_t>(0, 2) : 1;
        };
        d.numInputs = busCount();
        d.numOutputs = busCount();
        d.inputs = data.ConsumeIntegralInRange<int>(0, 31) == 0 ? nullptr : buses[0];
        d.outputs = data.ConsumeIntegralInRange<int>(0, 31) == 0 ? nullptr : buses[1];
        d.inputParameterChanges = data.ConsumeIntegralInRange<int>(0, 7) == 0 ? nullptr : &changes;
        // Dav ignores the mode, so it also says how the host takes what the
        // face reports: in full, refused, or with nowhere to put it (no new
        // bytes drawn, so the committed seeds walk the calls they did).
        Told told;
        told.refuses = d.processMode == 1;
        d.outputParameterChanges = d.processMode == 2 ? nullptr : &told;

        std::vector<float> before[2 * kMaxChannels];
        for (int b = 0; b < 2 * kMaxChannels; ++b) before[b].assign(buffers[b].get(), buffers[b].get() + held);
        const Result r = processor->process(d);
        check(changes.givenBack() && told.givenBack());
        checkTold(told, frames, d.inputParameterChanges != nullptr && changes.has(dav::vst3face::kProgramId));

        // Whether the call had audio to process: a flush otherwise.
        bool audio = d.symbolicSampleSize == kSample32 && frames > 0 && d.numInputs >= 1 && d.numOutputs >= 1 &&
                     d.inputs && d.outputs && d.inputs[0].numChannels >= 1 && d.outputs[0].numChannels >= 1 &&
                     d.inputs[0].channelBuffers32 && d.outputs[0].channelBuffers32;
        for (std::int32_t c = 0; audio && c < d.inputs[0].numChannels && c < 2; ++c) audio = ins[c] != nullptr;
        for (std::int32_t c = 0; audio && c < d.outputs[0].numChannels; ++c) audio = outs[c] != nullptr;
        check((r == kResultOk) == (d.symbolicSampleSize == kSample32));

        // The buffers the call may write: its outputs' first frames.
        bool mayWrite[2 * kMaxChannels] = {};
        for (std::int32_t c = 0; audio && c < d.outputs[0].numChannels; ++c)
            for (int b = 0; b < 2 * kMaxChannels; ++b) mayWrite[b] = mayWrite[b] || outs[c] == buffers[b].get();
        for (int b = 0; b < 2 * kMaxChannels; ++b)
            if (!mayWrite[b])
                for (std::size_t i = 0; i < held; ++i) check(bitsOf(buffers[b][i]) == bitsOf(before[b][i]));
        check(d.inputs == nullptr || (d.inputs[0].silenceFlags == 0x5a5a && d.inputs[1].silenceFlags == 0x5a5a));
        if (!audio) return;
        check(d.outputs[0].silenceFlags == 0);
        clean = clean && sane;
        if (clean && saneRate())
            for (std::int32_t c = 0; c < d.outputs[0].numChannels; ++c)
                for (std::int32_t i = 0; i < frames; ++i) check(std::isfinite(outs[c][i]));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    IPluginFactory* factory = GetPluginFactory();
    check(factory != nullptr);
    auto instance = std::make_unique<Instance>(*factory);
    while (data.remaining_bytes() > 0) {
        Instance& in = *instance;
        switch (data.ConsumeIntegralInRange<int>(0, 13)) {
        case 0: instance = std::make_unique<Instance>(*factory); break;
        case 1: check(in.component->initialize(nullptr) == kResultOk); break;
        case 2: check(in.component->terminate() == kResultOk); break;
        case 3: in.setup(data); break;
        case 4: in.activate(data.ConsumeBool()); break;
        case 5: check(in.processor->setProcessing(data.ConsumeBool()) == kResultOk); break;
        case 6: in.arrange(data); break;
        case 7: in.giveState(data); break;
        case 8: in.saveState(data); break;
        case 9: in.parameters(data); break;
        case 10: {
            // Any interface asked for: only the class's own are given.
            Tuid id;
            const std::vector<std::uint8_t> chosen = data.ConsumeBytes<std::uint8_t>(16);
            std::memset(id, 0, sizeof id);
            if (!chosen.empty()) std::memcpy(id, chosen.data(), chosen.size());
            void* object = reinterpret_cast<void*>(1);
            const Result r = in.component->queryInterface(id, &object);
            check((r == kResultOk) == (object != nullptr));
            if (object) static_cast<FUnknown*>(object)->release();
            break;
        }
        case 11: {
            const std::int32_t size = data.ConsumeIntegralInRange<std::int32_t>(-1, 2);
            check((in.processor->canProcessSampleSize(size) == kResultOk) == (size == kSample32));
            check(in.processor->getLatencySamples() == 0);
            // The air rings on at every rate a host uses.
            if (in.saneRate()) check(in.processor->getTailSamples() > 0);
            break;
        }
        default: in.process(data); break;
        }
    }
    return 0;
}
