// Drives Dav's CLAP plug-in, made through clap_entry's factory, as any
// host might, well behaved or not: instances made and destroyed, activated
// at any rate and deactivated in any order, configurations chosen active or
// not, processing started and stopped, reset; states loaded from streams
// that deliver the fuzzer's bytes a few at a time, fail, end early or
// report counts they cannot have read, and saved to streams that take a few
// bytes at a time or fail; any double set as a plain value, values and
// texts converted both ways, presets loaded by any key; and process and
// flush calls of any size up to a cap (0 frames too) on 0 to 3 channels,
// null buffers and ports among them, in place or not, with event lists
// whose types, sizes, spaces, identifiers, times and values come from the
// bytes (NaN and infinities too), out of order or past the block.
//
// Under ASan and UBSan nothing may crash, report, leak or stall
// (libFuzzer's -timeout), and:
// - a state is taken exactly when the bytes the stream delivered, honestly
//   counted, are a record; a refused one leaves what save writes as it was,
//   a taken one makes save write that record;
// - a configuration is chosen only while not active, and the ports follow it;
// - a call without audio touches no buffer; one with audio writes nothing
//   but its outputs' frames, answers "continue", clears the constant mask
//   and, where the rate lies in 8 to 768 kHz and every input since the
//   instance was activated lay finite within +-1, writes only finite samples;
// - a value read back lies in its parameter's range, and a value's text
//   reads back to a value of the same text;
// - the latency is 0 and the tail at such a rate is not.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "clap/ClapAudioPorts.h"
#include "clap/ClapEntry.h"
#include "clap/ClapExtensions.h"
#include "clap/ClapParams.h"
#include "clap/ClapPlugin.h"
#include "clap/ClapPresetDiscovery.h"
#include "clap/ClapState.h"
#include "clap/Descriptor.h"
#include "effect/HostParameters.h"
#include "effect/Presets.h"
#include "effect/StateRecord.h"

extern "C" const dav::clap::PluginEntry clap_entry;

