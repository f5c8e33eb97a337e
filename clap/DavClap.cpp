// Dav's CLAP face.
//
// Threads, as the interface states them: the host makes, initialises,
// activates, deactivates and destroys an instance, reads its ports and
// configurations, chooses one, reads its parameters' information, values and
// texts, saves and loads its state and loads its presets on the main thread;
// process, reset, start_processing and stop_processing come on the audio
// thread while it is active, and flush on the audio thread then or on the
// main thread while not. The main thread may read or set the setting while
// the audio thread processes: they share nothing but the setting, four
// relaxed atomics (Relaxed.h) that get_value and the state read and that the
// events, the state and the presets write, so neither side waits or tears a
// value. activate sets the effect's rate and rests it while no audio runs.
// process and the audio thread's flush allocate nothing, take no lock, call
// nothing that may block and call the host only to read its buffers and
// events.
//
// process renders a block in pieces between the offsets of the parameter
// events it brings: each event applies from its own sample, as a step (Dav
// applies a change unsmoothed in every face); an event whose offset has
// passed (a host should send them in order) applies at once, and one past
// the block after it. Each piece starts from the setting as it then stands,
// so a value set between blocks applies from the next block's first sample.
// It follows the channels the host passes in each call, whatever the port
// configuration says: the effect is stereo, so a mono input feeds both of
// its channels and a mono output keeps the left, which is how dav-render
// renders a mono file and the VST 3 face a mono bus. The input is copied a
// slice at a time before the effect writes the output, so that a host may
// pass one buffer as both (the ports are each other's in-place pair), and
// the switches still have the dry signal for their mix. The dither never
// stops, so no output is constant and process never asks to sleep.
//
// Nothing here throws; the one allocation, the instance, is new(nothrow)
// inside a catch.
#include "clap/DavClap.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string_view>

#include "clap/ClapAudioPorts.h"
#include "clap/ClapExtensions.h"
#include "clap/ClapPresetDiscovery.h"
#include "clap/ClapState.h"
#include "clap/Descriptor.h"
#include "effect/Presets.h"
#include "effect/Tail.h"

namespace dav::clapface {
namespace {

using namespace hostparameters;

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A plain value as the effect holds it. A switch is a stepped parameter,
// whose value a CLAP host's double gives as a whole number by truncation:
// on only from 1 (NaN, which has no whole number, is the default).
float heldOf(Parameter p, double plain) {
    if (declarationOf(p).isSwitch && !std::isnan(plain)) return held(p, plain >= 1.0 ? 1.0 : 0.0);
    return toNormalised(p, plain);
}

std::uint32_t channelsOf(PortConfig config) { return config == kMonoConfig ? 1 : 2; }
const char* portTypeOf(PortConfig config) { return config == kMonoConfig ? clap::kPortMono : clap::kPortStereo; }

// `text` into `out` of `capacity` bytes, NUL included; false where it does
// not fit whole.
bool copyWhole(char* out, std::size_t capacity, std::string_view text) {
    if (out == nullptr || capacity <= text.size()) return false;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = 0;
    return true;
}

// The value's text as the face shows it, the unit after a space, since a
// CLAP host shows a parameter's unit only within its text: "6500 Hz",
// "-26.0 dB", "off", "on". The texts read back through text_to_value.
struct UnitText {
    char chars[32];
};
UnitText unitTextOf(Parameter p, double plain) {
    UnitText text{};
    const ValueText value = textOf(p, heldOf(p, plain));
    const std::string_view bare = value.c_str(), unit = declarationOf(p).unit;
    std::size_t n = bare.size();
    std::memcpy(text.chars, bare.data(), n);
    // "off" is AMOUNT's bottom, where a unit would say nothing.
    if (!unit.empty() && bare != "off") {
        text.chars[n++] = ' ';
        std::memcpy(text.chars + n, unit.data(), unit.size());
        n += unit.size();
    }
    text.chars[n] = 0;
    return text;
}

}  // namespace

// The extensions' records, each a table of the face's operations.
struct Extensions {
    static DavClap& of(const clap::Plugin* plugin) { return DavClap::of(plugin); }

