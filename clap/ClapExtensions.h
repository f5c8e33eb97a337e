// The small extensions: a plug-in's latency (main thread, while or once
// activated; it changes only while activating), its tail (main or audio
// thread; any count from INT32_MAX on means a tail without end), and loading
// a preset its preset provider named (main thread), which the plug-in tells
// the host of through the host's record of the same identifier: a preset
// loaded, or why it was not.
#pragma once

#include <cstdint>

#include "clap/ClapBase.h"
#include "clap/ClapPlugin.h"

namespace dav::clap {

inline constexpr char kExtLatency[] = "clap.latency";
inline constexpr char kExtTail[] = "clap.tail";
// Since release 1.2.0; hosts built on the draft before it ask by the second.
inline constexpr char kExtPresetLoad[] = "clap.preset-load/2";
inline constexpr char kExtPresetLoadDraft[] = "clap.preset-load.draft/2";

struct PluginLatency {
    std::uint32_t(DAV_CLAP_CALL* get)(const Plugin* plugin);
};

inline constexpr std::uint32_t kTailWithoutEnd = 0x7FFFFFFFu;

struct PluginTail {
    std::uint32_t(DAV_CLAP_CALL* get)(const Plugin* plugin);
};

// The same record under either identifier. The location kind and location
// are the preset provider's (ClapPresetDiscovery.h); the key is what its
// metadata gave the preset.
struct PluginPresetLoad {
    bool(DAV_CLAP_CALL* fromLocation)(const Plugin* plugin, std::uint32_t locationKind, const char* location,
                                      const char* loadKey);
};

// The host's, both on the main thread: onError after a from_location that
// failed (osError 0 where the system had no part in it), loaded after one
// that loaded (a preset inside the plug-in: the key set, no location).
struct HostPresetLoad {
    void(DAV_CLAP_CALL* onError)(const Host* host, std::uint32_t locationKind, const char* location,
                                 const char* loadKey, std::int32_t osError, const char* message);
    void(DAV_CLAP_CALL* loaded)(const Host* host, std::uint32_t locationKind, const char* location,
                                const char* loadKey);
};

}  // namespace dav::clap