namespace {

using namespace dav::clap;

constexpr std::uint32_t kMaxFrames = 1024;
constexpr std::uint32_t kMaxChannels = 3;
constexpr std::uint32_t kSentinel = 0x7fa5a5a5u;  // a NaN no processing makes

void check(bool condition) {
    if (!condition) __builtin_trap();
}

std::uint32_t bitsOf(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float floatOf(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double anyDouble(FuzzedDataProvider& data) {
    switch (data.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return data.ConsumeFloatingPointInRange<double>(-100.0, 9000.0);
    case 1: {
        const std::uint64_t bits = data.ConsumeIntegral<std::uint64_t>();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;  // NaNs, infinities, subnormals
    }
    case 2: {
        static const double special[] = {0.0, -0.0, 1.0, 0.5, NAN, HUGE_VAL, -HUGE_VAL, 5000.0, 8000.0,
                                         -70.0, -20.0, -31.3, 4.9e-324, 1e300, 6500.0, -1.0};
        return special[data.ConsumeIntegralInRange<std::size_t>(0, std::size(special) - 1)];
    }
    default: return data.ConsumeFloatingPoint<double>();
    }
}

double anyRate(FuzzedDataProvider& data) {
    switch (data.ConsumeIntegralInRange<int>(0, 2)) {
    case 0: {
        static const double common[] = {44100.0, 48000.0, 96000.0, 192000.0, 768000.0, 8000.0, 22050.0, 384000.0};
        return common[data.ConsumeIntegralInRange<std::size_t>(0, std::size(common) - 1)];
    }
    case 1: return data.ConsumeFloatingPointInRange<double>(8000.0, 768000.0);
    default: return anyDouble(data);
    }
}

Id anyParam(FuzzedDataProvider& data) {
    return data.ConsumeIntegralInRange<int>(0, 7) == 0 ? data.ConsumeIntegral<Id>()
                                                        : data.ConsumeIntegralInRange<Id>(0, 3);
}

// An event list as the bytes say: mostly parameter values at times in the
// block, in order; some of any type, space, size or identifier, out of
// order, past the block, or missing (get answers null).
class Events {
public:
    void fill(FuzzedDataProvider& data, std::uint32_t frames) {
        events_.clear();
        missing_.clear();
        const int count = data.ConsumeIntegralInRange<int>(0, 24);
        std::uint32_t at = 0;
        for (int i = 0; i < count; ++i) {
            EventParamValue e{};
            e.header = EventHeader{sizeof(EventParamValue), 0, kCoreEventSpace, kEventParamValue, 0};
            switch (data.ConsumeIntegralInRange<int>(0, 7)) {
            case 0: e.header.time = data.ConsumeIntegral<std::uint32_t>(); break;
            case 1: e.header.time = data.ConsumeIntegralInRange<std::uint32_t>(0, frames); break;
            default: at = data.ConsumeIntegralInRange<std::uint32_t>(at, frames > at ? frames : at), e.header.time = at;
            }
            if (data.ConsumeIntegralInRange<int>(0, 7) == 0) e.header.type = data.ConsumeIntegral<std::uint16_t>();
            if (data.ConsumeIntegralInRange<int>(0, 15) == 0) e.header.spaceId = data.ConsumeIntegral<std::uint16_t>();
            if (data.ConsumeIntegralInRange<int>(0, 15) == 0)
                e.header.size = data.ConsumeIntegralInRange<std::uint32_t>(0, sizeof(EventParamValue));
            e.paramId = anyParam(data);
            e.noteId = -1;
            e.portIndex = e.channel = e.key = -1;
            e.value = anyDouble(data);
            events_.push_back(e);
            missing_.push_back(data.ConsumeIntegralInRange<int>(0, 31) == 0);
        }
        list_ = InputEvents{this, size, get};
    }
    const InputEvents* list() const { return &list_; }

private:
    static std::uint32_t DAV_CLAP_CALL size(const InputEvents* l) {
        return static_cast<std::uint32_t>(static_cast<const Events*>(l->ctx)->events_.size());
    }
    static const EventHeader* DAV_CLAP_CALL get(const InputEvents* l, std::uint32_t i) {
        const auto* self = static_cast<const Events*>(l->ctx);
        if (i >= self->events_.size() || self->missing_[i]) return nullptr;
        return &self->events_[i].header;
    }

    std::vector<EventParamValue> events_;
    std::vector<bool> missing_;
    InputEvents list_{};
};

// A stream a state is read from, each read answered as the bytes say:
// honestly (a few bytes or all asked), an error, or a count it cannot have
// read. Records what it delivered.
struct ReadStream {
    FuzzedDataProvider& data;
    std::vector<std::uint8_t> bytes, delivered;
    std::size_t position = 0;
    bool misbehaved = false;
    InputStream record{this, read};

    static std::int64_t DAV_CLAP_CALL read(const InputStream* s, void* buffer, std::uint64_t size) {
        auto& self = *static_cast<ReadStream*>(s->ctx);
        const int how = self.data.ConsumeIntegralInRange<int>(0, 7);
        if (how == 6) {
            self.misbehaved = true;
            return self.data.ConsumeBool() ? -5 : static_cast<std::int64_t>(size) + 1;
        }
        if (how == 7) {
            self.misbehaved = true;
            return -1;
        }
        const std::size_t left = self.bytes.size() - self.position;
        std::size_t n = size < left ? static_cast<std::size_t>(size) : left;
        if (how >= 3 && n > 1) n = self.data.ConsumeIntegralInRange<std::size_t>(1, n);
        if (n > 0) std::memcpy(buffer, self.bytes.data() + self.position, n);
        self.delivered.insert(self.delivered.end(), self.bytes.begin() + static_cast<std::ptrdiff_t>(self.position),
                              self.bytes.begin() + static_cast<std::ptrdiff_t>(self.position + n));
        self.position += n;
        return static_cast<std::int64_t>(n);
    }
};

// A stream a state is saved to: taking all, a few bytes at a time, failing,
// or counting what it could not have taken.
struct WriteStream {
    FuzzedDataProvider* data;
    std::vector<std::uint8_t> bytes;
    bool misbehaved = false;
    OutputStream record{this, write};

    static std::int64_t DAV_CLAP_CALL write(const OutputStream* s, const void* buffer, std::uint64_t size) {
        auto& self = *static_cast<WriteStream*>(s->ctx);
        const int how = self.data ? self.data->ConsumeIntegralInRange<int>(0, 5) : 0;
        if (how >= 4) {
            self.misbehaved = true;
            return how == 4 ? -1 : static_cast<std::int64_t>(size) + 1;
        }
        std::size_t n = static_cast<std::size_t>(size);
        if (how >= 2 && n > 1) n = self.data->ConsumeIntegralInRange<std::size_t>(1, n);
        const auto* from = static_cast<const std::uint8_t*>(buffer);
        self.bytes.insert(self.bytes.end(), from, from + n);
        return static_cast<std::int64_t>(n);
    }
};

std::vector<std::uint8_t> stateBytes(FuzzedDataProvider& data) {
    if (data.ConsumeIntegralInRange<int>(0, 3) == 0)
        return data.ConsumeBytes<std::uint8_t>(data.ConsumeIntegralInRange<std::size_t>(0, 40));
    staterecord::Setting s;
    s.freq = static_cast<float>(data.ConsumeProbability<double>());
    s.amount = static_cast<float>(data.ConsumeProbability<double>());
    s.bypass = data.ConsumeBool();
    s.listen = data.ConsumeBool();
    const staterecord::Record r = staterecord::encode(s);
    std::vector<std::uint8_t> bytes(r.begin(), r.end());
    switch (data.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: bytes[data.ConsumeIntegralInRange<std::size_t>(0, bytes.size() - 1)] = data.ConsumeIntegral<std::uint8_t>(); break;
    case 1: bytes.resize(data.ConsumeIntegralInRange<std::size_t>(0, bytes.size())); break;
    case 2: bytes.push_back(data.ConsumeIntegral<std::uint8_t>()); break;
    default: break;
    }
    return bytes;
}

Host hostRecord() {
    Host h{kVersion, nullptr, "fuzzer", "", "", "1", nullptr, nullptr, nullptr, nullptr};
    h.getExtension = [](const Host*, const char*) -> const void* { return nullptr; };
    return h;
}

struct Instance {
    const Plugin* plugin;
    const PluginAudioPorts* ports;
    const PluginAudioPortsConfig* config;
    const PluginParams* params;
    const PluginState* state;
    const PluginLatency* latency;
    const PluginTail* tail;
    const PluginPresetLoad* presets;
    bool active = false, processing = false;
    double rate = 0.0;
    bool tame = true;  // every input since activation finite within +-1
    Id chosen = 0;

    std::vector<std::uint8_t> saved() const {
        WriteStream out{nullptr, {}, false};
        check(state->save(plugin, &out.record));
        return out.bytes;
    }
};

void processCall(FuzzedDataProvider& data, Instance& i, Events& events, bool asFlush) {
    const bool noFrames = data.ConsumeIntegralInRange<int>(0, 5) == 0;
    const std::uint32_t frames = noFrames ? 0 : data.ConsumeIntegralInRange<std::uint32_t>(1, kMaxFrames);
    events.fill(data, frames);
    const std::uint32_t inCount = data.ConsumeIntegralInRange<std::uint32_t>(0, kMaxChannels);
    const std::uint32_t outCount = data.ConsumeIntegralInRange<std::uint32_t>(0, kMaxChannels);
    const bool inPlace = data.ConsumeBool();
    const int odd = data.ConsumeIntegralInRange<int>(0, 15);  // 0 null port lists, 1 null buffers, 2 one null channel
    std::vector<float> in[kMaxChannels], out[kMaxChannels];
    float* ins[kMaxChannels];
    float* outs[kMaxChannels];
    for (std::uint32_t c = 0; c < kMaxChannels; ++c) {
        in[c].assign(kMaxFrames + 1, floatOf(kSentinel));
        out[c].assign(kMaxFrames + 1, floatOf(kSentinel));
        for (std::uint32_t n = 0; n < frames; ++n) {
            const bool wild = data.ConsumeIntegralInRange<int>(0, 63) == 0;
            in[c][n] = wild ? static_cast<float>(anyDouble(data)) : data.ConsumeFloatingPointInRange<float>(-1.0f, 1.0f);
        }
        ins[c] = in[c].data();
        outs[c] = inPlace ? in[c].data() : out[c].data();
    }
    if (odd == 2) outs[data.ConsumeIntegralInRange<std::uint32_t>(0, kMaxChannels - 1)] = nullptr;
    const std::vector<float> inBefore[kMaxChannels] = {in[0], in[1], in[2]};
    AudioBuffer inBuf{odd == 1 ? nullptr : ins, nullptr, inCount, 0, 0};
    AudioBuffer outBuf{odd == 1 ? nullptr : outs, nullptr, outCount, 0, ~std::uint64_t{0}};
    Process p{-1, frames, nullptr, odd == 0 ? nullptr : &inBuf, odd == 0 ? nullptr : &outBuf,
              odd == 0 ? 0u : 1u, odd == 0 ? 0u : 1u, events.list(), nullptr};

    bool audio = frames > 0 && odd != 0 && odd != 1 && inCount > 0 && outCount > 0;
    if (odd == 2) {
        for (std::uint32_t c = 0; c < outCount; ++c) audio = audio && outs[c] != nullptr;
    }
    if (audio) {
        for (std::uint32_t c = 0; c < inCount && c < 2; ++c)
            for (std::uint32_t n = 0; n < frames; ++n)
                i.tame = i.tame && std::isfinite(in[c][n]) && std::fabs(in[c][n]) <= 1.0f;
    }
    if (asFlush) {
        i.params->flush(i.plugin, events.list(), nullptr);
        audio = false;
    } else {
        const std::int32_t status = i.plugin->process(i.plugin, &p);
        if (audio) {
            check(status == kProcessContinue);
            check(outBuf.constantMask == 0);
        } else {
            check(status == (frames == 0 ? kProcessContinue : kProcessError));
        }
    }
    for (std::uint32_t c = 0; c < kMaxChannels; ++c) {
        const bool written = audio && c < outCount;
        const std::vector<float>& o = inPlace ? in[c] : out[c];
        for (std::uint32_t n = 0; n <= kMaxFrames; ++n) {
            const bool mayChange = written && n < frames;
            if (!mayChange) {
                if (inPlace) check(bitsOf(o[n]) == bitsOf(inBefore[c][n]));
                else check(bitsOf(o[n]) == kSentinel);
            } else if (i.tame && i.rate >= 8000.0 && i.rate <= 768000.0) {
                check(std::isfinite(o[n]));
            }
        }
        if (!inPlace)
            for (std::uint32_t n = 0; n <= kMaxFrames; ++n) check(bitsOf(in[c][n]) == bitsOf(inBefore[c][n]));
    }
}

void parameterCalls(FuzzedDataProvider& data, Instance& i) {
    const Id id = anyParam(data);
    const hostparameters::Parameter p = hostparameters::parameterOf(id);
    double value = 0.0;
    const bool known = i.params->getValue(i.plugin, id, &value);
    check(known == (p != hostparameters::kParameterCount));
    if (!known) return;
    const hostparameters::PlainRange range = hostparameters::plainRangeOf(p);
    check(value >= range.lowest && value <= range.highest);
    char text[64];
    const std::uint32_t capacity = data.ConsumeIntegralInRange<std::uint32_t>(0, sizeof text);
    if (i.params->valueToText(i.plugin, id, anyDouble(data), text, capacity)) {
        check(std::memchr(text, 0, capacity) != nullptr);
        double back = 0.0;
        check(i.params->textToValue(i.plugin, id, text, &back));
        char again[64];
        check(i.params->valueToText(i.plugin, id, back, again, sizeof again));
        check(std::strcmp(text, again) == 0);
    }
    const std::string typed = data.ConsumeRandomLengthString(24);
    double parsed = 0.0;
    if (i.params->textToValue(i.plugin, id, typed.c_str(), &parsed)) check(std::isfinite(parsed));
}

void stateCalls(FuzzedDataProvider& data, Instance& i) {
    if (data.ConsumeBool()) {
        const std::vector<std::uint8_t> before = i.saved();
        ReadStream in{data, stateBytes(data), {}};
        const bool taken = i.state->load(i.plugin, &in.record);
        const std::optional<staterecord::Setting> record =
            in.misbehaved ? std::nullopt : staterecord::decode(in.delivered.data(), in.delivered.size());
        if (!in.misbehaved) check(taken == record.has_value());
        if (taken && record) {
            const staterecord::Record r = staterecord::encode(*record);
            check(i.saved() == std::vector<std::uint8_t>(r.begin(), r.end()));
        } else if (!taken) {
            check(i.saved() == before);
        }
    } else {
        WriteStream out{&data, {}, false};
        const bool saved = i.state->save(i.plugin, &out.record);
        if (!out.misbehaved) check(saved && out.bytes == i.saved());
    }
}

void oneInstance(FuzzedDataProvider& data, const PluginFactory& factory, const Host& host) {
    Instance i{};
    i.plugin = factory.createPlugin(&factory, &host, dav::clapface::kPluginId);
    check(i.plugin != nullptr && i.plugin->init(i.plugin));
    auto ext = [&](const char* id) { return i.plugin->getExtension(i.plugin, id); };
    i.ports = static_cast<const PluginAudioPorts*>(ext(kExtAudioPorts));
    i.config = static_cast<const PluginAudioPortsConfig*>(ext(kExtAudioPortsConfig));
    i.params = static_cast<const PluginParams*>(ext(kExtParams));
    i.state = static_cast<const PluginState*>(ext(kExtState));
    i.latency = static_cast<const PluginLatency*>(ext(kExtLatency));
    i.tail = static_cast<const PluginTail*>(ext(kExtTail));
    i.presets = static_cast<const PluginPresetLoad*>(ext(data.ConsumeBool() ? kExtPresetLoad : kExtPresetLoadDraft));
    check(i.ports && i.config && i.params && i.state && i.latency && i.tail && i.presets);
    Events events;
    for (int step = data.ConsumeIntegralInRange<int>(1, 40); step > 0 && data.remaining_bytes() > 0; --step) {
        switch (data.ConsumeIntegralInRange<int>(0, 11)) {
        case 0: {
            const double rate = anyRate(data);
            const bool ok = i.plugin->activate(i.plugin, rate, 1, kMaxFrames);
            const float r = static_cast<float>(rate);
            check(ok == (!i.active && r > 0.0f && std::isfinite(r)));
            if (ok) i.active = true, i.rate = rate, i.tame = true;
            break;
        }
        case 1:
            if (i.processing) i.plugin->stopProcessing(i.plugin), i.processing = false;
            if (i.active) i.plugin->deactivate(i.plugin), i.active = false;
            break;
        case 2: {
            const Id config = data.ConsumeIntegralInRange<Id>(0, 3);
            const bool ok = i.config->select(i.plugin, config);
            check(ok == (!i.active && config < 2));
            if (ok) i.chosen = config;
            AudioPortInfo info{};
            check(i.ports->get(i.plugin, 0, data.ConsumeBool(), &info));
            check(info.channelCount == (i.chosen == 1 ? 1u : 2u));
            break;
        }
        case 3:
            if (i.active && !i.processing) i.processing = i.plugin->startProcessing(i.plugin);
            else if (i.processing) i.plugin->stopProcessing(i.plugin), i.processing = false;
            break;
        case 4:
            if (i.active) i.plugin->reset(i.plugin);
            break;
        case 5:
        case 6:
            if (i.processing) processCall(data, i, events, false);
            break;
        case 7: processCall(data, i, events, true); break;
        case 8: parameterCalls(data, i); break;
        case 9: stateCalls(data, i); break;
        case 10: {
            const bool known = data.ConsumeBool();
            const std::string key = known ? presets::kPresets[data.ConsumeIntegralInRange<std::size_t>(
                                                0, std::size(presets::kPresets) - 1)].slug
                                          : data.ConsumeRandomLengthString(16);
            const std::uint32_t kind = data.ConsumeIntegralInRange<std::uint32_t>(0, 2);
            const bool ok = i.presets->fromLocation(i.plugin, kind, nullptr, key.c_str());
            if (known) check(ok == (kind == kPresetLocationPlugin));
            break;
        }
        default:
            check(i.latency->get(i.plugin) == 0);
            if (i.active && i.rate >= 8000.0 && i.rate <= 768000.0) check(i.tail->get(i.plugin) > 0);
        }
    }
    i.plugin->destroy(i.plugin);  // a host may destroy an active instance it failed to deactivate
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    check(clap_entry.init("Dav.clap"));
    const auto* factory = static_cast<const PluginFactory*>(clap_entry.getFactory(kPluginFactoryId));
    check(factory != nullptr);
    const Host host = hostRecord();
    for (int n = data.ConsumeIntegralInRange<int>(1, 3); n > 0 && data.remaining_bytes() > 0; --n)
        oneInstance(data, *factory, host);
    clap_entry.deinit();
    return 0;
}
