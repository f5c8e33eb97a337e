// A plug-in module file loaded into this process, and its entry function.
#pragma once

#include <memory>
#include <string>

#include "host_binding/AEffect.h"

using PluginEntryFunction = AEffect* (*)(audioMasterCallback host);

class PluginModule {
public:
    // Loads `path` and finds its entry (`main`, else `VSTPluginMain`). On
    // failure returns null and puts the loader's own message in `error`.
    static std::unique_ptr<PluginModule> load(const std::string& path, std::string& error);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    PluginEntryFunction entry() const { return entry_; }
    // Any other exported function by name, or null.
    void* symbol(const char* name) const;

private:
    PluginModule(void* handle, PluginEntryFunction entry) : handle_(handle), entry_(entry) {}
    void* handle_;
    PluginEntryFunction entry_;
};