    // --- audio ports --------------------------------------------------------
    static std::uint32_t DAV_CLAP_CALL portCount(const clap::Plugin*, bool) { return 1; }
    static bool DAV_CLAP_CALL portGet(const clap::Plugin* plugin, std::uint32_t index, bool isInput,
                                      clap::AudioPortInfo* info) {
        if (index != 0 || info == nullptr) return false;
        const PortConfig config = of(plugin).config_;
        *info = clap::AudioPortInfo{};
        info->id = 0;
        copyWhole(info->name, sizeof info->name, isInput ? "Input" : "Output");
        info->flags = clap::kAudioPortIsMain;
        info->channelCount = channelsOf(config);
        info->portType = portTypeOf(config);
        info->inPlacePair = 0;  // the other direction's port, also 0
        return true;
    }

    // --- audio ports configurations ----------------------------------------
    static std::uint32_t DAV_CLAP_CALL configCount(const clap::Plugin*) { return kPortConfigCount; }
    static bool DAV_CLAP_CALL configGet(const clap::Plugin*, std::uint32_t index, clap::AudioPortsConfig* config) {
        if (index >= kPortConfigCount || config == nullptr) return false;
        const auto which = static_cast<PortConfig>(index);
        *config = clap::AudioPortsConfig{};
        config->id = which;
        copyWhole(config->name, sizeof config->name, which == kMonoConfig ? "Mono" : "Stereo");
        config->inputPortCount = config->outputPortCount = 1;
        config->hasMainInput = config->hasMainOutput = true;
        config->mainInputChannelCount = config->mainOutputChannelCount = channelsOf(which);
        config->mainInputPortType = config->mainOutputPortType = portTypeOf(which);
        return true;
    }
    static bool DAV_CLAP_CALL configSelect(const clap::Plugin* plugin, clap::Id id) {
        DavClap& dav = of(plugin);
        // An active instance keeps the ports it was activated with.
        if (dav.active_ || id >= kPortConfigCount) return false;
        dav.config_ = static_cast<PortConfig>(id);
        return true;
    }

    // --- parameters ---------------------------------------------------------
    static std::uint32_t DAV_CLAP_CALL paramCount(const clap::Plugin*) { return kParameterCount; }
    static bool DAV_CLAP_CALL paramInfo(const clap::Plugin*, std::uint32_t index, clap::ParamInfo* info) {
        if (index >= static_cast<std::uint32_t>(kParameterCount) || info == nullptr) return false;
        const auto p = static_cast<Parameter>(index);
        const Declaration& d = declarationOf(p);
        const PlainRange range = plainRangeOf(p);
        *info = clap::ParamInfo{};
        info->id = d.id;
        info->flags = clap::kParamIsAutomatable | (d.isSwitch ? clap::kParamIsStepped : 0u) |
                      (d.isBypass ? clap::kParamIsBypass : 0u);
        copyWhole(info->name, sizeof info->name, nameOf(p));
        info->minValue = range.lowest;
        info->maxValue = range.highest;
        info->defaultValue = range.fallback;
        return true;
    }
    static bool DAV_CLAP_CALL paramValue(const clap::Plugin* plugin, clap::Id id, double* value) {
        const Parameter p = parameterOf(id);
        if (p == kParameterCount || value == nullptr) return false;
        *value = toPlain(p, of(plugin).values_[p].load());
        return true;
    }
    static bool DAV_CLAP_CALL valueToText(const clap::Plugin*, clap::Id id, double value, char* out,
                                          std::uint32_t capacity) {
        const Parameter p = parameterOf(id);
        if (p == kParameterCount) return false;
        return copyWhole(out, capacity, unitTextOf(p, value).chars);
    }
    static bool DAV_CLAP_CALL textToValue(const clap::Plugin*, clap::Id id, const char* text, double* value) {
        const Parameter p = parameterOf(id);
        if (p == kParameterCount || text == nullptr || value == nullptr) return false;
        const std::optional<double> plain = parsePlain(p, text);
        if (!plain) return false;
        *value = *plain;
        return true;
    }
    static void DAV_CLAP_CALL flush(const clap::Plugin* plugin, const clap::InputEvents* in,
                                    const clap::OutputEvents*) {
        DavClap& dav = of(plugin);
        float now[kParameterCount];
        for (int p = 0; p < kParameterCount; ++p) now[p] = dav.values_[p].load();
        dav.applyAll(in, now);
    }

