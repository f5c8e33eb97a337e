// How a host learns a plug-in's presets without making an instance: the
// preset-discovery factory makes providers; a provider, given the host's
// indexer, declares where its presets are when initialised and tells the
// host each preset's metadata through a receiver, one begin_preset (name
// and load key) before the rest of that preset's. A preset bundled in the
// plug-in itself has the location kind "plug-in" and no location. The
// factory's calls may come from any thread; a provider's, an indexer's and
// a receiver's only from one at a time.
#pragma once

#include <cstdint>

#include "clap/ClapBase.h"

namespace dav::clap {

// Since release 1.2.0; hosts built on the draft before it ask by the second,
// whose records are the same.
inline constexpr char kPresetDiscoveryFactoryId[] = "clap.preset-discovery-factory/2";
inline constexpr char kPresetDiscoveryFactoryIdDraft[] = "clap.preset-discovery-factory/draft-2";

enum PresetLocationKind : std::uint32_t {
    kPresetLocationFile = 0,
    kPresetLocationPlugin = 1,
};

enum PresetDiscoveryFlags : std::uint32_t {
    kPresetIsFactoryContent = 1u << 0,
    kPresetIsUserContent = 1u << 1,
    kPresetIsDemoContent = 1u << 2,
    kPresetIsFavorite = 1u << 3,
};

using Timestamp = std::uint64_t;  // seconds since 1970
inline constexpr Timestamp kTimestampUnknown = 0;

// A plug-in of any format: its interface's name in lower case ("clap") and
// its identifier there.
struct UniversalPluginId {
    const char* abi;
    const char* id;
};

struct PresetMetadataReceiver {
    void* receiverData;
    void(DAV_CLAP_CALL* onError)(const PresetMetadataReceiver* receiver, std::int32_t osError, const char* message);
    // False: the provider sends nothing more.
    bool(DAV_CLAP_CALL* beginPreset)(const PresetMetadataReceiver* receiver, const char* name, const char* loadKey);
    void(DAV_CLAP_CALL* addPluginId)(const PresetMetadataReceiver* receiver, const UniversalPluginId* pluginId);
    void(DAV_CLAP_CALL* setSoundpackId)(const PresetMetadataReceiver* receiver, const char* soundpackId);
    void(DAV_CLAP_CALL* setFlags)(const PresetMetadataReceiver* receiver, std::uint32_t flags);
    void(DAV_CLAP_CALL* addCreator)(const PresetMetadataReceiver* receiver, const char* creator);
    void(DAV_CLAP_CALL* setDescription)(const PresetMetadataReceiver* receiver, const char* description);
    void(DAV_CLAP_CALL* setTimestamps)(const PresetMetadataReceiver* receiver, Timestamp creation,
                                       Timestamp modification);
    void(DAV_CLAP_CALL* addFeature)(const PresetMetadataReceiver* receiver, const char* feature);
    void(DAV_CLAP_CALL* addExtraInfo)(const PresetMetadataReceiver* receiver, const char* key, const char* value);
};

struct PresetFiletype {
    const char* name;
    const char* description;
    const char* fileExtension;  // without its dot
};

struct PresetLocation {
    std::uint32_t flags;
    const char* name;
    std::uint32_t kind;
    const char* location;  // null for kPresetLocationPlugin
};

struct PresetSoundpack {
    std::uint32_t flags;
    const char* id;
    const char* name;
    const char* description;
    const char* homepageUrl;
    const char* vendor;
    const char* imagePath;
    Timestamp releaseTimestamp;
};

struct PresetProviderDescriptor {
    Version clapVersion;
    const char* id;
    const char* name;
    const char* vendor;
};

struct PresetProvider {
    const PresetProviderDescriptor* desc;
    void* providerData;
    bool(DAV_CLAP_CALL* init)(const PresetProvider* provider);
    void(DAV_CLAP_CALL* destroy)(const PresetProvider* provider);
    bool(DAV_CLAP_CALL* getMetadata)(const PresetProvider* provider, std::uint32_t locationKind,
                                     const char* location, const PresetMetadataReceiver* receiver);
    const void*(DAV_CLAP_CALL* getExtension)(const PresetProvider* provider, const char* extensionId);
};

struct PresetIndexer {
    Version clapVersion;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    void* indexerData;
    bool(DAV_CLAP_CALL* declareFiletype)(const PresetIndexer* indexer, const PresetFiletype* filetype);
    bool(DAV_CLAP_CALL* declareLocation)(const PresetIndexer* indexer, const PresetLocation* location);
    bool(DAV_CLAP_CALL* declareSoundpack)(const PresetIndexer* indexer, const PresetSoundpack* soundpack);
    const void*(DAV_CLAP_CALL* getExtension)(const PresetIndexer* indexer, const char* extensionId);
};

struct PresetDiscoveryFactory {
    std::uint32_t(DAV_CLAP_CALL* count)(const PresetDiscoveryFactory* factory);
    const PresetProviderDescriptor*(DAV_CLAP_CALL* getDescriptor)(const PresetDiscoveryFactory* factory,
                                                                    std::uint32_t index);
    // Freed by the provider's destroy; it calls the indexer only from init on.
    const PresetProvider*(DAV_CLAP_CALL* create)(const PresetDiscoveryFactory* factory,
                                                 const PresetIndexer* indexer, const char* providerId);
};

}  // namespace dav::clap
