// A .clap file loaded into this process: its entry found and its version
// checked, init called with the file's path, and its plug-in factory walked
// once for the descriptors it offers. Unloading leaves in the order loading
// came: deinit, then the library closed.
//
// Threading: a host loads and scans on its main thread, before any instance
// exists; the descriptor list is read-only afterwards.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "clap/ClapEntry.h"
#include "clap/ClapPlugin.h"
#include "clap/ClapPresetDiscovery.h"

struct ClapDescriptorInfo {
    dav::clap::Version clapVersion{};
    std::string id, name, vendor, url, manualUrl, supportUrl, version, description;
    std::vector<std::string> features;
};

class ClapModule {
public:
    // Null with the reason in `error` where the file does not load, exports
    // no clap_entry, names a version before 1, refuses init or has no plug-in
    // factory; init's pair deinit is called on the way out only where init
    // was.
    static std::unique_ptr<ClapModule> load(const std::string& path, std::string& error);
    ~ClapModule();
    ClapModule(const ClapModule&) = delete;
    ClapModule& operator=(const ClapModule&) = delete;

    const dav::clap::PluginEntry& entry() const { return *entry_; }
    const dav::clap::PluginFactory& factory() const { return *factory_; }
    const std::vector<ClapDescriptorInfo>& plugins() const { return plugins_; }
    const ClapDescriptorInfo* find(const std::string& id) const;
    // The preset-discovery factory under `id` (the stable one by default), or null.
    const dav::clap::PresetDiscoveryFactory* presetFactory(const char* id = dav::clap::kPresetDiscoveryFactoryId) const;

private:
    explicit ClapModule(void* handle) : handle_(handle) {}

    void* handle_;
    const dav::clap::PluginEntry* entry_ = nullptr;
    bool initialised_ = false;
    const dav::clap::PluginFactory* factory_ = nullptr;
    std::vector<ClapDescriptorInfo> plugins_;
};
