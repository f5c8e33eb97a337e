// Dav's VST 3 face: the effect core behind the interfaces a VST 3 host
// drives, with FREQ in hertz and AMOUNT in dB as plain values, a bypass the
// host's own button drives (with the 20 ms crossfade every face has), and a
// switch to hear only what Dav adds. The bypass's fade, listen and the
// parameters' texts are every face's, from effect/.
//
// Threading and real time: the host creates, initialises, terminates and
// releases an instance, and makes every component and controller call
// (buses, arrangements, setupProcessing, setActive, the state, the
// parameters' information, texts and conversions, setParamNormalized, the
// unit and program list) on its UI thread; process comes on its audio
// thread, and setProcessing on either. Only process runs while others may:
// it shares with them nothing but the setting, five relaxed atomics
// (Relaxed.h: the four parameters and the program last chosen) that the
// controller's getParamNormalized and getState read and that
// setParamNormalized, setState and process's parameter changes write, so
// neither side waits or tears a value. A program chosen (setParamNormalized
// of the program change, or a change of it in a process call) stores its
// FREQ and AMOUNT in that setting. The host hears of the two new values from
// the processor, as its output changes at the program change's offset, not
// through restartComponent from the controller: a host sends a program
// change to both (Ardour does), and Ardour 7.3 holds the lock its
// restartComponent takes while it sets the program, so a restart from
// within setParamNormalized would wait for itself forever. setupProcessing and
// setActive change the effect's rate and rest it, which the host does only
// while no audio runs; setupProcessing refuses while active. process
// allocates nothing, takes no lock, calls nothing that may block and calls
// the host only to read its buffers and parameter changes and to add its
// output changes.
//
// process renders a block in pieces between the offsets of the parameter
// changes it brings (ChangePoints.h); each piece starts from the setting as
// it then stands, so a value the controller set between blocks applies from
// the next block's first sample. It follows the channels the host passes in
// each call, whatever the arrangement says (Ardour asks for mono and ignores
// the answer): the effect is stereo, so a mono input feeds both of its
// channels and a mono output keeps the left, which is how dav-render renders
// a mono file and so sounds the same. The input is copied a slice at a time
// before the effect writes the output, so that a host may pass one buffer as
// both, and the switches still have the dry signal for their mix.
//
// Nothing here throws; the one allocation, the instance, is new(nothrow)
// inside a catch.
#include "vst3/DavVst3.h"

#include <cmath>
#include <cstring>
#include <new>

#include "effect/Tail.h"
#include "vst3/ClassId.h"
#include "vst3/Programs.h"
#include "vst3/Text16.h"

namespace dav::vst3face {
namespace {

using namespace vst3;

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool accepted(SpeakerArrangement arr) { return arr == SpeakerArr::kStereo || arr == SpeakerArr::kMono; }

std::int32_t channelsOf(SpeakerArrangement arr) { return arr == SpeakerArr::kMono ? 1 : 2; }

}  // namespace

DavVst3* DavVst3::create() {
    try {
        return new (std::nothrow) DavVst3();
    } catch (...) {
        return nullptr;
    }
}

DavVst3::DavVst3() : core_(rate_), switches_(rate_), appliedFreq_(NAN), appliedAmount_(NAN) {
    for (int p = 0; p < kParameterCount; ++p) values_[p].store(held(static_cast<Parameter>(p), NAN));
}


// --- FUnknown ---------------------------------------------------------------

Result DavVst3::queryInterface(const Tuid id, void** object) {
    if (object == nullptr) return kInvalidArgument;
    *object = nullptr;
    if (id == nullptr) return kInvalidArgument;
    if (sameUid(id, FUnknown::iid) || sameUid(id, IPluginBase::iid) || sameUid(id, IComponent::iid))
        *object = static_cast<IComponent*>(this);
    else if (sameUid(id, IAudioProcessor::iid))
        *object = static_cast<IAudioProcessor*>(this);
    else if (sameUid(id, IEditController::iid))
        *object = static_cast<IEditController*>(this);
    else if (sameUid(id, IProcessContextRequirements::iid))
        *object = static_cast<IProcessContextRequirements*>(this);
    else if (sameUid(id, IUnitInfo::iid))
        *object = static_cast<IUnitInfo*>(this);
    else
        return kNoInterface;
    addRef();
    return kResultOk;
}

std::uint32_t DavVst3::addRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

std::uint32_t DavVst3::release() {
    const std::uint32_t left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

// --- IPluginBase --------------------------------------------------------------

// Everything an instance needs is made with it, so initialising does nothing
// and may come any number of times, as terminating may. Terminated, an
// instance keeps nothing of the host's.
Result DavVst3::initialize(FUnknown*) { return kResultOk; }

Result DavVst3::terminate() { return setComponentHandler(nullptr); }

// --- IComponent ---------------------------------------------------------------

// The controller is this very object: a host asks it for IEditController.
Result DavVst3::getControllerClassId(Tuid classId) {
    if (classId != nullptr) std::memset(classId, 0, sizeof(Tuid));
    return kNotImplemented;
}

Result DavVst3::setIoMode(IoMode) { return kResultOk; }

std::int32_t DavVst3::getBusCount(MediaType type, BusDirection dir) {
    return type == kAudio && (dir == kInput || dir == kOutput) ? 1 : 0;
}

Result DavVst3::getBusInfo(MediaType type, BusDirection dir, std::int32_t index, BusInfo& bus) {
    if (type != kAudio || index != 0 || (dir != kInput && dir != kOutput)) return kInvalidArgument;
    bus = BusInfo{};
    bus.mediaType = kAudio;
    bus.direction = dir;
    bus.channelCount = channelsOf(arrangement_);
    copyTrimmed(bus.name, 128, dir == kInput ? "Input" : "Output");
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    return kResultOk;
}

Result DavVst3::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

Result DavVst3::activateBus(MediaType type, BusDirection dir, std::int32_t index, Bool8) {
    return type == kAudio && index == 0 && (dir == kInput || dir == kOutput) ? kResultOk : kInvalidArgument;
}

// Activating again gives an instance without a past: filters, envelopes and
// the bypass's fade at rest, the setting kept.
Result DavVst3::setActive(Bool8 state) {
    if (state && !active_) {
        core_.reset();
        switches_.restart();
    }
    active_ = state != 0;
    return kResultOk;
}

Result DavVst3::setState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    const std::optional<Setting> s = readRecord(*state);
    if (!s) return kResultFalse;
    store(*s);
    return kResultOk;
}

Result DavVst3::getState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    return writeRecord(*state, setting()) ? kResultOk : kResultFalse;
}

