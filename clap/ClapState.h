// A plug-in's state as bytes (clap.state), saved and loaded on the main
// thread through the host's streams, each of which may move fewer bytes than
// asked a call: read answers the count read, 0 at the end and -1 on an
// error; write the count written, -1 on an error.
#pragma once

#include <cstdint>

#include "clap/ClapBase.h"
#include "clap/ClapPlugin.h"

namespace dav::clap {

inline constexpr char kExtState[] = "clap.state";

struct InputStream {
    void* ctx;
    std::int64_t(DAV_CLAP_CALL* read)(const InputStream* stream, void* buffer, std::uint64_t size);
};

struct OutputStream {
    void* ctx;
    std::int64_t(DAV_CLAP_CALL* write)(const OutputStream* stream, const void* buffer, std::uint64_t size);
};

struct PluginState {
    bool(DAV_CLAP_CALL* save)(const Plugin* plugin, const OutputStream* stream);
    bool(DAV_CLAP_CALL* load)(const Plugin* plugin, const InputStream* stream);
};

struct HostState {
    void(DAV_CLAP_CALL* markDirty)(const Host* host);
};

}  // namespace dav::clap
