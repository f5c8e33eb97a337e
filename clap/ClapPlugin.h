// A CLAP plug-in instance, the host it lives in, what describes a plug-in
// before it exists, and the factory that makes it.
//
// Threads, as the interface states them: the factory's calls from any
// thread; an instance's init, destroy, activate and deactivate on the main
// thread (destroy and activate only while not active); start_processing,
// stop_processing, reset and process on the audio thread while active;
// get_extension from any thread after init. The host's get_extension and
// requests may be called from any thread; the plug-in uses none of the host
// while the factory makes it.
#pragma once

#include <cstdint>

#include "clap/ClapBase.h"
#include "clap/ClapProcess.h"

namespace dav::clap {

struct Host {
    Version clapVersion;
    void* hostData;
    const char* name;  // these four for a user to read; name and version always set
    const char* vendor;
    const char* url;
    const char* version;
    const void*(DAV_CLAP_CALL* getExtension)(const Host* host, const char* extensionId);
    void(DAV_CLAP_CALL* requestRestart)(const Host* host);
    void(DAV_CLAP_CALL* requestProcess)(const Host* host);
    void(DAV_CLAP_CALL* requestCallback)(const Host* host);
};

struct PluginDescriptor {
    Version clapVersion;
    const char* id;    // never changes: hosts find the plug-in again by it
    const char* name;  // id and name always set, the rest may be empty
    const char* vendor;
    const char* url;
    const char* manualUrl;
    const char* supportUrl;
    const char* version;
    const char* description;
    const char* const* features;  // ended by a null pointer
};

// Features hosts sort plug-ins by.
inline constexpr char kFeatureAudioEffect[] = "audio-effect";
inline constexpr char kFeatureMono[] = "mono";
inline constexpr char kFeatureStereo[] = "stereo";
inline constexpr char kFeatureMixing[] = "mixing";
inline constexpr char kFeatureMastering[] = "mastering";

struct Plugin {
    const PluginDescriptor* desc;
    void* pluginData;
    bool(DAV_CLAP_CALL* init)(const Plugin* plugin);
    void(DAV_CLAP_CALL* destroy)(const Plugin* plugin);
    // The rate stays and every block's length lies within [min, max] until
    // deactivate; so do the latency and the port configuration.
    bool(DAV_CLAP_CALL* activate)(const Plugin* plugin, double sampleRate, std::uint32_t minFrames,
                                  std::uint32_t maxFrames);
    void(DAV_CLAP_CALL* deactivate)(const Plugin* plugin);
    bool(DAV_CLAP_CALL* startProcessing)(const Plugin* plugin);
    void(DAV_CLAP_CALL* stopProcessing)(const Plugin* plugin);
    // The processing state back at rest, the parameters kept.
    void(DAV_CLAP_CALL* reset)(const Plugin* plugin);
    std::int32_t(DAV_CLAP_CALL* process)(const Plugin* plugin, const Process* process);
    const void*(DAV_CLAP_CALL* getExtension)(const Plugin* plugin, const char* id);
    void(DAV_CLAP_CALL* onMainThread)(const Plugin* plugin);
};

inline constexpr char kPluginFactoryId[] = "clap.plugin-factory";

struct PluginFactory {
    std::uint32_t(DAV_CLAP_CALL* getPluginCount)(const PluginFactory* factory);
    const PluginDescriptor*(DAV_CLAP_CALL* getPluginDescriptor)(const PluginFactory* factory, std::uint32_t index);
    // Null where the identifier is none of the factory's or the host's
    // version is not one it takes; freed by the instance's destroy.
    const Plugin*(DAV_CLAP_CALL* createPlugin)(const PluginFactory* factory, const Host* host, const char* pluginId);
};

}  // namespace dav::clap