// --- IAudioProcessor ----------------------------------------------------------

Result DavVst3::setBusArrangements(SpeakerArrangement* inputs, std::int32_t numIns, SpeakerArrangement* outputs,
                                   std::int32_t numOuts) {
    // The arrangement is the host's to change only while no audio runs, as
    // the rate is: an active instance keeps the one it was activated with.
    if (active_) return kResultFalse;
    if (numIns != 1 || numOuts != 1 || inputs == nullptr || outputs == nullptr) return kResultFalse;
    if (!accepted(inputs[0]) || outputs[0] != inputs[0]) return kResultFalse;
    arrangement_ = inputs[0];
    return kResultOk;
}

Result DavVst3::getBusArrangement(BusDirection dir, std::int32_t index, SpeakerArrangement& arr) {
    if (index != 0 || (dir != kInput && dir != kOutput)) return kInvalidArgument;
    arr = arrangement_;
    return kResultOk;
}

Result DavVst3::canProcessSampleSize(std::int32_t symbolicSampleSize) {
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

std::uint32_t DavVst3::getLatencySamples() { return 0; }

// The effect keeps its rate as a float: one that is no positive finite float
// is refused, as the LV2 face refuses it.
Result DavVst3::setupProcessing(ProcessSetup& setup) {
    if (setup.symbolicSampleSize != kSample32) return kResultFalse;
    const float rate = static_cast<float>(setup.sampleRate);
    if (!(rate > 0.0f) || !std::isfinite(rate)) return kInvalidArgument;
    if (active_) return kResultFalse;
    core_.setSampleRate(rate);
    switches_ = BypassAndListen(rate);
    rate_ = rate;
    return kResultOk;
}

Result DavVst3::setProcessing(Bool8) { return kResultOk; }

std::uint32_t DavVst3::getTailSamples() { return tail::samplesAt(rate_); }

bool DavVst3::audioOf(const ProcessData& data, Buffers& b) {
    if (data.symbolicSampleSize != kSample32 || data.numSamples <= 0) return false;
    if (data.numInputs < 1 || data.numOutputs < 1 || data.inputs == nullptr || data.outputs == nullptr) return false;
    const AudioBusBuffers& in = data.inputs[0];
    const AudioBusBuffers& out = data.outputs[0];
    if (in.numChannels < 1 || out.numChannels < 1 || in.channelBuffers32 == nullptr || out.channelBuffers32 == nullptr)
        return false;
    // Two input channels at most are read; every output channel is written.
    for (std::int32_t c = 0; c < in.numChannels && c < 2; ++c)
        if (in.channelBuffers32[c] == nullptr) return false;
    for (std::int32_t c = 0; c < out.numChannels; ++c)
        if (out.channelBuffers32[c] == nullptr) return false;
    b = Buffers{in.channelBuffers32, out.channelBuffers32, in.numChannels, out.numChannels, data.numSamples};
    return true;
}

Result DavVst3::process(ProcessData& data) {
    float now[kParameterCount];
    for (int p = 0; p < kParameterCount; ++p) now[p] = values_[p].load();
    std::int32_t pointAt = 0;  // where the points being applied take effect
    auto apply = [&](Parameter p, double value) {
        now[p] = held(p, value);
        if (p != kProgram) {
            values_[p].store(now[p]);
            return;
        }
        choose(now[p]);
        now[kFreq] = values_[kFreq].load();
        now[kAmount] = values_[kAmount].load();
        report(data.outputParameterChanges, pointAt, kFreqId, now[kFreq]);
        report(data.outputParameterChanges, pointAt, kAmountId, now[kAmount]);
    };
    points_.gather(data.inputParameterChanges);
    Buffers b{};
    if (!audioOf(data, b)) {
        // A flush: the changes taken, no audio touched.
        points_.applyUpTo(ChangePoints::kNone, apply);
        return data.symbolicSampleSize == kSample32 ? kResultOk : kInvalidArgument;
    }
    points_.applyUpTo(0, apply);
    for (std::int32_t at = 0; at < b.frames;) {
        const std::int32_t next = points_.nextOffset() < b.frames ? points_.nextOffset() : b.frames;
        applyToEffect(now);
        render(b, at, next);
        at = next;
        pointAt = at < b.frames ? at : b.frames - 1;
        points_.applyUpTo(at, apply);
    }
    pointAt = b.frames - 1;
    points_.applyUpTo(ChangePoints::kNone, apply);
    // The dither never stops, so no output is ever silent.
    data.outputs[0].silenceFlags = 0;
    return kResultOk;
}

// One point of a value Dav changed itself, where the host gave a queue for
// it; a host that gives none, or no room, hears of it from the controller's
// values.
void DavVst3::report(IParameterChanges* changes, std::int32_t offset, ParamID id, float value) {
    if (changes == nullptr) return;
    std::int32_t queueIndex = 0, pointIndex = 0;
    IParamValueQueue* queue = changes->addParameterData(id, queueIndex);
    if (queue != nullptr) queue->addPoint(offset, value, pointIndex);
}

void DavVst3::applyToEffect(const float values[kParameterCount]) {
    // A change costs the effect a computation of its filters: only a value
    // that moved goes in.
    if (!sameBits(values[kFreq], appliedFreq_)) {
        appliedFreq_ = values[kFreq];
        core_.setParameter(DavCore::kFreq, appliedFreq_);
    }
    if (!sameBits(values[kAmount], appliedAmount_)) {
        appliedAmount_ = values[kAmount];
        core_.setParameter(DavCore::kAmount, appliedAmount_);
    }
    switches_.set(!switchedOn(values[kBypass]), switchedOn(values[kListen]));
}

void DavVst3::render(const Buffers& b, std::int32_t from, std::int32_t to) {
    const float* const left = b.in[0];
    const float* const right = b.inChannels > 1 ? b.in[1] : b.in[0];
    for (std::int32_t at = from; at < to;) {
        const std::int32_t n = to - at < kSliceFrames ? to - at : kSliceFrames;
        const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(float);
        std::memcpy(dry_[0], left + at, bytes);
        std::memcpy(dry_[1], right + at, bytes);
        float* dry[2] = {dry_[0], dry_[1]};
        float* out[2] = {b.out[0] + at, b.outChannels > 1 ? b.out[1] + at : unheard_};
        core_.processReplacing(dry, out, n);
        switches_.mix(dry, out, static_cast<std::uint32_t>(n), false);
        for (std::int32_t c = 2; c < b.outChannels; ++c) std::memset(b.out[c] + at, 0, bytes);
        at += n;
    }
}

// --- IEditController ----------------------------------------------------------

Result DavVst3::setComponentState(IBStream* state) { return setState(state); }

std::int32_t DavVst3::getParameterCount() { return kParameterCount; }

Result DavVst3::getParameterInfo(std::int32_t paramIndex, ParameterInfo& info) {
    if (paramIndex < 0 || paramIndex >= kParameterCount) return kInvalidArgument;
    info = infoOf(static_cast<Parameter>(paramIndex));
    return kResultOk;
}

Result DavVst3::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) {
    const Parameter p = parameterOf(id);
    if (p == kParameterCount || string == nullptr) return kInvalidArgument;
    copyTrimmed(string, 128, textOf(p, valueNormalized).c_str());
    return kResultOk;
}

