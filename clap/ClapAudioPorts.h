// The audio ports a plug-in has (clap.audio-ports) and the configurations a
// host may choose between (clap.audio-ports-config): both read on the main
// thread, the configuration chosen only while the plug-in is not active, its
// ports read again afterwards. A port's in-place pair names the port of the
// other direction whose buffer it may share.
#pragma once

#include <cstdint>

#include "clap/ClapBase.h"
#include "clap/ClapPlugin.h"

namespace dav::clap {

inline constexpr char kExtAudioPorts[] = "clap.audio-ports";
inline constexpr char kExtAudioPortsConfig[] = "clap.audio-ports-config";
inline constexpr char kPortMono[] = "mono";
inline constexpr char kPortStereo[] = "stereo";

enum AudioPortFlags : std::uint32_t {
    kAudioPortIsMain = 1u << 0,  // at most one each way, at index 0
    kAudioPortSupports64Bits = 1u << 1,
    kAudioPortPrefers64Bits = 1u << 2,
    kAudioPortRequiresCommonSampleSize = 1u << 3,
};

struct AudioPortInfo {
    Id id;
    char name[kNameSize];
    std::uint32_t flags;
    std::uint32_t channelCount;
    const char* portType;  // kPortMono, kPortStereo, or null for none
    Id inPlacePair;        // kInvalidId: no buffer shared
};

struct PluginAudioPorts {
    std::uint32_t(DAV_CLAP_CALL* count)(const Plugin* plugin, bool isInput);
    bool(DAV_CLAP_CALL* get)(const Plugin* plugin, std::uint32_t index, bool isInput, AudioPortInfo* info);
};

struct AudioPortsConfig {
    Id id;
    char name[kNameSize];
    std::uint32_t inputPortCount;
    std::uint32_t outputPortCount;
    bool hasMainInput;
    std::uint32_t mainInputChannelCount;
    const char* mainInputPortType;
    bool hasMainOutput;
    std::uint32_t mainOutputChannelCount;
    const char* mainOutputPortType;
};

struct PluginAudioPortsConfig {
    std::uint32_t(DAV_CLAP_CALL* count)(const Plugin* plugin);
    bool(DAV_CLAP_CALL* get)(const Plugin* plugin, std::uint32_t index, AudioPortsConfig* config);
    // False where the plug-in is active or the identifier is none of its.
    bool(DAV_CLAP_CALL* select)(const Plugin* plugin, Id configId);
};

}  // namespace dav::clap
