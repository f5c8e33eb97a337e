// Dav's CLAP plug-in: the effect core behind the record and extensions a
// CLAP host drives, with FREQ in hertz and AMOUNT in dB as plain values, a
// bypass the host's own button drives (with the 20 ms crossfade every face
// has), and a switch to hear only what Dav adds. The parameters' texts,
// their holds and conversions, the state record and the tail are what the
// VST 3 face reports too, from effect/. The threads each call belongs to
// are DavClap.cpp's first paragraph.
#pragma once

#include <cstdint>

#include "clap/ClapParams.h"
#include "clap/ClapPlugin.h"
#include "effect/BypassAndListen.h"
#include "effect/DavCore.h"
#include "effect/HostParameters.h"
#include "effect/Relaxed.h"
#include "effect/StateRecord.h"

namespace dav::clapface {

// The port configurations, by their identifiers (hosts may save them).
enum PortConfig : clap::Id { kStereoConfig = 0, kMonoConfig = 1, kPortConfigCount };

class DavClap {
public:
    // A new instance's record for `host`, or null where memory runs out;
    // freed by the record's destroy.
    static const clap::Plugin* create(const clap::Host* host);

    DavClap(const DavClap&) = delete;
    DavClap& operator=(const DavClap&) = delete;

    // Processed (and its input copied) this many frames at a time.
    static constexpr std::uint32_t kSliceFrames = 512;

private:
    explicit DavClap(const clap::Host* host);

    static DavClap& of(const clap::Plugin* plugin) { return *static_cast<DavClap*>(plugin->pluginData); }

    // The record's operations.
    static bool DAV_CLAP_CALL init(const clap::Plugin* plugin);
    static void DAV_CLAP_CALL destroy(const clap::Plugin* plugin);
    static bool DAV_CLAP_CALL activate(const clap::Plugin* plugin, double rate, std::uint32_t, std::uint32_t);
    static void DAV_CLAP_CALL deactivate(const clap::Plugin* plugin);
    static bool DAV_CLAP_CALL startProcessing(const clap::Plugin* plugin);
    static void DAV_CLAP_CALL stopProcessing(const clap::Plugin* plugin);
    static void DAV_CLAP_CALL reset(const clap::Plugin* plugin);
    static std::int32_t DAV_CLAP_CALL process(const clap::Plugin* plugin, const clap::Process* process);
    static const void* DAV_CLAP_CALL getExtension(const clap::Plugin* plugin, const char* id);
    static void DAV_CLAP_CALL onMainThread(const clap::Plugin* plugin);

    friend struct Extensions;

    using Parameter = hostparameters::Parameter;
    static constexpr int kParameters = hostparameters::kParameterCount;

    staterecord::Setting setting() const;
    void store(const staterecord::Setting& s);
    bool loadPreset(const char* slug);
    // Every event of `in` (null: none) onto `now` and the setting: a flush.
    void applyAll(const clap::InputEvents* in, float now[kParameters]);
    void applyEvent(const clap::EventHeader* event, float now[kParameters]);
    void applyToEffect(const float now[kParameters]);
    std::int32_t render(const clap::Process& p);
    void renderPiece(float* const* in, float* const* out, std::uint32_t inChannels, std::uint32_t outChannels,
                     std::uint32_t from, std::uint32_t to);

    clap::Plugin plugin_;
    const clap::Host* host_;
    const clap::HostParams* hostParams_ = nullptr;  // found in init, for a preset's new values

    // The setting, normalised: what the host last set, by whichever route
    // (a block's events, a flush, a state, a preset), held; read and written
    // from the main and the audio thread.
    Relaxed<float> values_[kParameters];

    // The main thread's, changed only while not active.
    PortConfig config_ = kStereoConfig;
    float rate_ = 44100.0f;
    bool active_ = false;

    // The audio thread's (and activate's, which the host calls while none runs).
    DavCore core_;
    BypassAndListen switches_;
    float appliedFreq_, appliedAmount_;  // what the effect last took; NaN: nothing yet
    float dry_[2][kSliceFrames];
    float unheard_[kSliceFrames];  // the right channel of a mono output
};

}  // namespace dav::clapface