Result DavVst3::getParamValueByString(ParamID id, Char16* string, ParamValue& valueNormalized) {
    const Parameter p = parameterOf(id);
    if (p == kParameterCount || string == nullptr) return kInvalidArgument;
    char text[128];
    if (!asciiOf(string, 128, text, sizeof text)) return kResultFalse;
    const std::optional<float> value = parse(p, text);
    if (!value) return kResultFalse;
    valueNormalized = *value;
    return kResultOk;
}

// An identifier that is none of Dav's has no conversion: its value stays.
ParamValue DavVst3::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
    const Parameter p = parameterOf(id);
    return p == kParameterCount ? valueNormalized : toPlain(p, valueNormalized);
}

ParamValue DavVst3::plainParamToNormalized(ParamID id, ParamValue plainValue) {
    const Parameter p = parameterOf(id);
    return p == kParameterCount ? plainValue : toNormalised(p, plainValue);
}

ParamValue DavVst3::getParamNormalized(ParamID id) {
    const Parameter p = parameterOf(id);
    return p == kParameterCount ? 0.0 : values_[p].load();
}

Result DavVst3::setParamNormalized(ParamID id, ParamValue value) {
    const Parameter p = parameterOf(id);
    if (p == kParameterCount) return kInvalidArgument;
    if (p != kProgram) {
        values_[p].store(held(p, value));
        return kResultOk;
    }
    choose(held(p, value));
    return kResultOk;
}

