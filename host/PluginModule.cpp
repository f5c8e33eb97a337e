#include "host/PluginModule.h"

#include "host/LoadedLibrary.h"

std::unique_ptr<PluginModule> PluginModule::load(const std::string& path, std::string& error) {
    void* handle = loaded_library::open(path, error);
    if (!handle) return nullptr;
    void* entry = loaded_library::symbol(handle, "main");
    if (!entry) entry = loaded_library::symbol(handle, "VSTPluginMain");
    if (!entry) {
        error = path + ": exports neither main nor VSTPluginMain";
        loaded_library::close(handle);
        return nullptr;
    }
    return std::unique_ptr<PluginModule>(
        new PluginModule(handle, reinterpret_cast<PluginEntryFunction>(entry)));
}

PluginModule::~PluginModule() { loaded_library::close(handle_); }

void* PluginModule::symbol(const char* name) const { return loaded_library::symbol(handle_, name); }
