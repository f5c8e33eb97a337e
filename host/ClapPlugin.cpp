/*
 * Drives a plug-in's table of C functions and keeps stage_ in step with what the plug-in has
 * agreed to. Going up, a stage changes only when the plug-in accepts; going down, it always
 * changes. create runs init and then looks up the extensions once, and the queries below use those
 * pointers, giving an empty or false answer where one is null. process and flush put the empty
 * list none_ in place of null events.
 */
#include "host/ClapPlugin.h"

#include <cstring>

#include "host/ClapStreams.h"

using namespace dav::clap;

std::unique_ptr<ClapPlugin> ClapPlugin::create(const ClapModule& module, const std::string& id,
                                               ClapHostContext& context, std::string& error) {
    std::unique_ptr<ClapPlugin> p(new ClapPlugin);
    p->plugin_ = module.factory().createPlugin(&module.factory(), context.host(), id.c_str());
    if (!p->plugin_) {
        error = "the factory makes no plug-in " + id;
        return nullptr;
    }
    if (!p->plugin_->init(p->plugin_)) {
        error = "plug-in " + id + " refused init";
        return nullptr;  // the destructor still destroys it
    }
    // CLAP allows extension queries only once init has been called, so these lookups follow it.
    // Each identifier settles the type its pointer is cast to.
    p->ports_ = static_cast<const PluginAudioPorts*>(p->extension(kExtAudioPorts));
    p->config_ = static_cast<const PluginAudioPortsConfig*>(p->extension(kExtAudioPortsConfig));
    p->params_ = static_cast<const PluginParams*>(p->extension(kExtParams));
    p->state_ = static_cast<const PluginState*>(p->extension(kExtState));
    p->latency_ = static_cast<const PluginLatency*>(p->extension(kExtLatency));
    p->tail_ = static_cast<const PluginTail*>(p->extension(kExtTail));
    p->presetLoad_ = static_cast<const PluginPresetLoad*>(p->extension(kExtPresetLoad));
    return p;
}

ClapPlugin::~ClapPlugin() {
    // Null when the factory made nothing, so there is nothing to destroy.
    if (!plugin_) return;
    // The order matters: stopProcessing leaves the stage at kActive, which the next test then
    // sees. A processing instance so passes through both steps, and one only initialised goes
    // straight to destroy.
    if (stage_ == Stage::kProcessing) stopProcessing();
    if (stage_ == Stage::kActive) deactivate();
    plugin_->destroy(plugin_);
}

const void* ClapPlugin::extension(const char* id) const { return plugin_->getExtension(plugin_, id); }

std::vector<AudioPortInfo> ClapPlugin::ports(bool isInput) const {
    std::vector<AudioPortInfo> found;
    if (!ports_) return found;
    const std::uint32_t count = ports_->count(plugin_, isInput);
    for (std::uint32_t i = 0; i < count; ++i) {
        AudioPortInfo info{};
        // A port the plug-in refuses to describe is left out, so positions here can differ from
        // its own: with three ports and the middle one refused, entry 1 is port 2.
        if (ports_->get(plugin_, i, isInput, &info)) found.push_back(info);
    }
    return found;
}

std::vector<AudioPortsConfig> ClapPlugin::configs() const {
    std::vector<AudioPortsConfig> found;
    if (!config_) return found;
    const std::uint32_t count = config_->count(plugin_);
    for (std::uint32_t i = 0; i < count; ++i) {
        AudioPortsConfig c{};
        if (config_->get(plugin_, i, &c)) found.push_back(c);
    }
    return found;
}

bool ClapPlugin::selectConfig(Id id) { return config_ && config_->select(plugin_, id); }

bool ClapPlugin::activate(double rate, std::uint32_t minFrames, std::uint32_t maxFrames) {
    if (stage_ != Stage::kInitialised) return false;
    // A refusal leaves the stage as it was, so a later deactivate sends the plug-in nothing.
    if (!plugin_->activate(plugin_, rate, minFrames, maxFrames)) return false;
    stage_ = Stage::kActive;
    return true;
}

void ClapPlugin::deactivate() {
    if (stage_ != Stage::kActive) return;
    plugin_->deactivate(plugin_);
    stage_ = Stage::kInitialised;
}

