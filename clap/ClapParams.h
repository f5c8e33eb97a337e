// A plug-in's parameters (clap.params) and the host's side of them: each
// parameter has a plain value between a finite minimum and maximum that the
// host reads on the main thread and sets through events, in process on the
// audio thread or, with no audio, through flush (on the audio thread while
// the plug-in is active, else on the main thread; never beside process).
// A stepped parameter's value is a whole number.
#pragma once

#include <cstdint>

#include "clap/ClapBase.h"
#include "clap/ClapEvents.h"
#include "clap/ClapPlugin.h"

namespace dav::clap {

inline constexpr char kExtParams[] = "clap.params";

enum ParamInfoFlags : std::uint32_t {
    kParamIsStepped = 1u << 0,
    kParamIsPeriodic = 1u << 1,
    kParamIsHidden = 1u << 2,
    kParamIsReadonly = 1u << 3,
    kParamIsBypass = 1u << 4,  // stepped too: 0 processing, 1 bypassed
    kParamIsAutomatable = 1u << 5,
    kParamIsAutomatablePerNoteId = 1u << 6,
    kParamIsAutomatablePerKey = 1u << 7,
    kParamIsAutomatablePerChannel = 1u << 8,
    kParamIsAutomatablePerPort = 1u << 9,
    kParamIsModulatable = 1u << 10,
    kParamIsModulatablePerNoteId = 1u << 11,
    kParamIsModulatablePerKey = 1u << 12,
    kParamIsModulatablePerChannel = 1u << 13,
    kParamIsModulatablePerPort = 1u << 14,
    kParamRequiresProcess = 1u << 15,
    kParamIsEnum = 1u << 16,
};

struct ParamInfo {
    Id id;  // never changes: hosts save it with their automation
    std::uint32_t flags;
    void* cookie;  // handed back in events, or null
    char name[kNameSize];
    char module[kPathSize];
    double minValue, maxValue, defaultValue;
};

struct PluginParams {
    std::uint32_t(DAV_CLAP_CALL* count)(const Plugin* plugin);
    bool(DAV_CLAP_CALL* getInfo)(const Plugin* plugin, std::uint32_t paramIndex, ParamInfo* info);
    bool(DAV_CLAP_CALL* getValue)(const Plugin* plugin, Id paramId, double* value);
    // The text a host shows for a value, unit included, within `capacity`
    // bytes and its NUL.
    bool(DAV_CLAP_CALL* valueToText)(const Plugin* plugin, Id paramId, double value, char* out,
                                     std::uint32_t capacity);
    bool(DAV_CLAP_CALL* textToValue)(const Plugin* plugin, Id paramId, const char* text, double* value);
    void(DAV_CLAP_CALL* flush)(const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};

enum ParamRescanFlags : std::uint32_t {
    kParamRescanValues = 1u << 0,
    kParamRescanText = 1u << 1,
    kParamRescanInfo = 1u << 2,
    kParamRescanAll = 1u << 3,
};

enum ParamClearFlags : std::uint32_t {
    kParamClearAll = 1u << 0,
    kParamClearAutomations = 1u << 1,
    kParamClearModulations = 1u << 2,
};

struct HostParams {
    void(DAV_CLAP_CALL* rescan)(const Host* host, std::uint32_t flags);  // main thread
    void(DAV_CLAP_CALL* clear)(const Host* host, Id paramId, std::uint32_t flags);
    void(DAV_CLAP_CALL* requestFlush)(const Host* host);  // any thread but the audio thread
};

}  // namespace dav::clap
