// Our CLAP host's own record, which every instance is made with: its name
// and version, and the host extensions Dav uses: the parameters' (a rescan
// counted, with its flags) and the presets' (what the plug-in reports of
// each preset it was asked to load, kept in order); the host's requests are
// counted too.
//
// Threading: get_extension and the requests may come from any thread; the
// counts are atomics. The preset reports come on the main thread only, as
// the interface has them, and are read there.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "clap/ClapExtensions.h"
#include "clap/ClapParams.h"
#include "clap/ClapPlugin.h"

// One call of the host's preset-load record: an error or a preset loaded.
struct ClapPresetReport {
    bool error;
    std::uint32_t kind;
    bool hasLocation, hasKey;
    std::string location, key, message;
    std::int32_t osError;
};

class ClapHostContext {
public:
    ClapHostContext();
    ClapHostContext(const ClapHostContext&) = delete;
    ClapHostContext& operator=(const ClapHostContext&) = delete;

    const dav::clap::Host* host() const { return &host_; }
    // A host of another interface version, for a factory to refuse.
    void pretendVersion(const dav::clap::Version& v) { host_.clapVersion = v; }
    // The identifier the presets' extension answers to (both by default),
    // as a host built on one release or the other; null for none. Set
    // before instances are made: they look for it in init.
    void offerPresetLoadAs(const char* id) { presetLoadIds_[0] = id, presetLoadIds_[1] = nullptr; }

    int rescans() const { return rescans_.load(); }
    std::uint32_t lastRescanFlags() const { return lastRescanFlags_.load(); }
    int requests() const { return requests_.load(); }
    // The newest kReportsKept, oldest first.
    std::vector<ClapPresetReport> presetReports() const;
    static constexpr std::size_t kReportsKept = 64;

private:
    static ClapHostContext& of(const dav::clap::Host* host) { return *static_cast<ClapHostContext*>(host->hostData); }
    void report(const ClapPresetReport& r);

    dav::clap::Host host_;
    dav::clap::HostParams params_;
    dav::clap::HostPresetLoad presetLoad_;
    const char* presetLoadIds_[2] = {dav::clap::kExtPresetLoad, dav::clap::kExtPresetLoadDraft};
    std::atomic<int> rescans_{0}, requests_{0};
    std::atomic<std::uint32_t> lastRescanFlags_{0};
    std::vector<ClapPresetReport> reports_;
};