bool ClapPlugin::startProcessing() {
    if (stage_ != Stage::kActive) return false;
    if (!plugin_->startProcessing(plugin_)) return false;
    stage_ = Stage::kProcessing;
    return true;
}

void ClapPlugin::stopProcessing() {
    if (stage_ != Stage::kProcessing) return;
    plugin_->stopProcessing(plugin_);
    stage_ = Stage::kActive;
}

bool ClapPlugin::start(double rate, std::uint32_t maxFrames) {
    // If activation succeeds but processing is refused, this returns false with the instance still
    // active; stop() or the destructor takes it back.
    return activate(rate, 1, maxFrames) && startProcessing();
}

void ClapPlugin::stop() {
    // Must come first, since deactivate ignores an instance that is still processing. Each call
    // checks the stage itself, so stop() does nothing on an instance that is only initialised.
    stopProcessing();
    deactivate();
}

std::int32_t ClapPlugin::process(float* const* in, std::uint32_t inChannels, float* const* out,
                                 std::uint32_t outChannels, std::uint32_t frames, const InputEvents* events,
                                 std::uint64_t* constantMask) {
    const ClapOutputList pushed;
    AudioBuffer input{const_cast<float**>(in), nullptr, inChannels, 0, 0};
    // A mask the plug-in must clear: the dither is in every sample.
    AudioBuffer output{const_cast<float**>(out), nullptr, outChannels, 0, ~std::uint64_t{0}};
    // One input and one output port. The null is the transport, which in CLAP means a host with no
    // timeline.
    Process p{steadyTime_, frames, nullptr, &input, &output, 1, 1, events ? events : none_.input(), pushed.output()};
    // Advanced after the record took its copy, so blocks of 512 frames start at 0, 512 and 1024.
    // It moves on whatever the status, and neither stop() nor the overload taking a ready-made
    // Process changes it.
    steadyTime_ += frames;
    const std::int32_t status = plugin_->process(plugin_, &p);
    if (constantMask) *constantMask = output.constantMask;
    return status;
}

void ClapPlugin::flush(const InputEvents* events) {
    const ClapOutputList pushed;
    params_->flush(plugin_, events ? events : none_.input(), pushed.output());
}

std::vector<ClapParameter> ClapPlugin::parameters() const {
    std::vector<ClapParameter> found;
    if (!params_) return found;
    const std::uint32_t count = params_->count(plugin_);
    for (std::uint32_t i = 0; i < count; ++i) {
        ClapParameter p{};
        if (!params_->getInfo(plugin_, i, &p.info)) continue;
        // The name is a fixed array, so the length is bounded in case it fills the array with no
        // terminator.
        p.name.assign(p.info.name, strnlen(p.info.name, sizeof p.info.name));
        found.push_back(p);
    }
    return found;
}

bool ClapPlugin::findParameter(const std::string& name, Id& id) const {
    // Asks the plug-in for the whole list at each call. The first of several equal names wins, and
    // id is left untouched when none matches.
    for (const ClapParameter& p : parameters())
        if (p.name == name) {
            id = p.info.id;
            return true;
        }
    return false;
}

std::optional<double> ClapPlugin::value(Id id) const {
    double v = 0.0;
    if (!params_ || !params_->getValue(plugin_, id, &v)) return std::nullopt;
    return v;
}

std::string ClapPlugin::valueText(Id id, double value) const {
    char text[kNameSize] = {};
    // The buffer's size is passed along, so kNameSize caps the text, and the bounded length below
    // copes with a missing terminator.
    if (!params_ || !params_->valueToText(plugin_, id, value, text, sizeof text)) return {};
    return std::string(text, strnlen(text, sizeof text));
}

std::optional<double> ClapPlugin::textValue(Id id, const std::string& text) const {
    double v = 0.0;
    if (!params_ || !params_->textToValue(plugin_, id, text.c_str(), &v)) return std::nullopt;
    return v;
}

std::optional<std::vector<std::uint8_t>> ClapPlugin::saveState() const {
    ClapOutputStream out;
    if (!state_ || !state_->save(plugin_, out.stream())) return std::nullopt;
    return out.bytes();
}

bool ClapPlugin::loadState(const std::vector<std::uint8_t>& bytes, std::size_t chunk) const {
    ClapInputStream in(bytes, chunk);
    // False both where the plug-in has no state extension and where it refuses the bytes.
    return state_ && state_->load(plugin_, in.stream());
}
