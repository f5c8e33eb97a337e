// One plug-in instance as a host drives it: every call goes through the
// record's function pointers, exactly as a host makes it.
#pragma once

#include <cstdint>

#include "host_binding/AEffect.h"

class PluginInstance {
public:
    explicit PluginInstance(AEffect* effect) : effect_(effect) {}
    ~PluginInstance() { close(); }
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    AEffect* effect() const { return effect_; }

    std::intptr_t dispatch(std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0,
                           void* ptr = nullptr, float opt = 0.0f) {
        return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
    }
    void process(float** inputs, float** outputs, std::int32_t frames) {
        effect_->process(effect_, inputs, outputs, frames);
    }
    void processReplacing(float** inputs, float** outputs, std::int32_t frames) {
        effect_->processReplacing(effect_, inputs, outputs, frames);
    }
    void setParameter(std::int32_t index, float value) {
        effect_->setParameter(effect_, index, value);
    }
    float getParameter(std::int32_t index) { return effect_->getParameter(effect_, index); }

    // Sends the close request (the instance's last call) and returns its
    // answer; 0 when already closed.
    std::intptr_t close();

private:
    AEffect* effect_;
};
