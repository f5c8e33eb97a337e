/*
 * Opens a library, checks its entry, calls init and copies what its factory describes into strings
 * of its own. Each check comes before the step that relies on it, and a failure returns null with
 * the reason in error. The module is owned from the moment the library opens, so its destructor
 * undoes whatever had been done by then. Afterwards find searches the copied list, while
 * presetFactory asks the entry again at each call.
 */
#include "host/ClapModule.h"

#include "host/LoadedLibrary.h"

using namespace dav::clap;

namespace {

std::string textOf(const char* text) { return text ? text : ""; }

}  // namespace

std::unique_ptr<ClapModule> ClapModule::load(const std::string& path, std::string& error) {
    void* handle = loaded_library::open(path, error);
    if (!handle) return nullptr;
    // From here the module owns the handle, so each early return below also closes the library.
    std::unique_ptr<ClapModule> module(new ClapModule(handle));
    module->entry_ = static_cast<const PluginEntry*>(loaded_library::symbol(handle, kEntryName));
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
    // Set only once init has succeeded, and before the factory is asked for: a failure below runs
    // deinit, a refused init does not.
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
        // One bad descriptor fails the whole load; it is not skipped.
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
        // The features end at a null pointer; a null array gives an empty list.
        for (const char* const* f = d->features; f && *f; ++f) info.features.emplace_back(*f);
        module->plugins_.push_back(info);
    }
    return module;
}

const ClapDescriptorInfo* ClapModule::find(const std::string& id) const {
    // With duplicate identifiers the first wins. The pointer leads into plugins_, so it lasts no
    // longer than the module.
    for (const ClapDescriptorInfo& p : plugins_)
        if (p.id == id) return &p;
    return nullptr;
}

const PresetDiscoveryFactory* ClapModule::presetFactory(const char* id) const {
    return static_cast<const PresetDiscoveryFactory*>(entry_->getFactory(id));
}

ClapModule::~ClapModule() {
    // The entry lives inside the library, so deinit has to run before the close unmaps it.
    if (initialised_) entry_->deinit();
    loaded_library::close(handle_);
}
