// Tests that drive the built module exactly as a host does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/Host.h"
#include "host/PluginModule.h"

inline PluginModule& builtModule() {
    static std::unique_ptr<PluginModule> module = [] {
        std::string error;
        auto m = PluginModule::load(DAV_MODULE_PATH, error);
        if (!m) ADD_FAILURE() << "cannot load " << DAV_MODULE_PATH << ": " << error;
        return m;
    }();
    if (!module) throw std::runtime_error("module not loaded");
    return *module;
}

class PluginTest : public ::testing::Test {
protected:
    std::unique_ptr<PluginInstance> instantiate() {
        auto instance = host.instantiate(builtModule().entry());
        if (!instance) throw std::runtime_error("the module created no instance");
        return instance;
    }
    Host host;
};
