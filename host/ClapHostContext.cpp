#include "host/ClapHostContext.h"

#include <cstring>

using namespace dav::clap;

namespace {

std::string textOf(const char* text) { return text ? text : ""; }

}  // namespace

ClapHostContext::ClapHostContext() {
    host_ = Host{kVersion, this, "Dav's CLAP host", "The Dav authors", "", "1", nullptr, nullptr, nullptr, nullptr};
    host_.getExtension = [](const Host* h, const char* id) -> const void* {
        if (!id) return nullptr;
        ClapHostContext& self = of(h);
        if (std::strcmp(id, kExtParams) == 0) return &self.params_;
        for (const char* offered : self.presetLoadIds_)
            if (offered && std::strcmp(id, offered) == 0) return &self.presetLoad_;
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
    presetLoad_.onError = [](const Host* h, std::uint32_t kind, const char* location, const char* key,
                             std::int32_t osError, const char* message) {
        of(h).report({true, kind, location != nullptr, key != nullptr, textOf(location), textOf(key), textOf(message),
                      osError});
    };
    presetLoad_.loaded = [](const Host* h, std::uint32_t kind, const char* location, const char* key) {
        of(h).report({false, kind, location != nullptr, key != nullptr, textOf(location), textOf(key), "", 0});
    };
}

void ClapHostContext::report(const ClapPresetReport& r) {
    // The newest only: a threading test loads presets by the thousand.
    if (reports_.size() == kReportsKept) reports_.erase(reports_.begin());
    reports_.push_back(r);
}

std::vector<ClapPresetReport> ClapHostContext::presetReports() const { return reports_; }