    // --- state --------------------------------------------------------------
    static bool DAV_CLAP_CALL save(const clap::Plugin* plugin, const clap::OutputStream* stream) {
        if (stream == nullptr || stream->write == nullptr) return false;
        const staterecord::Record record = staterecord::encode(of(plugin).setting());
        std::size_t done = 0;
        while (done < record.size()) {
            const std::uint64_t want = record.size() - done;
            const std::int64_t n = stream->write(stream, record.data() + done, want);
            // A stream that takes nothing would be asked for ever.
            if (n <= 0 || static_cast<std::uint64_t>(n) > want) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    static bool DAV_CLAP_CALL load(const clap::Plugin* plugin, const clap::InputStream* stream) {
        if (stream == nullptr || stream->read == nullptr) return false;
        // One byte more than a record, to tell a long stream.
        unsigned char bytes[staterecord::kRecordBytes + 1];
        std::size_t got = 0;
        while (got < sizeof bytes) {
            const std::uint64_t want = sizeof bytes - got;
            const std::int64_t n = stream->read(stream, bytes + got, want);
            if (n < 0 || static_cast<std::uint64_t>(n) > want) return false;
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        const std::optional<staterecord::Setting> s = staterecord::decode(bytes, got);
        if (!s) return false;
        of(plugin).store(*s);
        return true;
    }

    // --- latency and tail ---------------------------------------------------
    static std::uint32_t DAV_CLAP_CALL latency(const clap::Plugin*) { return 0; }
    static std::uint32_t DAV_CLAP_CALL tail(const clap::Plugin* plugin) {
        const std::uint32_t samples = tail::samplesAt(of(plugin).rate_);
        return samples < clap::kTailWithoutEnd ? samples : clap::kTailWithoutEnd;
    }

    // --- presets ------------------------------------------------------------
    static bool DAV_CLAP_CALL presetLoad(const clap::Plugin* plugin, std::uint32_t kind, const char*,
                                         const char* key) {
        return kind == clap::kPresetLocationPlugin && key != nullptr && of(plugin).loadPreset(key);
    }

    static constexpr clap::PluginAudioPorts kAudioPorts{portCount, portGet};
    static constexpr clap::PluginAudioPortsConfig kAudioPortsConfig{configCount, configGet, configSelect};
    static constexpr clap::PluginParams kParams{paramCount, paramInfo, paramValue, valueToText, textToValue, flush};
    static constexpr clap::PluginState kState{save, load};
    static constexpr clap::PluginLatency kLatency{latency};
    static constexpr clap::PluginTail kTail{tail};
    static constexpr clap::PluginPresetLoad kPresetLoad{presetLoad};
};

const clap::Plugin* DavClap::create(const clap::Host* host) {
    try {
        DavClap* dav = new (std::nothrow) DavClap(host);
        return dav == nullptr ? nullptr : &dav->plugin_;
    } catch (...) {
        return nullptr;
    }
}

DavClap::DavClap(const clap::Host* host)
    : plugin_{&descriptor(), this, init, destroy, activate, deactivate, startProcessing, stopProcessing, reset,
              process, getExtension, onMainThread},
      host_(host),
      core_(rate_),
      switches_(rate_),
      appliedFreq_(NAN),
      appliedAmount_(NAN) {
    for (int p = 0; p < kParameters; ++p) values_[p].store(defaultOf(static_cast<Parameter>(p)));
}

// --- The record ---------------------------------------------------------------

// The host's parameters, kept for telling it of a preset's values; the only
// call into the host outside what it passes.
bool DavClap::init(const clap::Plugin* plugin) {
    DavClap& dav = of(plugin);
    if (dav.host_ != nullptr && dav.host_->getExtension != nullptr)
        dav.hostParams_ = static_cast<const clap::HostParams*>(dav.host_->getExtension(dav.host_, clap::kExtParams));
    return true;
}

void DavClap::destroy(const clap::Plugin* plugin) { delete &of(plugin); }

// The effect keeps its rate as a float: one that is no positive finite float
// is refused, as the other faces refuse it. Activating again gives an
// instance without a past: filters, envelopes and the bypass's fade at
// rest, the setting kept.
bool DavClap::activate(const clap::Plugin* plugin, double rate, std::uint32_t, std::uint32_t) {
    DavClap& dav = of(plugin);
    const float r = static_cast<float>(rate);
    if (dav.active_ || !(r > 0.0f) || !std::isfinite(r)) return false;
    dav.core_.setSampleRate(r);
    dav.core_.reset();
    dav.switches_ = BypassAndListen(r);
    dav.switches_.restart();
    dav.rate_ = r;
    dav.active_ = true;
    return true;
}

void DavClap::deactivate(const clap::Plugin* plugin) { of(plugin).active_ = false; }

bool DavClap::startProcessing(const clap::Plugin*) { return true; }

void DavClap::stopProcessing(const clap::Plugin*) {}

void DavClap::reset(const clap::Plugin* plugin) {
    DavClap& dav = of(plugin);
    dav.core_.reset();
    dav.switches_.restart();
}

const void* DavClap::getExtension(const clap::Plugin*, const char* id) {
    if (id == nullptr) return nullptr;
    const std::string_view asked = id;
    if (asked == clap::kExtAudioPorts) return &Extensions::kAudioPorts;
    if (asked == clap::kExtAudioPortsConfig) return &Extensions::kAudioPortsConfig;
    if (asked == clap::kExtParams) return &Extensions::kParams;
    if (asked == clap::kExtState) return &Extensions::kState;
    if (asked == clap::kExtLatency) return &Extensions::kLatency;
    if (asked == clap::kExtTail) return &Extensions::kTail;
    if (asked == clap::kExtPresetLoad || asked == clap::kExtPresetLoadDraft) return &Extensions::kPresetLoad;
    return nullptr;
}

void DavClap::onMainThread(const clap::Plugin*) {}

// --- Processing -----------------------------------------------------------------

std::int32_t DavClap::process(const clap::Plugin* plugin, const clap::Process* p) {
    if (p == nullptr) return clap::kProcessError;
    return of(plugin).render(*p);
}

std::int32_t DavClap::render(const clap::Process& p) {
    float now[kParameters];
    for (int i = 0; i < kParameters; ++i) now[i] = values_[i].load();
    const std::uint32_t frames = p.framesCount;
    if (frames == 0) {
        applyAll(p.inEvents, now);
        return clap::kProcessContinue;
    }
    // Two input channels at most are read; every output channel is written.
    const clap::AudioBuffer* in = p.audioInputsCount >= 1 ? p.audioInputs : nullptr;
    clap::AudioBuffer* out = p.audioOutputsCount >= 1 ? p.audioOutputs : nullptr;
    bool audio = in != nullptr && out != nullptr && in->data32 != nullptr && out->data32 != nullptr &&
                 in->channelCount >= 1 && out->channelCount >= 1;
    for (std::uint32_t c = 0; audio && c < in->channelCount && c < 2; ++c) audio = in->data32[c] != nullptr;
    for (std::uint32_t c = 0; audio && c < out->channelCount; ++c) audio = out->data32[c] != nullptr;
    if (!audio) {
        // Frames to play and nowhere to put them: the changes still count.
        applyAll(p.inEvents, now);
        return clap::kProcessError;
    }
    const clap::InputEvents* events = p.inEvents;
    const std::uint32_t count = events != nullptr && events->size != nullptr && events->get != nullptr
                                    ? events->size(events)
                                    : 0;
    std::uint32_t next = 0;
    for (std::uint32_t at = 0; at < frames;) {
        std::uint32_t until = frames;
        for (; next < count; ++next) {
            const clap::EventHeader* e = events->get(events, next);
            if (e != nullptr && e->time > at) {
                until = e->time < frames ? e->time : frames;
                break;
            }
            applyEvent(e, now);
        }
        applyToEffect(now);
        renderPiece(in->data32, out->data32, in->channelCount, out->channelCount, at, until);
        at = until;
    }
    for (; next < count; ++next) applyEvent(events->get(events, next), now);
    out->constantMask = 0;
    return clap::kProcessContinue;
}

void DavClap::applyAll(const clap::InputEvents* in, float now[kParameters]) {
    if (in == nullptr || in->size == nullptr || in->get == nullptr) return;
    const std::uint32_t count = in->size(in);
    for (std::uint32_t i = 0; i < count; ++i) applyEvent(in->get(in, i), now);
}

// A parameter's value; every other event (modulations, which no parameter
// takes, gestures, notes, transport) is skipped.
void DavClap::applyEvent(const clap::EventHeader* e, float now[kParameters]) {
    if (e == nullptr || e->spaceId != clap::kCoreEventSpace || e->type != clap::kEventParamValue ||
        e->size < sizeof(clap::EventParamValue))
        return;
    const auto* event = reinterpret_cast<const clap::EventParamValue*>(e);
    const Parameter p = parameterOf(event->paramId);
    if (p == kParameterCount) return;
    now[p] = heldOf(p, event->value);
    values_[p].store(now[p]);
}

void DavClap::applyToEffect(const float now[kParameters]) {
    // A change costs the effect a computation of its filters: only a value
    // that moved goes in.
    if (!sameBits(now[kFreq], appliedFreq_)) {
        appliedFreq_ = now[kFreq];
        core_.setParameter(DavCore::kFreq, appliedFreq_);
    }
    if (!sameBits(now[kAmount], appliedAmount_)) {
        appliedAmount_ = now[kAmount];
        core_.setParameter(DavCore::kAmount, appliedAmount_);
    }
    switches_.set(!switchedOn(now[kBypass]), switchedOn(now[kListen]));
}

void DavClap::renderPiece(float* const* in, float* const* out, std::uint32_t inChannels, std::uint32_t outChannels,
                          std::uint32_t from, std::uint32_t to) {
    const float* const left = in[0];
    const float* const right = inChannels > 1 ? in[1] : in[0];
    for (std::uint32_t at = from; at < to;) {
        const std::uint32_t n = to - at < kSliceFrames ? to - at : kSliceFrames;
        const std::size_t bytes = std::size_t{n} * sizeof(float);
        std::memcpy(dry_[0], left + at, bytes);
        std::memcpy(dry_[1], right + at, bytes);
        float* dry[2] = {dry_[0], dry_[1]};
        float* wet[2] = {out[0] + at, outChannels > 1 ? out[1] + at : unheard_};
        core_.processReplacing(dry, wet, static_cast<std::int32_t>(n));
        switches_.mix(dry, wet, n, false);
        for (std::uint32_t c = 2; c < outChannels; ++c) std::memset(out[c] + at, 0, bytes);
        at += n;
    }
}

// --- The setting ----------------------------------------------------------------

staterecord::Setting DavClap::setting() const {
    staterecord::Setting s;
    s.freq = values_[kFreq].load();
    s.amount = values_[kAmount].load();
    s.bypass = switchedOn(values_[kBypass].load());
    s.listen = switchedOn(values_[kListen].load());
    return s;
}

void DavClap::store(const staterecord::Setting& s) {
    values_[kFreq].store(held(kFreq, s.freq));
    values_[kAmount].store(held(kAmount, s.amount));
    values_[kBypass].store(s.bypass ? 1.0f : 0.0f);
    values_[kListen].store(s.listen ? 1.0f : 0.0f);
}

// A preset sets FREQ and AMOUNT, the switches as they were; the host hears
// of the new values as the interface asks.
bool DavClap::loadPreset(const char* slug) {
    for (const presets::Preset& preset : presets::kPresets) {
        if (std::strcmp(preset.slug, slug) != 0) continue;
        values_[kFreq].store(toNormalised(kFreq, preset.freqHz));
        values_[kAmount].store(toNormalised(kAmount, preset.amountDb));
        if (hostParams_ != nullptr && hostParams_->rescan != nullptr) hostParams_->rescan(host_, clap::kParamRescanValues);
        return true;
    }
    return false;
}

}  // namespace dav::clapface
