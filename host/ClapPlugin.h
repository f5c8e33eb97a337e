// One CLAP plug-in instance as a host drives it: made by the module's
// factory, initialised, its extensions found, and walked through the steps
// a host takes (activate at a rate, start processing, process, and back);
// destroying it walks back from wherever it stands.
//
// Threading: as a host's: every call here but startProcessing,
// stopProcessing, process, reset and an active instance's flush on the main
// thread; those on the audio thread, which allocates nothing on this side:
// the block's records live on the stack, its events in a fixed list
// (ClapEventList.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clap/ClapAudioPorts.h"
#include "clap/ClapExtensions.h"
#include "clap/ClapParams.h"
#include "clap/ClapPlugin.h"
#include "clap/ClapState.h"
#include "host/ClapEventList.h"
#include "host/ClapHostContext.h"
#include "host/ClapModule.h"

struct ClapParameter {
    dav::clap::ParamInfo info;
    std::string name;
};

class ClapPlugin {
public:
    enum class Stage { kInitialised, kActive, kProcessing };

    // A new instance of the plug-in `id`, initialised, with `context` as its
    // host (which must outlive it). Null with the reason in `error`.
    static std::unique_ptr<ClapPlugin> create(const ClapModule& module, const std::string& id,
                                              ClapHostContext& context, std::string& error);
    ~ClapPlugin();
    ClapPlugin(const ClapPlugin&) = delete;
    ClapPlugin& operator=(const ClapPlugin&) = delete;

    const dav::clap::Plugin& plugin() const { return *plugin_; }
    Stage stage() const { return stage_; }
    // Any extension by its identifier, or null.
    const void* extension(const char* id) const;

    // The extensions Dav offers, each null where the plug-in lacks it.
    const dav::clap::PluginAudioPorts* audioPorts() const { return ports_; }
    const dav::clap::PluginAudioPortsConfig* portsConfig() const { return config_; }
    const dav::clap::PluginParams* params() const { return params_; }
    const dav::clap::PluginState* state() const { return state_; }
    const dav::clap::PluginLatency* latency() const { return latency_; }
    const dav::clap::PluginTail* tail() const { return tail_; }
    const dav::clap::PluginPresetLoad* presetLoad() const { return presetLoad_; }

    // Main thread: the ports as they stand, and a configuration chosen.
    std::vector<dav::clap::AudioPortInfo> ports(bool isInput) const;
    std::vector<dav::clap::AudioPortsConfig> configs() const;
    bool selectConfig(dav::clap::Id id);

    bool activate(double rate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();
    // Audio thread.
    bool startProcessing();
    void stopProcessing();
    // activate and startProcessing in one, and back.
    bool start(double rate, std::uint32_t maxFrames);
    void stop();

    // One block: `inChannels` input and `outChannels` output buffers on the
    // main ports (`in` and `out` may be the same buffers), `events` (null:
    // none). Returns the plug-in's status; `constantMask` is what it left in
    // the output's mask.
    std::int32_t process(float* const* in, std::uint32_t inChannels, float* const* out, std::uint32_t outChannels,
                         std::uint32_t frames, const dav::clap::InputEvents* events,
                         std::uint64_t* constantMask = nullptr);
    // A block exactly as the caller made it.
    std::int32_t process(const dav::clap::Process& p) const { return plugin_->process(plugin_, &p); }
    // The events with no audio, on whichever thread calls it.
    void flush(const dav::clap::InputEvents* events);

    std::vector<ClapParameter> parameters() const;
    bool findParameter(const std::string& name, dav::clap::Id& id) const;
    std::optional<double> value(dav::clap::Id id) const;
    // value_to_text, empty when refused; text_to_value.
    std::string valueText(dav::clap::Id id, double value) const;
    std::optional<double> textValue(dav::clap::Id id, const std::string& text) const;

    // The state as save writes it (nothing where it refuses), and the
    // answer of load, the stream moving `chunk` bytes a call.
    std::optional<std::vector<std::uint8_t>> saveState() const;
    bool loadState(const std::vector<std::uint8_t>& bytes, std::size_t chunk = SIZE_MAX) const;

private:
    ClapPlugin() = default;

    const dav::clap::Plugin* plugin_ = nullptr;
    Stage stage_ = Stage::kInitialised;
    const dav::clap::PluginAudioPorts* ports_ = nullptr;
    const dav::clap::PluginAudioPortsConfig* config_ = nullptr;
    const dav::clap::PluginParams* params_ = nullptr;
    const dav::clap::PluginState* state_ = nullptr;
    const dav::clap::PluginLatency* latency_ = nullptr;
    const dav::clap::PluginTail* tail_ = nullptr;
    const dav::clap::PluginPresetLoad* presetLoad_ = nullptr;
    std::int64_t steadyTime_ = 0;
    ClapEventList none_;  // a block's events when the caller has none
};
