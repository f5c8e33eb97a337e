#include "host/Vst3Plugin.h"

#include "host/Vst3MemoryStream.h"
#include "host/Vst3Text.h"

using namespace dav::vst3;

std::unique_ptr<Vst3Plugin> Vst3Plugin::create(const Vst3Module& module, const Vst3ClassInfo& cls,
                                               FUnknown* context, std::string& error) {
    return create(module, cls, context, error, Options{});
}

std::unique_ptr<Vst3Plugin> Vst3Plugin::create(const Vst3Module& module, const Vst3ClassInfo& cls,
                                               FUnknown* context, std::string& error, const Options& options) {
    std::unique_ptr<Vst3Plugin> plugin(new Vst3Plugin);
    plugin->options_ = options;
    plugin->context_ = context;
    plugin->component_ = module.create<IComponent>(cls.cid.data());
    if (!plugin->component_) {
        error = "class " + cls.name + " makes no IComponent";
        return nullptr;
    }
    plugin->processor_ = plugin->component_.query<IAudioProcessor>();
    if (!plugin->processor_) {
        error = "class " + cls.name + " is no IAudioProcessor";
        return nullptr;
    }
    // The controller is the component itself, or an object of the class
    // the component names.
    plugin->controller_ = plugin->component_.query<IEditController>();
    plugin->sharedController_ = static_cast<bool>(plugin->controller_);
    if (!plugin->controller_) {
        Tuid controllerClass = {};
        if (plugin->component_->getControllerClassId(controllerClass) != kResultOk) {
            error = "class " + cls.name + " has no edit controller and names none";
            return nullptr;
        }
        plugin->controller_ = module.create<IEditController>(controllerClass);
        if (!plugin->controller_) {
            error = "class " + cls.name + " names an edit controller its factory does not make";
            return nullptr;
        }
    }
    return plugin;
}

Vst3Plugin::~Vst3Plugin() {
    if (stage_ == Stage::kProcessing) stopProcessing();
    if (stage_ == Stage::kActive) deactivate();
    if (stage_ == Stage::kInitialized) terminate();
    controller_.reset();
    processor_.reset();
    component_.reset();
}

Result Vst3Plugin::initialize() {
    if (stage_ != Stage::kCreated) return kResultFalse;
    Result r = component_->initialize(context_);
    if (r != kResultOk) return r;
    if (!sharedController_ || options_.initializeSharedControllerToo) {
        r = controller_->initialize(context_);
        if (r != kResultOk) {
            component_->terminate();
            return r;
        }
        controllerInitialized_ = true;
    }
    stage_ = Stage::kInitialized;
    r = controller_->setComponentHandler(&handler_);
    if (r != kResultOk) return r;
    // The controller starts from what the component holds.
    Vst3MemoryStream state;
    if (component_->getState(&state) == kResultOk) {
        state.rewind();
        r = controller_->setComponentState(&state);
    }
    return r;
}

Result Vst3Plugin::terminate() {
    if (stage_ != Stage::kInitialized) return kResultFalse;
    // No handler outlives the controller's use of it.
    controller_->setComponentHandler(nullptr);
    Result r = kResultOk;
    if (controllerInitialized_) r = controller_->terminate();
    controllerInitialized_ = false;
    const Result c = component_->terminate();
    stage_ = Stage::kCreated;
    return r != kResultOk ? r : c;
}

std::vector<BusInfo> Vst3Plugin::buses(MediaType type, BusDirection direction) const {
    std::vector<BusInfo> found;
    const std::int32_t count = component_->getBusCount(type, direction);
    for (std::int32_t i = 0; i < count; ++i) {
        BusInfo info{};
        if (component_->getBusInfo(type, direction, i, info) == kResultOk) found.push_back(info);
    }
    return found;
}

Result Vst3Plugin::setArrangement(SpeakerArrangement input, SpeakerArrangement output) {
    return processor_->setBusArrangements(&input, 1, &output, 1);
}

SpeakerArrangement Vst3Plugin::arrangement(BusDirection direction) const {
    SpeakerArrangement arrangement = SpeakerArr::kEmpty;
    if (processor_->getBusArrangement(direction, 0, arrangement) != kResultOk) return SpeakerArr::kEmpty;
    return arrangement;
}

Result Vst3Plugin::setupProcessing(double rate, std::int32_t maxBlock, std::int32_t mode, std::int32_t sampleSize) {
    setup_ = ProcessSetup{mode, sampleSize, maxBlock, rate};
    ProcessSetup asked = setup_;
    return processor_->setupProcessing(asked);
}

Result Vst3Plugin::activate() {
    if (stage_ != Stage::kInitialized) return kResultFalse;
    for (BusDirection direction : {kInput, kOutput})
        if (component_->getBusCount(kAudio, direction) > 0) {
            const Result r = component_->activateBus(kAudio, direction, 0, 1);
            if (r != kResultOk) return r;
        }
    const Result r = component_->setActive(1);
    if (r == kResultOk) stage_ = Stage::kActive;
    return r;
}

Result Vst3Plugin::deactivate() {
    if (stage_ != Stage::kActive) return kResultFalse;
    stage_ = Stage::kInitialized;
    return component_->setActive(0);
}

Result Vst3Plugin::startProcessing() {
    if (stage_ != Stage::kActive) return kResultFalse;
    const Result r = processor_->setProcessing(1);
    if (r == kResultOk) stage_ = Stage::kProcessing;
    return r;
}

