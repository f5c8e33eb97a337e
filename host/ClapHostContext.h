// Our CLAP host's own record, which every instance is made with: its name
// and version, and the host extensions it offers a plug-in: the thread
// check (the main thread is the one that made the context; an audio thread
// is one that marked itself so), parameters (a rescan counted), and a log
// that keeps what it is told. What a plug-in asks for from a host is
// recorded too, so that a test can see it asked nothing on its audio
// thread.
//
// Threading: get_extension and the thread check may be called from any
// thread; the counts are atomics.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "clap/ClapExtensions.h"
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

    // The calling thread is an audio thread until the mark is dropped.
    static void markAudioThread(bool on);

    int rescans() const { return rescans_.load(); }
    std::uint32_t lastRescanFlags() const { return lastRescanFlags_.load(); }
    int requests() const { return requests_.load(); }
    std::vector<std::string> log() const;

private:
    static ClapHostContext& of(const dav::clap::Host* host) { return *static_cast<ClapHostContext*>(host->hostData); }

    dav::clap::Host host_;
    dav::clap::HostParams params_;
    dav::clap::HostThreadCheck threadCheck_;
    dav::clap::HostLog log_;
    std::atomic<int> rescans_{0}, requests_{0};
    std::atomic<std::uint32_t> lastRescanFlags_{0};
    mutable std::mutex logLock_;
    std::vector<std::string> messages_;
};
