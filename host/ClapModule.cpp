#include "host/ClapModule.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using namespace dav::clap;

namespace {

std::string textOf(const char* text) { return text ? text : ""; }

#if defined(_WIN32)
void* openLibrary(const std::string& path, std::string& error) {
    HMODULE handle = LoadLibraryA(path.c_str());
    if (!handle) error = "LoadLibrary failed with error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(handle);
}
const void* symbolIn(void* handle, const char* name) {
    return reinterpret_cast<const void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void closeLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void* openLibrary(const std::string& path, std::string& error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* text = dlerror();
        error = text ? text : "unknown loader error";
    }
    return handle;
}
const void* symbolIn(void* handle, const char* name) { return dlsym(handle, name); }
void closeLibrary(void* handle) { dlclose(handle); }
#endif

}  // namespace

std::unique_ptr<ClapModule> ClapModule::load(const std::string& path, std::string& error) {
    void* handle = openLibrary(path, error);
    if (!handle) return nullptr;
    std::unique_ptr<ClapModule> module(new ClapModule(handle));
    module->entry_ = static_cast<const PluginEntry*>(symbolIn(handle, kEntryName));
    if (!module->entry_) {
        error = path + ": exports no " + kEntryName;
        return nullptr;
    }
    const PluginEntry& entry = *module->entry_;
    if (!compatible(entry.clapVersion)) {
        error = path + ": CLAP " + std::to_string(entry.clapVersion.major) + "." +
                std::to_string(entry.clapVersion.minor) + " is a draft no host takes";
        return nullptr;
    }
    if (!entry.init || !entry.deinit || !entry.getFactory) {
        error = path + ": the entry lacks an operation";
        return nullptr;
    }
    if (!entry.init(path.c_str())) {
        error = path + ": init refused";
        return nullptr;
    }
    module->initialised_ = true;
    module->factory_ = static_cast<const PluginFactory*>(entry.getFactory(kPluginFactoryId));
    if (!module->factory_ || !module->factory_->getPluginCount || !module->factory_->getPluginDescriptor ||
        !module->factory_->createPlugin) {
        error = path + ": no plug-in factory";
        return nullptr;
    }
    const std::uint32_t count = module->factory_->getPluginCount(module->factory_);
    for (std::uint32_t i = 0; i < count; ++i) {
        const PluginDescriptor* d = module->factory_->getPluginDescriptor(module->factory_, i);
        if (!d || !d->id || !d->name) {
            error = path + ": plug-in " + std::to_string(i) + " has no descriptor, identifier or name";
            return nullptr;
        }
        ClapDescriptorInfo info;
        info.clapVersion = d->clapVersion;
        info.id = d->id;
        info.name = d->name;
        info.vendor = textOf(d->vendor);
        info.url = textOf(d->url);
        info.manualUrl = textOf(d->manualUrl);
        info.supportUrl = textOf(d->supportUrl);
        info.version = textOf(d->version);
        info.description = textOf(d->description);
        for (const char* const* f = d->features; f && *f; ++f) info.features.emplace_back(*f);
        module->plugins_.push_back(info);
    }
    return module;
}

const ClapDescriptorInfo* ClapModule::find(const std::string& id) const {
    for (const ClapDescriptorInfo& p : plugins_)
        if (p.id == id) return &p;
    return nullptr;
}

const PresetDiscoveryFactory* ClapModule::presetFactory(const char* id) const {
    return static_cast<const PresetDiscoveryFactory*>(entry_->getFactory(id));
}

ClapModule::~ClapModule() {
    if (initialised_) entry_->deinit();
    closeLibrary(handle_);
}
