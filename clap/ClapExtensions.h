// The small extensions: a plug-in's latency (main thread, while or once
// activated; it changes only while activating), its tail (main or audio
// thread; any count from INT32_MAX on means a tail without end), and loading
// a preset its preset provider named (main thread).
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

}  // namespace dav::clap
