// A small host: the callback a plug-in talks to, and the instances it drives.
// It answers the version query and records every request it receives, so a
// test can see exactly what a plug-in sent; a responder can change answers.
//
// Threading: one Host belongs to one thread of control; the recording is not
// synchronised.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/PluginInstance.h"
#include "host/PluginModule.h"

struct HostRequest {
    AEffect* effect;
    std::int32_t opcode;
    std::int32_t index;
    std::intptr_t value;
    void* ptr;
    float opt;
};

class Host {
public:
    static constexpr std::intptr_t kVersion = 2400;

    Host() = default;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Calls the entry with this host's callback. Null when the plug-in
    // refuses to create an instance.
    std::unique_ptr<PluginInstance> instantiate(PluginEntryFunction entry);

    // Decides the answer to each request; by default the version query gets
    // kVersion and everything else 0.
    std::function<std::intptr_t(const HostRequest&)> responder;

    const std::vector<HostRequest>& requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }

    // The callback handed to plug-ins. It finds its Host through the record's
    // `user` field, which belongs to the host.
    static std::intptr_t callback(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                  std::intptr_t value, void* ptr, float opt);

private:
    std::intptr_t answer(const HostRequest& request);
    std::vector<HostRequest> requests_;
};