// Dav has no editor of its own, so no edit to report: the handler is not kept.
Result DavVst3::setComponentHandler(IComponentHandler*) { return kResultOk; }

IPlugView* DavVst3::createView(IdString) { return nullptr; }

std::uint32_t DavVst3::getProcessContextRequirements() { return 0; }

// --- IUnitInfo ------------------------------------------------------------------

std::int32_t DavVst3::getUnitCount() { return 1; }

Result DavVst3::getUnitInfo(std::int32_t unitIndex, UnitInfo& info) {
    if (unitIndex != 0) return kInvalidArgument;
    info = rootUnitInfo();
    return kResultOk;
}

std::int32_t DavVst3::getProgramListCount() { return 1; }

Result DavVst3::getProgramListInfo(std::int32_t listIndex, ProgramListInfo& info) {
    if (listIndex != 0) return kInvalidArgument;
    info = programListInfo();
    return kResultOk;
}

Result DavVst3::getProgramName(ProgramListID listId, std::int32_t programIndex, String128 name) {
    const char* programName = nameOf(programIndex);
    if (listId != kProgramListId || programName == nullptr || name == nullptr) return kInvalidArgument;
    copyTrimmed(name, 128, programName);
    return kResultOk;
}

// The presets carry no attributes and no notes.
Result DavVst3::getProgramInfo(ProgramListID, std::int32_t, IdString, String128) { return kResultFalse; }

Result DavVst3::hasProgramPitchNames(ProgramListID, std::int32_t) { return kResultFalse; }

Result DavVst3::getProgramPitchName(ProgramListID, std::int32_t, std::int16_t, String128) { return kResultFalse; }

UnitID DavVst3::getSelectedUnit() { return kRootUnitId; }

Result DavVst3::selectUnit(UnitID unitId) { return unitId == kRootUnitId ? kResultOk : kInvalidArgument; }

Result DavVst3::getUnitByBus(MediaType type, BusDirection dir, std::int32_t busIndex, std::int32_t channel,
                             UnitID& unitId) {
    if (type != kAudio || busIndex != 0 || (dir != kInput && dir != kOutput) || channel < 0 ||
        channel >= channelsOf(arrangement_))
        return kInvalidArgument;
    unitId = kRootUnitId;
    return kResultOk;
}

// A program is the setting its preset names, not data a host could replace.
Result DavVst3::setUnitProgramData(std::int32_t, std::int32_t, IBStream*) { return kNotImplemented; }

// --- The setting --------------------------------------------------------------

Setting DavVst3::setting() const {
    Setting s;
    s.freq = values_[kFreq].load();
    s.amount = values_[kAmount].load();
    s.bypass = switchedOn(values_[kBypass].load());
    s.listen = switchedOn(values_[kListen].load());
    return s;
}

void DavVst3::choose(float program) {
    values_[kProgram].store(program);
    const ProgramSetting s = settingOf(programOf(program));
    values_[kFreq].store(s.freq);
    values_[kAmount].store(s.amount);
}

void DavVst3::store(const Setting& s) {
    values_[kFreq].store(held(kFreq, s.freq));
    values_[kAmount].store(held(kAmount, s.amount));
    values_[kBypass].store(s.bypass ? 1.0f : 0.0f);
    values_[kListen].store(s.listen ? 1.0f : 0.0f);
}

}  // namespace dav::vst3face
