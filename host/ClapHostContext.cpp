/*
 * Fills in the CLAP host record and its parameter extension with functions that find the context
 * again through hostData, set here to this. Requests and rescans are only recorded in atomics;
 * nothing is restarted or called back in answer.
 */
#include "host/ClapHostContext.h"

#include <cstring>

using namespace dav::clap;

ClapHostContext::ClapHostContext() {
    host_ = Host{kVersion, this, "Dav's CLAP host", "The Dav authors", "", "1", nullptr, nullptr, nullptr, nullptr};
    host_.getExtension = [](const Host* h, const char* id) -> const void* {
        // A null or unknown identifier gets null, CLAP's answer for an extension the host lacks.
        return id && std::strcmp(id, kExtParams) == 0 ? &of(h).params_ : nullptr;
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
}
