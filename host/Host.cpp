/*
 * Routes each plug-in callback to its Host, which records and answers it, and closes instances
 * once.
 */
#include "host/Host.h"

#include "host_binding/Opcodes.h"

namespace {
// The host being asked during an entry call, before the record exists.
thread_local Host* hostInCreation = nullptr;
}  // namespace

std::unique_ptr<PluginInstance> Host::instantiate(PluginEntryFunction entry) {
    // Kept so that a nested entry call gives the outer host back afterwards.
    Host* previous = hostInCreation;
    hostInCreation = this;
    AEffect* effect = entry(&Host::callback);
    hostInCreation = previous;
    if (!effect) return nullptr;
    effect->user = this;
    return std::unique_ptr<PluginInstance>(new PluginInstance(effect));
}

std::intptr_t Host::callback(AEffect* effect, std::int32_t opcode, std::int32_t index,
                             std::intptr_t value, void* ptr, float opt) {
    // Until instantiate sets `user`, requests made inside the entry resolve through this thread's
    // hostInCreation.
    Host* host = (effect && effect->user) ? static_cast<Host*>(effect->user) : hostInCreation;
    if (!host) return 0;
    return host->answer(HostRequest{effect, opcode, index, value, ptr, opt});
}

std::intptr_t Host::answer(const HostRequest& request) {
    // Recorded first, so a responder already finds this request in requests().
    requests_.push_back(request);
    if (responder) return responder(request);
    return request.opcode == audioMasterVersion ? kVersion : 0;
}

std::intptr_t PluginInstance::close() {
    if (!effect_) return 0;
    AEffect* effect = effect_;
    // Cleared before dispatching, so a repeated or re-entrant close returns 0.
    effect_ = nullptr;
    return effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}
