// What a host finds first in Dav.clap: the entry record, the plug-in
// factory with its one descriptor, and the preset-discovery factory that
// lists effect/Presets.h's presets as bundled in the plug-in (location kind
// "plug-in", each preset's slug its load key, which the plug-in's
// preset-load extension takes).
//
// Threads: the factories' calls may come from any thread and touch only
// constant records; init and deinit have nothing to set up or tear down, so
// any number of them in any order is harmless. A preset provider is one
// host thread's at a time, as the interface says.
#include <cstring>
#include <new>
#include <string_view>

#include "clap/ClapEntry.h"
#include "clap/ClapPresetDiscovery.h"
#include "clap/DavClap.h"
#include "clap/Descriptor.h"
#include "effect/PluginIdentity.h"
#include "effect/Presets.h"

#ifndef DAV_VERSION
#error "DAV_VERSION must name the project's version (clap/CMakeLists.txt)"
#endif

#if defined(_WIN32)
#define DAV_CLAP_EXPORT __declspec(dllexport)
#else
#define DAV_CLAP_EXPORT __attribute__((visibility("default")))
#endif

namespace dav::clapface {
namespace {

constexpr char kDescription[] = "Adds air to a stereo mix: high-frequency noise shaped by the signal's own top";
// The closing null ends the list, since no count goes with it; a new feature goes before it.
constexpr const char* kFeatures[] = {clap::kFeatureAudioEffect, clap::kFeatureStereo, clap::kFeatureMono,
                                     clap::kFeatureMixing, clap::kFeatureMastering, nullptr};

// The fields are filled by position, so the three empty strings must stay to keep DAV_VERSION and
// the description in their places. Each instance's record points at this same descriptor through
// descriptor(), so the listing and the instance cannot disagree.
constexpr clap::PluginDescriptor kDescriptor{
    clap::kVersion, kPluginId, identity::kName, identity::kVendor, "", "", "", DAV_VERSION, kDescription, kFeatures};

// --- The plug-in factory --------------------------------------------------------

std::uint32_t DAV_CLAP_CALL pluginCount(const clap::PluginFactory*) { return 1; }

const clap::PluginDescriptor* DAV_CLAP_CALL pluginDescriptor(const clap::PluginFactory*, std::uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}

const clap::Plugin* DAV_CLAP_CALL createPlugin(const clap::PluginFactory*, const clap::Host* host, const char* id) {
    // The order matters: host is tested before its version is read, and id before strcmp reads it.
    if (host == nullptr || !clap::compatible(host->clapVersion) || id == nullptr || std::strcmp(id, kPluginId) != 0)
        return nullptr;
    // The record handed out lies inside the new DavClap and is freed by its own destroy; the
    // factory keeps no hold on it.
    return DavClap::create(host);
}

constexpr clap::PluginFactory kPluginFactory{pluginCount, pluginDescriptor, createPlugin};

// --- The presets' provider ------------------------------------------------------

constexpr char kProviderId[] = "org.dav.air-exciter.presets";
constexpr clap::PresetProviderDescriptor kProviderDescriptor{clap::kVersion, kProviderId, "Dav's presets",
                                                             identity::kVendor};

// The record and what its callbacks need, in one allocation. record.providerData points back at
// the Provider around it, so a copy's record would still lead to the original.
struct Provider {
    clap::PresetProvider record;
    const clap::PresetIndexer* indexer;
};

const clap::PresetIndexer* indexerOf(const clap::PresetProvider* p) {
    return static_cast<const Provider*>(p->providerData)->indexer;
}

bool DAV_CLAP_CALL providerInit(const clap::PresetProvider* p) {
    const clap::PresetIndexer* indexer = indexerOf(p);
    if (indexer == nullptr || indexer->declareLocation == nullptr) return false;
    // This record lives on the stack and is gone once providerInit returns. Its location is null
    // because the presets are compiled in and have no path.
    const clap::PresetLocation bundled{clap::kPresetIsFactoryContent, identity::kName, clap::kPresetLocationPlugin,
                                       nullptr};
    return indexer->declareLocation(indexer, &bundled);
}

// Frees the whole Provider, the record p points at included, so p is dead afterwards.
void DAV_CLAP_CALL providerDestroy(const clap::PresetProvider* p) { delete static_cast<Provider*>(p->providerData); }

bool DAV_CLAP_CALL providerMetadata(const clap::PresetProvider*, std::uint32_t kind, const char*,
                                    const clap::PresetMetadataReceiver* r) {
    // The kind alone picks the presets, so the location string is left unread. beginPreset is the
    // one callback required here; the others are tested one by one below and skipped where null.
    if (kind != clap::kPresetLocationPlugin || r == nullptr || r->beginPreset == nullptr) return false;
    const clap::UniversalPluginId plugin{"clap", kPluginId};
    for (const presets::Preset& preset : presets::kPresets) {
        // The calls after this one describe the preset it began, so it must come first. A false
        // answer means the receiver wants no more: the loop ends, and the result is still true.
        if (!r->beginPreset(r, preset.label, preset.slug)) break;
        if (r->addPluginId) r->addPluginId(r, &plugin);
        if (r->setFlags) r->setFlags(r, clap::kPresetIsFactoryContent);
        if (r->addCreator) r->addCreator(r, identity::kVendor);
        if (r->setDescription) r->setDescription(r, preset.comment);
        if (r->addFeature) r->addFeature(r, clap::kFeatureAudioEffect);
    }
    return true;
}

const void* DAV_CLAP_CALL providerExtension(const clap::PresetProvider*, const char*) { return nullptr; }

std::uint32_t DAV_CLAP_CALL providerCount(const clap::PresetDiscoveryFactory*) { return 1; }

const clap::PresetProviderDescriptor* DAV_CLAP_CALL providerDescriptor(const clap::PresetDiscoveryFactory*,
                                                                        std::uint32_t index) {
    return index == 0 ? &kProviderDescriptor : nullptr;
}

const clap::PresetProvider* DAV_CLAP_CALL createProvider(const clap::PresetDiscoveryFactory*,
                                                         const clap::PresetIndexer* indexer, const char* id) {
    if (indexer == nullptr || id == nullptr || std::strcmp(id, kProviderId) != 0) return nullptr;
    try {
        // Creates the Provider before its record is filled, because the record needs the
        // Provider's own address.
        Provider* p = new (std::nothrow) Provider{};
        if (p == nullptr) return nullptr;
        p->record = clap::PresetProvider{&kProviderDescriptor, p,        providerInit, providerDestroy,
                                         providerMetadata,     providerExtension};
        // Borrowed, not owned: providerInit reads it later, and providerDestroy leaves it alone.
        p->indexer = indexer;
        return &p->record;
    } catch (...) {
        return nullptr;
    }
}

constexpr clap::PresetDiscoveryFactory kPresetFactory{providerCount, providerDescriptor, createProvider};

// --- The entry ----------------------------------------------------------------

bool DAV_CLAP_CALL entryInit(const char*) { return true; }

void DAV_CLAP_CALL entryDeinit() {}

const void* DAV_CLAP_CALL entryFactory(const char* id) {
    if (id == nullptr) return nullptr;
    // As a string_view the id is compared by its characters; comparing the bare pointers would
    // miss an equal string held at the host's own address.
    const std::string_view asked = id;
    if (asked == clap::kPluginFactoryId) return &kPluginFactory;
    // Both identifiers lead to the same record, so a host that asks by either finds the presets.
    if (asked == clap::kPresetDiscoveryFactoryId || asked == clap::kPresetDiscoveryFactoryIdDraft)
        return &kPresetFactory;
    return nullptr;
}

}  // namespace

// kDescriptor is local to this source file, and this accessor is how DavClap's constructor reaches
// it.
const clap::PluginDescriptor& descriptor() { return kDescriptor; }

}  // namespace dav::clapface

extern "C" {
// A const object at namespace scope has internal linkage in C++, even inside an extern "C" block.
// This extern declaration makes it visible outside, and the C linkage keeps the name plain, so
// that a host can look up clap_entry in the loaded library.
DAV_CLAP_EXPORT extern const dav::clap::PluginEntry clap_entry;
const dav::clap::PluginEntry clap_entry{dav::clap::kVersion, dav::clapface::entryInit, dav::clapface::entryDeinit,
                                        dav::clapface::entryFactory};
}
