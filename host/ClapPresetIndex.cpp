/*
 * Walks a module's preset providers and gathers their locations, presets and errors into one
 * index. Each provider is created, initialised, asked for the metadata of the locations it
 * declared, and destroyed before the next one begins. The providers answer through callbacks: the
 * indexer's record takes locations, and the receiver takes presets and their details. Results are
 * appended to the index, and what was gathered before a failure stays there.
 */
#include "host/ClapPresetIndex.h"

using namespace dav::clap;

namespace {

std::string textOf(const char* text) { return text ? text : ""; }

// The record a provider sees, together with the index it fills; the record's indexerData points
// back at this whole struct.
struct Indexer {
    PresetIndexer record;
    ClapPresetIndex* index;
};

// The two overloads unpack different things: indexerData holds an Indexer, receiverData the index
// itself. Each cast must match what was stored.
ClapPresetIndex& indexOf(const PresetIndexer* i) { return *static_cast<Indexer*>(i->indexerData)->index; }

ClapPresetIndex& indexOf(const PresetMetadataReceiver* r) { return *static_cast<ClapPresetIndex*>(r->receiverData); }

// What the receiver hears of the preset begun last; a call before any
// begin_preset is the provider's mistake, recorded.
ClapPresetInfo* current(const PresetMetadataReceiver* r) {
    ClapPresetIndex& index = indexOf(r);
    if (index.presets.empty()) {
        index.errors.push_back("metadata before begin_preset");
        return nullptr;
    }
    // The pointer lasts only until the next beginPreset, whose push_back may move the presets, so
    // the callbacks use it at once and do not keep it.
    return &index.presets.back();
}

PresetMetadataReceiver receiverFor(ClapPresetIndex& index) {
    PresetMetadataReceiver r{};
    r.receiverData = &index;
    r.onError = [](const PresetMetadataReceiver* self, std::int32_t, const char* message) {
        indexOf(self).errors.push_back(textOf(message));
    };
    r.beginPreset = [](const PresetMetadataReceiver* self, const char* name, const char* key) {
        ClapPresetInfo info;
        info.name = textOf(name);
        info.loadKey = textOf(key);
        // From now on this preset is the last one, and each detail that follows goes to it until
        // the next begin.
        indexOf(self).presets.push_back(info);
        return true;
    };
    r.addPluginId = [](const PresetMetadataReceiver* self, const UniversalPluginId* id) {
        // current runs before id is tested, so a call made too early is recorded as an error even
        // when its id is null.
        if (ClapPresetInfo* p = current(self); p && id) {
            p->pluginAbis.push_back(textOf(id->abi));
            p->pluginIds.push_back(textOf(id->id));
        }
    };
    // The soundpack, timestamps and extra info are accepted and dropped; the functions exist
    // because a provider may call them.
    r.setSoundpackId = [](const PresetMetadataReceiver*, const char*) {};
    r.setFlags = [](const PresetMetadataReceiver* self, std::uint32_t flags) {
        // flagsSet tells a preset given flags of 0 from one never given flags.
        if (ClapPresetInfo* p = current(self)) p->flags = flags, p->flagsSet = true;
    };
    r.addCreator = [](const PresetMetadataReceiver* self, const char* creator) {
        if (ClapPresetInfo* p = current(self)) p->creators.push_back(textOf(creator));
    };
    r.setDescription = [](const PresetMetadataReceiver* self, const char* description) {
        if (ClapPresetInfo* p = current(self)) p->description = textOf(description);
    };
    r.setTimestamps = [](const PresetMetadataReceiver*, Timestamp, Timestamp) {};
    r.addFeature = [](const PresetMetadataReceiver* self, const char* feature) {
        if (ClapPresetInfo* p = current(self)) p->features.push_back(textOf(feature));
    };
    r.addExtraInfo = [](const PresetMetadataReceiver*, const char*, const char*) {};
    return r;
}

}  // namespace

bool indexPresets(const ClapModule& module, const char* factoryId, ClapPresetIndex& index, std::string& error) {
    const PresetDiscoveryFactory* factory = module.presetFactory(factoryId);
    if (!factory) {
        error = std::string("no factory ") + factoryId;
        return false;
    }
    Indexer indexer{};
    indexer.index = &index;
    // The record points at its own local struct, which outlives the providers: each is destroyed
    // within the loop below.
    indexer.record = PresetIndexer{kVersion, "Dav's CLAP host", "The Dav authors", "", "1", &indexer,
                                   nullptr,  nullptr,           nullptr,           nullptr};
    indexer.record.declareFiletype = [](const PresetIndexer*, const PresetFiletype*) { return true; };
    indexer.record.declareLocation = [](const PresetIndexer* i, const PresetLocation* l) {
        if (!l) return false;
        // hasLocation keeps a null location apart from an empty one, since textOf turns both into
        // an empty string.
        indexOf(i).locations.push_back(
            ClapPresetLocation{l->flags, l->kind, textOf(l->name), l->location != nullptr, textOf(l->location)});
        return true;
    };
    indexer.record.declareSoundpack = [](const PresetIndexer*, const PresetSoundpack*) { return true; };
    indexer.record.getExtension = [](const PresetIndexer*, const char*) -> const void* { return nullptr; };

    const std::uint32_t count = factory->count(factory);
    for (std::uint32_t i = 0; i < count; ++i) {
        const PresetProviderDescriptor* d = factory->getDescriptor(factory, i);
        if (!d || !d->id) {
            error = "provider " + std::to_string(i) + " has no descriptor";
            return false;
        }
        // Listed before it is created, so a provider that cannot be made still shows in the index.
        index.providers.push_back(*d);
        const PresetProvider* provider = factory->create(factory, &indexer.record, d->id);
        if (!provider) {
            error = std::string("provider ") + d->id + " is not made";
            return false;
        }
        // The locations of all providers share one list, and this marks where the current one's
        // begin. If the first declares two and the second one, the second starts at 2 and is asked
        // about entry 2 alone.
        const std::size_t before = index.locations.size();
        bool ok = provider->init(provider);
        // No return here: with ok false the loop is skipped and control still reaches destroy.
        if (!ok) error = std::string("provider ") + d->id + " refused init";
        const PresetMetadataReceiver receiver = receiverFor(index);
        for (std::size_t l = before; ok && l < index.locations.size(); ++l) {
            const ClapPresetLocation& where = index.locations[l];
            // A location declared as null goes back as null, not as the empty string stored for
            // it.
            if (!provider->getMetadata(provider, where.kind, where.hasLocation ? where.location.c_str() : nullptr,
                                       &receiver)) {
                error = std::string("provider ") + d->id + " refused the metadata of " + where.name;
                ok = false;
            }
        }
        // Reached after success and refusal alike, so each provider made is destroyed once, before
        // a failure is returned.
        provider->destroy(provider);
        if (!ok) return false;
    }
    return true;
}
