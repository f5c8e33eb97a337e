// A plug-in's presets as a host indexes them without an instance: a
// provider made by the module's preset-discovery factory (under the stable
// identifier or the earlier draft one) with our indexer, initialised (the
// locations it declares kept), and asked for each location's metadata,
// each preset's kept as the receiver heard it.
//
// Threading: one thread at a time, as a host's indexer runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clap/ClapPresetDiscovery.h"
#include "host/ClapModule.h"

struct ClapPresetLocation {
    std::uint32_t flags, kind;
    std::string name;
    bool hasLocation;  // false where the location is null, as a bundled one's is
    std::string location;
};

struct ClapPresetInfo {
    std::string name, loadKey, description;
    std::vector<std::string> pluginAbis, pluginIds, creators, features;
    std::uint32_t flags = 0;
    bool flagsSet = false;
};

struct ClapPresetIndex {
    std::vector<dav::clap::PresetProviderDescriptor> providers;
    std::vector<ClapPresetLocation> locations;
    std::vector<ClapPresetInfo> presets;
    std::vector<std::string> errors;
};

// Every provider of the factory under `factoryId`; false with the reason in
// `error` where the factory is missing or a provider is not made, refuses
// init or refuses a location's metadata.
bool indexPresets(const ClapModule& module, const char* factoryId, ClapPresetIndex& index, std::string& error);
