#include "host/ClapHostContext.h"

#include <string_view>
#include <thread>

using namespace dav::clap;

namespace {

thread_local bool tAudioThread = false;

std::thread::id& mainThread() {
    static std::thread::id id;
    return id;
}

}  // namespace

ClapHostContext::ClapHostContext() {
    mainThread() = std::this_thread::get_id();
    host_ = Host{kVersion, this, "Dav's CLAP host", "The Dav authors", "", "1", nullptr, nullptr, nullptr, nullptr};
    host_.getExtension = [](const Host* h, const char* id) -> const void* {
        if (!id) return nullptr;
        ClapHostContext& c = of(h);
        const std::string_view asked = id;
        if (asked == kExtParams) return &c.params_;
        if (asked == kExtThreadCheck) return &c.threadCheck_;
        if (asked == kExtLog) return &c.log_;
        return nullptr;
    };
    host_.requestRestart = [](const Host* h) { ++of(h).requests_; };
    host_.requestProcess = [](const Host* h) { ++of(h).requests_; };
    host_.requestCallback = [](const Host* h) { ++of(h).requests_; };
    params_.rescan = [](const Host* h, std::uint32_t flags) {
        ++of(h).rescans_;
        of(h).lastRescanFlags_ = flags;
    };
    params_.clear = [](const Host*, Id, std::uint32_t) {};
    params_.requestFlush = [](const Host* h) { ++of(h).requests_; };
    threadCheck_.isMainThread = [](const Host*) { return std::this_thread::get_id() == mainThread(); };
    threadCheck_.isAudioThread = [](const Host*) { return tAudioThread; };
    log_.log = [](const Host* h, std::int32_t severity, const char* message) {
        ClapHostContext& c = of(h);
        std::lock_guard<std::mutex> hold(c.logLock_);
        c.messages_.push_back(std::to_string(severity) + ": " + (message ? message : ""));
    };
}

void ClapHostContext::markAudioThread(bool on) { tAudioThread = on; }

std::vector<std::string> ClapHostContext::log() const {
    std::lock_guard<std::mutex> hold(logLock_);
    return messages_;
}