Result Vst3Plugin::stopProcessing() {
    if (stage_ != Stage::kProcessing) return kResultFalse;
    stage_ = Stage::kActive;
    return processor_->setProcessing(0);
}

Result Vst3Plugin::start(double rate, std::int32_t maxBlock, SpeakerArrangement arrangement) {
    Result r = setArrangement(arrangement, arrangement);
    if (r == kResultOk) r = setupProcessing(rate, maxBlock);
    if (r == kResultOk) r = activate();
    if (r == kResultOk) r = startProcessing();
    return r;
}

Result Vst3Plugin::stop() {
    const Result r = stopProcessing();
    const Result d = deactivate();
    return r != kResultOk ? r : d;
}

ProcessData Vst3Plugin::blockOf(AudioBusBuffers& in, AudioBusBuffers& out, std::int32_t frames,
                                IParameterChanges* changes, IParameterChanges* outputChanges) const {
    ProcessData data{};
    data.processMode = setup_.processMode;
    data.symbolicSampleSize = setup_.symbolicSampleSize;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;
    data.inputParameterChanges = changes;
    data.outputParameterChanges = outputChanges;
    return data;
}

Result Vst3Plugin::process(float* const* in, float* const* out, std::int32_t channels, std::int32_t frames,
                           IParameterChanges* changes, IParameterChanges* outputChanges) {
    AudioBusBuffers input{}, output{};
    input.numChannels = output.numChannels = channels;
    input.channelBuffers32 = const_cast<float**>(in);
    output.channelBuffers32 = const_cast<float**>(out);
    ProcessData data = blockOf(input, output, frames, changes, outputChanges);
    return processor_->process(data);
}

std::vector<Vst3Parameter> Vst3Plugin::parameters() const {
    std::vector<Vst3Parameter> found;
    const std::int32_t count = controller_->getParameterCount();
    for (std::int32_t i = 0; i < count; ++i) {
        Vst3Parameter p{};
        if (controller_->getParameterInfo(i, p.info) != kResultOk) continue;
        p.title = vst3text::toUtf8(p.info.title);
        p.shortTitle = vst3text::toUtf8(p.info.shortTitle);
        p.units = vst3text::toUtf8(p.info.units);
        found.push_back(p);
    }
    return found;
}

bool Vst3Plugin::findParameter(const std::string& title, ParamID& id) const {
    for (const Vst3Parameter& p : parameters())
        if (p.title == title) {
            id = p.info.id;
            return true;
        }
    return false;
}

bool Vst3Plugin::programs(Vst3ProgramList& list, std::string& error) const {
    list = Vst3ProgramList{};
    bool found = false;
    for (const Vst3Parameter& p : parameters())
        if (p.info.flags & ParameterInfo::kIsProgramChange) {
            list.parameter = p.info.id;
            list.steps = p.info.stepCount;
            list.unit = p.info.unitId;
            found = true;
            break;
        }
    if (!found) {
        error = "no parameter is flagged as the program change";
        return false;
    }
    Vst3Ref<IUnitInfo> units;
    void* object = nullptr;
    if (component_->queryInterface(IUnitInfo::iid.bytes, &object) == kResultOk && object != nullptr) {
        units = Vst3Ref<IUnitInfo>::adopt(static_cast<IUnitInfo*>(object));
    } else if (controller_->queryInterface(IUnitInfo::iid.bytes, &object) == kResultOk && object != nullptr) {
        units = Vst3Ref<IUnitInfo>::adopt(static_cast<IUnitInfo*>(object));
    } else {
        error = "neither the component nor the controller gives its unit information";
        return false;
    }
    found = false;
    const std::int32_t unitCount = units->getUnitCount();
    for (std::int32_t i = 0; i < unitCount && !found; ++i) {
        UnitInfo unit{};
        if (units->getUnitInfo(i, unit) == kResultOk && unit.id == list.unit) {
            list.id = unit.programListId;
            found = true;
        }
    }
    if (!found) {
        error = "no unit " + std::to_string(list.unit) + ", the program change's";
        return false;
    }
    const std::int32_t listCount = units->getProgramListCount();
    for (std::int32_t i = 0; i < listCount; ++i) {
        ProgramListInfo info{};
        if (units->getProgramListInfo(i, info) != kResultOk || info.id != list.id) continue;
        for (std::int32_t program = 0; program < info.programCount; ++program) {
            String128 name = {};
            if (units->getProgramName(info.id, program, name) != kResultOk) {
                error = "program " + std::to_string(program) + " has no name";
                return false;
            }
            list.names.push_back(vst3text::toUtf8(name));
        }
        return true;
    }
    error = "no program list " + std::to_string(list.id) + ", the unit's";
    return false;
}

std::string Vst3Plugin::valueText(ParamID id, ParamValue normalised) const {
    String128 text = {};
    if (controller_->getParamStringByValue(id, normalised, text) != kResultOk) return {};
    return vst3text::toUtf8(text);
}

std::vector<std::uint8_t> Vst3Plugin::componentState(Result& result) const {
    Vst3MemoryStream stream;
    result = component_->getState(&stream);
    return result == kResultOk ? stream.bytes() : std::vector<std::uint8_t>{};
}

Result Vst3Plugin::restoreComponentState(const std::vector<std::uint8_t>& bytes) {
    Vst3MemoryStream forComponent(bytes);
    const Result r = component_->setState(&forComponent);
    if (r != kResultOk) return r;
    Vst3MemoryStream forController(bytes);
    return controller_->setComponentState(&forController);
}
