// Our CLAP host's own record, which every instance is made with: its name
// and version, and the one host extension Dav uses, the parameters' (a
// rescan counted, with its flags); the host's requests are counted too.
//
// Threading: get_extension and the requests may come from any thread; the
// counts are atomics.
#pragma once

#include <atomic>
#include <cstdint>

#include "clap/ClapParams.h"
#include "clap/ClapPlugin.h"

class ClapHostContext {
public:
    ClapHostContext();
    ClapHostContext(const ClapHostContext&) = delete;
    ClapHostContext& operator=(const ClapHostContext&) = delete;

    const dav::clap::Host* host() const { return &host_; }
    // A host of another interface version, for a factory to refuse.
    void pretendVersion(const dav::clap::Version& v) { host_.clapVersion = v; }

    int rescans() const { return rescans_.load(); }
    std::uint32_t lastRescanFlags() const { return lastRescanFlags_.load(); }
    int requests() const { return requests_.load(); }

private:
    static ClapHostContext& of(const dav::clap::Host* host) { return *static_cast<ClapHostContext*>(host->hostData); }

    dav::clap::Host host_;
    dav::clap::HostParams params_;
    std::atomic<int> rescans_{0}, requests_{0};
    std::atomic<std::uint32_t> lastRescanFlags_{0};
};
